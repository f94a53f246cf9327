// Texts from outside (a server's answer, a service's photo titles, file names, IPTC data) fed to each
// place that shows them: every message box, label and tooltip shows them as text, never as a link,
// a picture or a heading.

#include "InfoPaneFixtures.h"
#include "OrganizerTestFiles.h"

#include "app/document/DocumentPrompts.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/CDlgProgress.h"
#include "app/widgets/COverwriteDlg.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "browser_grab/host/GrabHost.h"
#include "organizer/CExtraViewBrowse.h"
#include "publish/CFlickrImportProgressPage.h"
#include "publish/CSelectImagesWnd.h"

#include <QDialog>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include "support/ModalDriver.h"
#include "support/ShownText.h"
#include "support/TestIsolation.h"

#include <filesystem>
#include <functional>

using pvtest::ShownText;

namespace {

// What the first modal dialog that opens while run() runs shows in its labels; the dialog is then
// closed. With PV_SCREENSHOT_DIR set and a name given, the dialog is saved there as a picture.
ShownText ModalShows(const std::function<void()>& run, const char* screenshot = nullptr) {
    ShownText shown;
    bool seen = false;
    pvtest::ModalDriver driver;
    // Only the first modal dialog is read and closed; any dialog that opens after it is passed
    // over by this handler.
    driver.onDialog = [&](QWidget* modal) {
        if (seen)
            return;
        seen = true;
        shown = pvtest::LabelsShow(modal);
        const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
        // A picture is saved only when the caller gives a name and PV_SCREENSHOT_DIR is set to
        // something non-empty.
        if (screenshot && !dir.isEmpty())
            modal->grab().save(dir + "/" + screenshot);
        // Only a QDialog is closed here, with Rejected; another kind of modal widget is read but
        // left open.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
    };
    run();
    // If no dialog opened, this text cannot contain the row's text, so the check in the test fails
    // and names the place.
    if (!seen)
        shown.text = QStringLiteral("<no dialog>");
    return shown;
}

// The information pane on a picture whose path and IPTC caption hold the text; the pane's own
// preview tooltip, or its IPTC tab.
struct InfoPane {
    CExtraViewBrowse pane;
    explicit InfoPane(const QString& text) {
        // The text goes into the file name as it stands, so its slashes become folders:
        // "<h1>Big</h1>" gives the folder "<h1>Big<" holding "h1>.jpg". That is why the parent
        // folders are made on the next line.
        const std::string path = pvtest::MakeScratchDir("hostile") + "/" + text.toStdString() + ".jpg";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        panetest::WriteJpegWith(path, panetest::Landscape(64, 48), panetest::IptcSegment(text.toStdString()));
        pane.ApplyModeFlags(CExtraViewBrowse::kIptc);
        pane.resize(500, 200);
        pane.show();
        // The spy is made before ShowFile so that a preview signal sent during the call is still
        // caught. The wait is capped at ten seconds and its result is not checked.
        QSignalSpy spy(&pane, &CExtraViewBrowse::previewShown);
        pane.ShowFile(QString::fromStdString(path), false);
        spy.wait(10000);
    }
};

} // namespace

class HostileTextQTest : public QObject {
    Q_OBJECT

    using Place = std::function<ShownText(const QString& text)>;

private slots:
    void initTestCase() { orgtest::OpenIndex(); }

    // There is one row for each kind of markup: a link, a picture, a heading, and inline tags with
    // a bare ampersand that rich text would treat as an entity start.
    void everyPlaceShowsOutsideTextAsText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("a link") << "<a href=file:///etc/passwd>x</a>";
        QTest::newRow("a picture") << "<img src=/usr/share/pixmaps/debian-logo.png>";
        QTest::newRow("a heading") << "<h1>Big</h1>";
        QTest::newRow("markup and an ampersand") << "<b>bold</b> & <i>it</i>";
    }

    void everyPlaceShowsOutsideTextAsText() {
        QFETCH(QString, text);
        // Each place pairs a name, used in failure messages, with a function that puts the text
        // where that place shows it and reads back what is shown.
        const std::pair<const char*, Place> places[] = {
            {"message box",
             [](const QString& t) {
                 return ModalShows([&] { ShowPrompt(nullptr, t, t, PromptButtons::Ok); });
             }},
            {"question box",
             [](const QString& t) {
                 CDlgMessageBox box;
                 box.m_strText = t;
                 return ModalShows([&] { box.exec(); });
             }},
            {"overwrite question",
             [](const QString& t) {
                 COverwriteDlg box;
                 box.m_strText = t;
                 return ModalShows([&] { box.exec(); });
             }},
            {"grab warning",
             [](const QString& t) {
                 GrabHostConfig config;
                 config.library = "/nonexistent/" + t.toStdString() + ".so";
                 config.imageUrl = "https://example.invalid/i.jpg";
                 // Of the four rows, only the link row starts with "<a", so a run saves at most
                 // one picture of the grab warning.
                 const bool first = t.startsWith(QLatin1String("<a"));
                 return ModalShows([&] { GrabHost(config).Run(); },
                                   first ? "grab-warning-plain-text.png" : nullptr);
             }},
            {"link tooltip",
             [](const QString& t) {
                 CVektLinkCtrl link;
                 link.SetURL(t);
                 link.SetLinkText(QStringLiteral("Your blog"));
                 return pvtest::ToolTipShows(link.toolTip());
             }},
            {"photo picker tooltip",
             [](const QString& t) {
                 CSelectImagesWnd picker;
                 picker.resize(400, 300);
                 picker.show();
                 picker.AddItemForDownload(t, {}, 0);
                 // The layout is recalculated before the tooltip area is read, so that the column
                 // count used for item 0's area matches what is on screen.
                 picker.RecalcLayout();
                 const QPoint at = CSelectImagesWnd::TooltipArea(0, picker.Columns()).center();
                 QMouseEvent move(QEvent::MouseMove, at, picker.viewport()->mapToGlobal(at), Qt::NoButton,
                                  Qt::NoButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(picker.viewport(), &move);
                 return pvtest::ToolTipShows(picker.viewport()->toolTip());
             }},
            {"information pane tooltip",
             [](const QString& t) {
                 InfoPane info(t);
                 const QPoint at(60, 60);
                 // The point (60, 60) lies inside the 500 by 200 pane. If no tooltip label becomes
                 // visible, the "<no tooltip>" text fails the check in the test.
                 QHelpEvent help(QEvent::ToolTip, at, info.pane.mapToGlobal(at));
                 QCoreApplication::sendEvent(&info.pane, &help);
                 QLabel* tip = pvtest::VisibleToolTip();
                 return tip ? pvtest::LabelShows(tip) : ShownText{QStringLiteral("<no tooltip>"), false};
             }},
            {"information pane IPTC",
             [](const QString& t) {
                 InfoPane info(t);
                 info.pane.OnTabCommand(CExtraViewBrowse::ID_EV_IPTC);
                 // a plain-text edit: what it holds is what it shows
                 return ShownText{info.pane.Edit()->toPlainText(), false};
             }},
            {"import progress page",
             [](const QString& t) {
                 CFlickrImportProgressPage page;
                 page.ShowCurrentFile(t.toStdString());
                 // Events are processed so that any update the page queued has reached its label
                 // before the label is read.
                 QCoreApplication::processEvents();
                 // The label is found by its object name. A null result, when no such child
                 // exists, is passed to LabelShows as it is.
                 return pvtest::LabelShows(page.findChild<QLabel*>(QStringLiteral("1069")));
             }},
            {"progress dialog",
             [](const QString& t) {
                 CDlgProgress dialog;
                 dialog.SetStatusText(t, false);
                 return pvtest::LabelShows(dialog.StatusLine(false));
             }},
        };
        // The places run in order for each row. QVERIFY2 returns on its first failure, so the
        // message names the first place that failed.
        for (const auto& [where, show] : places) {
            const ShownText shown = show(text);
            // The check is contains rather than equality, so a place may add its own words around
            // the text. The text must still appear character for character, markup included.
            QVERIFY2(shown.text.contains(text),
                     qPrintable(QStringLiteral("%1 shows: %2").arg(where, shown.text)));
            // The place's name is the failure message, so a failing row names the place that did
            // not show the text as text.
            QVERIFY2(!shown.live, where);
        }
    }
};

PV_QTEST_MAIN(HostileTextQTest)
#include "HostileTextQTest.moc"
