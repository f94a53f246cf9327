/*
 * Qt tests of the Help, Options and Inner Data commands, driven through the main window of the
 * Framed fixture. Opener records each URL the desktop is asked to open and answers with its
 * `opens` flag. Prompts collects message texts, and Dialogs answers each modal dialog through a
 * callback. The tests trigger commands by key or ID, then check what was opened, reported or
 * changed in the view and settings.
 */
#include "support/Screenshot.h"
#include "ExchangeFixture.h"

#include "app/shell/COptionsDlg.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "index/ShippedFiles.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QUrl>

using namespace exchangetest;

namespace {

// Records what the desktop was asked to open; answers with `opens`.
struct Opener {
    QList<QUrl> urls;
    bool opens = true;
    Opener() {
        // The opener captures `this`, so the Opener must live as long as any command that may open
        // a URL. The destructor installs an empty function in its place.
        SetUrlOpener([this](const QUrl& url) {
            urls << url;
            return opens;
        });
    }
    ~Opener() { SetUrlOpener({}); }
};

// Searches only the menus directly under the edit menu bar's top-level actions. It returns nullptr
// when none of them holds the action.
QMenu* MenuOf(CMainFrame& frame, QAction* action) {
    for (QAction* top : frame.EditMenuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(action))
            return top->menu();
    return nullptr;
}

} // namespace

class HelpOptionsQTest : public QObject {
    Q_OBJECT

private slots:
    // F1 opens the shipped page, with or without a picture; a page that is missing or that nothing
    // can show is reported.
    void helpOpensTheShippedPage() {
        Framed e;
        Opener opener;
        Prompts prompts;
        QVERIFY(e.Enabled(ID_HELP));
        QTest::keyClick(e.frame.get(), Qt::Key_F1);
        QCOMPARE(opener.urls.size(), 1);
        const QString page = opener.urls.first().toLocalFile();
        QVERIFY(page.endsWith("/plumavista_help.htm"));
        const QByteArray html = ReadBytes(page);
        // The page names the commands and their keys.
        for (const char* text : {"Export Tags to XML File", "Apply Tag Template", "Options...",
                                 "<kbd>F1</kbd>", "<kbd>Ctrl</kbd>+<kbd>G</kbd>"})
            QVERIFY2(html.contains(text), text);
        QVERIFY(prompts.texts.isEmpty());

        // With the opener reporting failure, Help must prompt IDS_HELP_NOT_OPENED, naming the page
        // path it tried.
        opener.opens = false;
        e.Trigger(ID_HELP);
        QCOMPARE(prompts.texts, QStringList{FormatString(IDS_HELP_NOT_OPENED, page)});

        // An empty scratch folder as the only shipped-file folder makes the help page missing. The
        // count of 2 shows no URL was passed on in that case.
        SetShippedFileFolders({pvtest::MakeScratchDir("nohelp")});
        e.Trigger(ID_HELP);
        SetShippedFileFolders({});
        QCOMPARE(opener.urls.size(), 2);
        QCOMPARE(prompts.texts.last(), FormatString(IDS_HELP_MISSING, "plumavista_help.htm"));
    }

    void optionsTakeTheGridAndReloadFonts() {
        const std::string dir = pvtest::MakeScratchDir("options");
        Framed e;
        QVERIFY(e.Open(MakePicture(dir, "picture.jpg", 200, 100, {{20, 20, {}, "A"}})));
        QAction* options = e.frame->Action(ID_OPTIONS);
        QVERIFY(options);
        QCOMPARE(MenuOf(*e.frame, options)->title(), LoadString(IDS_MENU_TOOLS));
        QVERIFY(e.Enabled(ID_OPTIONS));

        // Cancel changes nothing.
        e.view->m_nGridStep = 100;
        {
            // Ticking the box and returning Rejected without accept() checks that the view reads
            // nothing back from a cancelled dialog.
            Dialogs dialogs([](QDialog& d) {
                auto& o = static_cast<COptionsDlg&>(d);
                o.m_chkShowGrid->setChecked(true);
                return int(QDialog::Rejected);
            });
            e.Trigger(ID_OPTIONS);
            QCOMPARE(dialogs.shown, 1);
        }
        QVERIFY(!e.view->m_bShowGrid);

        // The dialog shows the view's grid and OK gives the choice back.
        bool shownGrid = true;
        QString shownStep;
        {
            // The dialog's initial values are captured before editing, proving it is filled from
            // the view: grid off, step 100.
            Dialogs dialogs([&](QDialog& d) {
                auto& o = static_cast<COptionsDlg&>(d);
                shownGrid = o.m_chkShowGrid->isChecked();
                shownStep = o.m_editGridStep->text();
                o.m_chkShowGrid->setChecked(true);
                o.m_editGridStep->setText("50");
                o.accept();
                return o.result();
            });
            e.Trigger(ID_OPTIONS);
        }
        QVERIFY(!shownGrid);
        QCOMPARE(shownStep, QString("100"));
        QVERIFY(e.view->m_bShowGrid);
        QCOMPARE(e.view->m_nGridStep, 50);

        // Only "HideLinks" changed: the grid stays as it was.
        WriteSettingDword(setting::HideLinks, 0);
        {
            // Accepting with only HideLinks ticked must keep the grid on with step 50, as left by
            // the previous run.
            Dialogs dialogs([](QDialog& d) {
                auto& o = static_cast<COptionsDlg&>(d);
                o.m_chkHideLinks->setChecked(true);
                o.accept();
                return o.result();
            });
            e.Trigger(ID_OPTIONS);
        }
        QCOMPARE(ReadSettingDword(setting::HideLinks), 1u);
        QVERIFY(e.view->m_bShowGrid);
        QCOMPARE(e.view->m_nGridStep, 50);
    }

    void innerDataShowsThePacketAsText() {
        const std::string dir = pvtest::MakeScratchDir("inner");
        Framed e;
        // Disabled while no picture is open.
        QVERIFY(!e.Enabled(ID_INNER_DATA));
        QVERIFY(e.Open(MakePicture(dir, "picture.jpg", 200, 100,
                                   {{20, 20, {100, 10, 60, 40, RegionKindRect}, "Sea & <sky>"}}, "Morning")));
        QString shown, title;
        bool readOnly = false;
        Dialogs dialogs([&](QDialog& d) {
            auto* text = d.findChild<QPlainTextEdit*>();
            if (!text)
                return int(QDialog::Rejected);
            shown = text->toPlainText();
            readOnly = text->isReadOnly();
            title = d.windowTitle();
            pvtest::Screenshot(&d, "inner-data.png");
            return int(QDialog::Accepted);
        });
        e.Trigger(ID_INNER_DATA);
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(shown, QString::fromStdString(e.doc.m_note.GetPacketText()));
        // The tag text "Sea & <sky>" appears in the packet with its &, < and > written as
        // entities.
        QVERIFY(shown.contains("Sea &amp; &lt;sky&gt;"));
        QVERIFY(readOnly);
        QCOMPARE(title, LoadString(IDS_INNER_DATA_CAPTION));
    }
};

PV_QTEST_MAIN(HelpOptionsQTest)
#include "HelpOptionsQTest.moc"
