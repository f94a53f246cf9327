// The program as it starts with a picture: the main window shows while the picture decodes on a
// worker, commands that need the picture wait for it, and opening, closing or quitting meanwhile
// leaves the picture that was asked for last; a start picture that is gone asks to change the
// settings. Driven through the real main window and editor view.

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/PictureLoad.h"
#include "app/editor/CEVFindDlg.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/COptionsDlg.h"
#include "app/shell/OpenPictureDialog.h"
#include "app/shell/RecentFileList.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "organizer/CBrowserView2.h"
#include "platform/Image.h"
#include "platform/Registry.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/editor/EditorTestPicture.h"
#include "support/CommandStates.h"
#include "support/ModalDriver.h"
#include "support/TestIsolation.h"

namespace {

QString MakeStartPicture(const char* name, int width, int height, QRgb colour) {
    const QString path = QString::fromStdString(pvtest::MakeScratchDir("start")) + "/" + name;
    platform::Image(width, height, QColor::fromRgb(colour))
        .SaveJpeg(QFile::encodeName(path).toStdString(), 90);
    return path;
}

// Commands that act on the picture: disabled while there is none.
const int kPictureCommands[] = {ID_FILE_SAVE, ID_FILE_CLOSE,   ID_ADD_TAG,
                                ID_ZOOM_IN,   ID_EDIT_COMMENT, ID_SEND_BY_MAIL};

bool AnyPictureCommandEnabled(CMainFrame& frame) {
    for (int id : kPictureCommands)
        if (QAction* action = frame.Action(id); action && action->isEnabled())
            return true;
    return false;
}

bool AllPictureCommandsEnabled(CMainFrame& frame) {
    for (int id : kPictureCommands)
        if (QAction* action = frame.Action(id); !action || !action->isEnabled())
            return false;
    return true;
}

CQuillonEditDoc* Document(CQuillonEditApp& app) {
    return dynamic_cast<CQuillonEditDoc*>(app.Document());
}

// The commands of the window that are enabled now (the recent files aside), as "id text".
QStringList EnabledCommands(const CMainFrame& frame) {
    QStringList on;
    for (const QAction* action : frame.findChildren<QAction*>()) {
        const int id = action->data().toInt();
        if (id <= 0 || (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 16) || !action->isEnabled())
            continue;
        on << QStringLiteral("%1 %2").arg(id).arg(action->text());
    }
    on.sort();
    on.removeDuplicates();
    return on;
}

// File > Open as a user does it: the dialog, the full path typed into its path line, Return.
void OpenThroughTheDialog(CMainFrame& frame, const QString& path) {
    pvtest::ModalDriver user;
    bool typed = false;
    user.onDialog = [&](QWidget* modal) {
        auto* dialog = qobject_cast<OpenPictureDialog*>(modal);
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), modal); // the user types into what shows
        dialog->PathLine()->selectAll();
        QTest::keyClicks(dialog->PathLine(), path);
        QTest::keyClick(dialog->PathLine(), Qt::Key_Return);
        typed = true;
    };
    frame.Action(ID_FILE_OPEN)->trigger();
    QVERIFY(typed);
}

} // namespace

class StartPictureQTest : public QObject {
    Q_OBJECT

    QStringList m_prompts;

private slots:
    void initTestCase() {
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        SetPromptHandler([this](const PromptRequest& request) {
            m_prompts << request.text;
            return int(IDOK);
        });
    }

    void init() {
        m_prompts.clear();
        WriteSettingDword(setting::FirstRun, 2);
        WriteSettingDword(setting::State, 0);
        WriteSettingDword(setting::MainState, 0);
        WriteSettingString(setting::File, "");
    }

    // Named on the command line, or the start picture of the settings.
    void windowShowsBeforeThePictureDecodes_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("command line") << true;
        QTest::newRow("start picture") << false;
    }
    void windowShowsBeforeThePictureDecodes() {
        QFETCH(bool, named);
        const QString path = MakeStartPicture("large.jpg", 3000, 2000, qRgb(200, 30, 30));
        if (!named) {
            WriteSettingDword(setting::State, 1);
            WriteSettingString(setting::File, path);
        }
        CQuillonEditApp app;
        QVERIFY(app.InitInstance(named ? QStringList{path} : QStringList{}));
        CMainFrame& frame = *app.MainFrame();
        CQuillonEditDoc* doc = Document(app);
        QVERIFY(doc);
        QSignalSpy finished(doc, &CQuillonEditDoc::openFinished);

        // Start-up is over and the window is up; the picture is still on its way.
        QVERIFY(frame.isVisible());
        QVERIFY(doc->IsOpening());
        QCOMPARE(doc->OpeningPath(), path);
        QVERIFY(!doc->HasPicture());
        QVERIFY(doc->PathName().isEmpty());
        QVERIFY(!AnyPictureCommandEnabled(frame));
        // A command that slips through does nothing to the picture being opened.
        frame.Action(ID_ADD_TAG)->trigger();
        QCOMPARE(g_pEditView->m_nBoxes, 0);

        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(!doc->IsOpening());
        QCOMPARE(doc->PathName(), path);
        QCOMPARE(doc->m_image.Size(), QSize(3000, 2000));
        QVERIFY(AllPictureCommandsEnabled(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("large.jpg - Plumavista"));
        QVERIFY(!g_pEditView->HasPreview());
        QCOMPARE(QColor(g_pEditView->RenderClient().pixel(100, 100)).red() > 150, true);
        QVERIFY(m_prompts.isEmpty());
        frame.close();
        app.ExitInstance();
    }

    // As main starts the program: the named picture begins decoding before the start-up, and the
    // document's open takes that decode over; at real size the part in the window shows first, with
    // the pixels the full picture has there. A decode begun for another file, or that no document
    // took, ends without a trace.
    void pictureNamedAtStartDecodesBeforeTheStartUp() {
        const QString path = MakeStartPicture("named.jpg", 4000, 3000, qRgb(20, 160, 90));
        const QString other = MakeStartPicture("other.jpg", 300, 200, qRgb(30, 30, 200));
        const QByteArray local = QFile::encodeName(path);
        char program[] = "plumavista";
        char* argv[] = {program, const_cast<char*>(local.constData()), nullptr};
        {
            StartNamedPictureEarly(2, argv);
            CQuillonEditApp app;
            QVERIFY(app.InitInstance({path}));
            CQuillonEditDoc* doc = Document(app);
            QVERIFY(doc->IsOpening());
            QVERIFY(!PictureLoad::TakeEarly()); // the document has it
            QTRY_VERIFY_WITH_TIMEOUT(g_pEditView->HasPreview() || doc->HasPicture(), 20000);
            const QImage first = g_pEditView->RenderClient();
            QSignalSpy finished(doc, &CQuillonEditDoc::openFinished);
            QVERIFY(doc->HasPicture() || finished.wait(20000));
            QCOMPARE(doc->m_image.Size(), QSize(4000, 3000));
            // The scroll bars may have come in between: the part both show is the same.
            const QImage last = g_pEditView->RenderClient();
            QCOMPARE(first.copy(QRect(QPoint(0, 0), last.size())), last);
            app.MainFrame()->close();
            app.ExitInstance();
        }
        for (const bool opened : {true, false}) {
            StartNamedPictureEarly(2, argv);
            CQuillonEditApp app;
            // Not opened: the start ended before the document (the file went to a running copy).
            if (opened) {
                QVERIFY(app.InitInstance({other}));
                CQuillonEditDoc* doc = Document(app);
                QSignalSpy finished(doc, &CQuillonEditDoc::openFinished);
                QVERIFY(doc->HasPicture() || finished.wait(20000));
                QCOMPARE(doc->PathName(), other);
                QCOMPARE(doc->m_image.Size(), QSize(300, 200));
                app.MainFrame()->close();
            }
            app.ExitInstance();
            QVERIFY(!PictureLoad::TakeEarly());
        }
        QVERIFY(m_prompts.isEmpty());
    }

    // Started in organize mode, the start picture decodes on the worker as well; the editor it goes
    // back to has it, whether it arrived before the switch or after.
    void organizeStartDecodesOnTheWorker_data() {
        QTest::addColumn<bool>("arrivesFirst");
        QTest::newRow("back to the editor after it arrived") << true;
        QTest::newRow("back to the editor while it decodes") << false;
    }
    void organizeStartDecodesOnTheWorker() {
        QFETCH(bool, arrivesFirst);
        const QString path = MakeStartPicture("large.jpg", 3000, 2000, qRgb(200, 30, 30));
        WriteSettingDword(setting::State, 1);
        WriteSettingString(setting::File, path);
        WriteSettingDword(setting::MainState, 1);
        CQuillonEditApp app;
        QVERIFY(app.InitInstance({}));
        CMainFrame& frame = *app.MainFrame();
        CQuillonEditDoc* doc = Document(app);
        QSignalSpy finished(doc, &CQuillonEditDoc::openFinished);
        QVERIFY(frame.isVisible());
        QVERIFY(!frame.IsEditMode());
        QVERIFY(doc->IsOpening());
        QCOMPARE(doc->OpeningPath(), path);
        if (arrivesFirst)
            QVERIFY(finished.wait(20000));
        frame.OnSwitchMode();
        QVERIFY(frame.IsEditMode());
        if (!arrivesFirst) {
            // Still the same decode: the editor does not open the picture a second time.
            QVERIFY(doc->IsOpening());
            QVERIFY(finished.wait(20000));
        }
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(doc->PathName(), path);
        QCOMPARE(doc->m_image.Size(), QSize(3000, 2000));
        QVERIFY(AllPictureCommandsEnabled(frame));
        QCOMPARE(frame.windowTitle(), QStringLiteral("large.jpg - Plumavista"));
        QVERIFY(m_prompts.isEmpty());
        frame.close();
        app.ExitInstance();
    }

    // Whatever the user does before the picture arrives wins over the decode still running.
    void userActsBeforeThePictureArrives_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("opens another") << "open";
        QTest::newRow("a second copy hands one over") << "handover";
        QTest::newRow("closes it") << "close";
        QTest::newRow("quits") << "quit";
    }
    void userActsBeforeThePictureArrives() {
        QFETCH(QString, action);
        const QString large = MakeStartPicture("large.jpg", 3000, 2000, qRgb(200, 30, 30));
        const QString small = MakeStartPicture("small.jpg", 120, 80, qRgb(30, 30, 200));
        CQuillonEditApp app;
        QVERIFY(app.InitInstance({large}));
        CQuillonEditDoc* doc = Document(app);
        QVERIFY(doc->IsOpening());
        QSignalSpy finished(doc, &CQuillonEditDoc::openFinished);
        if (action == "quit") {
            app.MainFrame()->close();
            app.ExitInstance();
            return; // the worker ended with the document, nothing left behind to fail
        }
        if (action == "open")
            QVERIFY(app.OpenDocumentFile(small));
        else if (action == "handover")
            app.MainFrame()->OnCopyData(small);
        else
            doc->CloseImage();
        QVERIFY(!doc->IsOpening());
        // The dropped decode ends; whatever it posted before is delivered here.
        QTRY_VERIFY_WITH_TIMEOUT(!doc->IsDroppedDecodeRunning(), 20000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(finished.count(), 0);
        if (action == "close") {
            QVERIFY(!doc->HasPicture());
            QVERIFY(doc->PathName().isEmpty());
            QVERIFY(!AnyPictureCommandEnabled(*app.MainFrame()));
            QVERIFY(!g_pEditView->HasPreview());
        } else {
            QCOMPARE(doc->PathName(), small);
            QCOMPARE(doc->m_image.Size(), QSize(120, 80));
            QCOMPARE(app.MainFrame()->windowTitle(), QStringLiteral("small.jpg - Plumavista"));
        }
        QVERIFY(m_prompts.isEmpty());
        app.MainFrame()->close();
        app.ExitInstance();
    }

    // The same messages as an open that decodes at once: a file that is no JPEG is told at start-up,
    // one that does not decode when the worker finds out.
    void failuresGetTheUsualMessage() {
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("failing"));
        static const char kBroken[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00 broken";
        struct Case {
            const char* name;
            QByteArray bytes;
            unsigned message;
            bool decodes; // the failure is found by the decode
        };
        const Case cases[] = {
            {"text.jpg", "not a picture at all", IDS_NOT_JPEG, false},
            {"broken.jpg", QByteArray(kBroken, sizeof kBroken - 1), IDS_OPEN_INCOMPLETE, true},
        };
        for (const Case& c : cases) {
            m_prompts.clear();
            const QString path = dir + "/" + c.name;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
            file.close();
            CQuillonEditApp app;
            QVERIFY(app.InitInstance({path}));
            CQuillonEditDoc* doc = Document(app);
            QCOMPARE(doc->IsOpening(), c.decodes);
            if (c.decodes) {
                QVERIFY(m_prompts.isEmpty());
                QSignalSpy finished(doc, &CQuillonEditDoc::openFinished);
                QVERIFY(finished.wait(20000));
                QCOMPARE(finished.at(0).at(0).toBool(), false);
            }
            // The file, then the reason.
            QCOMPARE(m_prompts.size(), 1);
            QVERIFY(m_prompts[0].startsWith(FormatString(IDS_OPEN_FAILED_FILE, path)));
            QVERIFY(m_prompts[0].endsWith(LoadString(c.message)));
            QVERIFY(!doc->IsOpening());
            QVERIFY(!doc->HasPicture());
            QVERIFY(!AnyPictureCommandEnabled(*app.MainFrame()));
            app.MainFrame()->close();
            app.ExitInstance();
        }
    }

    // With no picture open nothing offers to act on one: the toolbar's picture commands are off, and
    // neither the find panel nor the zoom of a closed picture stays over the empty window.
    // "State" 2 with a start picture that is gone: the question, owned by the main window. No starts
    // without a picture and keeps the settings; Yes runs the options dialog and opens the start
    // picture chosen there.
    void missingStartPictureAsksToChangeTheSettings_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void missingStartPictureAsksToChangeTheSettings() {
        QFETCH(bool, yes);
        const QString missing = QString::fromStdString(pvtest::MakeScratchDir("gone")) + "/gone.jpg";
        const QString chosen = MakeStartPicture("chosen.jpg", 64, 48, qRgb(30, 200, 30));
        WriteSettingDword(setting::State, 2);
        WriteSettingString(setting::File, missing);
        QStringList asked;
        QWidget* owner = nullptr;
        bool optionsShown = false;
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                asked << box->windowTitle() << box->text();
                owner = box->parentWidget();
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            } else if (auto* options = qobject_cast<COptionsDlg*>(modal)) {
                optionsShown = true;
                options->m_editFile->setText(chosen);
                options->accept();
            }
        };
        CQuillonEditApp app;
        QVERIFY(app.InitInstance({}));
        CMainFrame& frame = *app.MainFrame();
        QCOMPARE(asked, (QStringList{QStringLiteral("File doesn't exist"),
                                     QStringLiteral("Default file \"%1\" doesn't exist. Do you want to change "
                                                    "default settings?")
                                         .arg(missing)}));
        QCOMPARE(owner, static_cast<QWidget*>(&frame));
        QCOMPARE(optionsShown, yes);
        CQuillonEditDoc* doc = Document(app);
        QVERIFY(doc);
        if (yes) {
            QCOMPARE(ReadSettingString(setting::File), chosen);
            QTRY_COMPARE_WITH_TIMEOUT(doc->PathName(), chosen, 20000);
            QVERIFY(doc->HasPicture());
        } else {
            QVERIFY(!doc->IsOpening());
            QVERIFY(!doc->HasPicture());
            QVERIFY(!AnyPictureCommandEnabled(frame));
            QCOMPARE(ReadSettingDword(setting::State), DWORD(2));
            QCOMPARE(ReadSettingString(setting::File), missing);
        }
        QVERIFY(frame.IsEditMode());
        QVERIFY(m_prompts.isEmpty());
        frame.close();
        app.ExitInstance();
    }

    void nothingActsOnAPictureThatIsNotThere() {
        const auto offered = [](CMainFrame& frame) {
            QStringList on;
            for (int id : {ID_EXTERNAL_EDITOR, ID_EDIT_COMMENT, ID_FILE_SAVE, ID_ZOOM_IN})
                if (frame.Action(id)->isEnabled())
                    on << QString::number(id);
            return on;
        };
        const auto zoomText = [](CMainFrame& frame) { return frame.StatusPane(1)->text(); };
        CQuillonEditApp app;
        QVERIFY(app.InitInstance({}));
        CMainFrame& frame = *app.MainFrame();
        frame.resize(1000, 700);
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CQuillonEditView* view = g_pEditView;
        QCOMPARE(offered(frame), QStringList());
        QVERIFY(!view->FindPanel() || !view->FindPanel()->isVisible());

        // A picture with a tag: the panel shows, the zoom is told.
        QVERIFY(app.OpenDocumentFile(QString::fromStdString(edittest::MakeTaggedPicture({"crane"}))));
        QCOMPARE(offered(frame).size(), 4);
        frame.Action(ID_ZOOM_IN)->trigger();
        QVERIFY(zoomText(frame).contains(QLatin1Char('%')));
        QVERIFY(view->FindPanel() && view->FindPanel()->isVisible());

        // Closed: all of it goes, and stays gone across a visit to the organizer.
        Document(app)->SetModifiedFlag(false); // no save question in between
        frame.Action(ID_FILE_CLOSE)->trigger();
        QVERIFY(!Document(app)->HasPicture());
        QCOMPARE(offered(frame), QStringList());
        QVERIFY(!view->FindPanel()->isVisible());
        QCOMPARE(zoomText(frame), QString());
        frame.OnSwitchMode();
        frame.OnSwitchMode();
        QVERIFY(frame.IsEditMode());
        QCOMPARE(offered(frame), QStringList());
        QVERIFY(!view->FindPanel()->isVisible());
        QVERIFY(m_prompts.isEmpty());
        frame.close();
        app.ExitInstance();

        // Started in organize mode without a picture, the editor it goes to offers none of them either.
        WriteSettingDword(setting::MainState, 1);
        CQuillonEditApp organizing;
        QVERIFY(organizing.InitInstance({}));
        CMainFrame& again = *organizing.MainFrame();
        QVERIFY(!again.IsEditMode());
        again.OnSwitchMode();
        QVERIFY(again.IsEditMode());
        QCOMPARE(offered(again), QStringList());
        QVERIFY(!g_pEditView->FindPanel() || !g_pEditView->FindPanel()->isVisible());
        again.close();
        organizing.ExitInstance();
    }

    // However a picture comes to be shown, every command of the window is in the state File > Open
    // of that picture leaves it in. Organize mode, entered into an empty folder, offers nothing
    // that acts on a picture. States are read once the keys have arrived where the step sends them,
    // and at each such rest they are what a fresh decision gives.
    void commandStatesFollowThePicture_data() {
        QTest::addColumn<QString>("way");
        for (const char* way : {"command line", "start-up setting", "start picture", "File > Open",
                                "recent file", "hand-over", "organize mode and back"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void commandStatesFollowThePicture() {
        QFETCH(QString, way);
        const QString picture = MakeStartPicture("shown.jpg", 64, 48, qRgb(200, 120, 30));
        const QString empty = QString::fromStdString(pvtest::MakeScratchDir("empty"));
        WriteSettingString("BrowseFolder", empty);
        QStringList args;
        if (way == "command line" || way == "organize mode and back") {
            args << picture;
        } else if (way == "start-up setting") {
            WriteSettingDword(setting::State, 1);
            WriteSettingString(setting::File, picture);
        } else if (way == "start picture") {
            // a first start: the shipped start picture, offered by the settings
            platform::RegDeleteValue({}, setting::State);
            WriteSettingDword(setting::FirstRun, 0);
        } else if (way == "recent file") {
            platform::RegWriteString(RecentFileList::Key(), "File1", QFile::encodeName(picture).toStdString());
        }
        CQuillonEditApp app;
        QVERIFY(app.InitInstance(args));
        CMainFrame& frame = *app.MainFrame();
        // a failed row leaves no window behind to hold the activation in the rows after it
        const auto closed = qScopeGuard([&] {
            frame.close();
            app.ExitInstance();
        });
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        CQuillonEditDoc* doc = Document(app);
        QString shown = picture;
        if (way == "start picture") {
            QTRY_VERIFY(doc->PathName().endsWith(QLatin1String("/start.jpg")));
            shown = doc->PathName();
        } else if (way == "File > Open") {
            OpenThroughTheDialog(frame, picture);
        } else if (way == "recent file") {
            frame.Action(ID_FILE_MRU_FILE1)->trigger();
        } else if (way == "hand-over") {
            SingleInstance* server = app.Instance();
            QVERIFY(server);
            QSignalSpy taken(server, &SingleInstance::openRequested);
            QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_OPEN_FILE,
                                             QFile::encodeName(picture) + '\0', 5000));
            QTRY_COMPARE(taken.count(), 1);
        }
        QTRY_COMPARE(doc->PathName(), shown);
        QVERIFY(!doc->IsOpening());
        QTRY_VERIFY(pvtest::KeysArrived(frame, g_pEditView));
        QCOMPARE(pvtest::StatesAFreshDecisionChanges(frame), QString());
        if (way == "organize mode and back") {
            frame.OnSwitchMode();
            QVERIFY(!frame.IsEditMode());
            auto* organizer = frame.findChild<CBrowserView2*>();
            QVERIFY(organizer);
            QTRY_COMPARE(organizer->CurrentFolder(), empty + "/");
            QTRY_VERIFY(!organizer->IsListingRunning());
            QTRY_VERIFY(pvtest::KeysArrived(frame, organizer->Grid()));
            QCoreApplication::processEvents(); // the listing's last notices
            QCOMPARE(pvtest::StatesAFreshDecisionChanges(frame), QString());
            for (int id : {ID_ORGANIZER_ROTATE_LEFT, ID_ORGANIZER_PUBLISH_BLOG, ID_ORGANIZER_SEND_MAIL,
                           ID_ORGANIZER_ADD_TO_CURRENT_ALBUM, ID_ORGANIZER_ADD_TO_CHOSEN_ALBUM})
                QVERIFY2(!frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
            frame.OnSwitchMode();
            QVERIFY(frame.IsEditMode());
            QTRY_COMPARE(doc->PathName(), shown);
            QTRY_VERIFY(pvtest::KeysArrived(frame, g_pEditView));
            QCOMPARE(pvtest::StatesAFreshDecisionChanges(frame), QString());
        }
        const QStringList seen = EnabledCommands(frame);
        QVERIFY(seen.contains(QStringLiteral("%1 %2").arg(ID_PROPERTIES).arg(frame.Action(ID_PROPERTIES)->text())));
        OpenThroughTheDialog(frame, shown);
        QTRY_COMPARE(doc->PathName(), shown);
        // once the dialog has given the keys back to the picture
        QTRY_VERIFY(pvtest::KeysArrived(frame, g_pEditView));
        QCOMPARE(pvtest::StateDifferences(seen, EnabledCommands(frame)), QString());
        QCOMPARE(pvtest::StatesAFreshDecisionChanges(frame), QString());
    }

    // The first decode shows where the full picture will, never coarser than the display: at real
    // size the part in the window from the picture's corner (a reduced picture would be blurred
    // there), fitted the reduced picture in the middle; it goes once the document has its picture.
    void previewShowsWhereThePictureWill() {
        CQuillonEditApp app;
        QVERIFY(app.InitInstance({}));
        app.MainFrame()->resize(800, 600);
        QVERIFY(QTest::qWaitForWindowExposed(app.MainFrame()));
        CQuillonEditView* view = g_pEditView;
        const QColor grey = view->RenderClient().pixel(5, 5);
        QImage preview(400, 100, QImage::Format_RGB32);
        preview.fill(qRgb(250, 200, 0));
        view->ShowPreview(preview, QSize(4000, 1000), QRect(0, 0, 4000, 1000));
        QVERIFY(view->HasPreview());
        // The scroll bars the picture will need are there already.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 4000 - view->viewport()->width());
        QCOMPARE(view->verticalScrollBar()->maximum(), 1000 - view->viewport()->height());
        QSize client = view->viewport()->size();
        // Real size: a 4000 x 1000 picture covers the whole window, but a tenth of its pixels would
        // only show blurred.
        QCOMPARE(view->PreviewRect(), QRect(0, 0, 4000, 1000));
        QImage shown = view->RenderClient();
        QCOMPARE(QColor(shown.pixel(5, 5)), grey);
        // The part in the window, at full size, shows pixel for pixel.
        QImage part(client, QImage::Format_RGB32);
        part.fill(qRgb(0, 120, 250));
        part.setPixel(client.width() - 1, client.height() - 1, qRgb(1, 2, 3));
        view->ShowPreview(part, QSize(4000, 1000), QRect(QPoint(0, 0), client));
        shown = view->RenderClient();
        QCOMPARE(QColor(shown.pixel(5, 5)), QColor(0, 120, 250));
        QCOMPARE(QColor(shown.pixel(client.width() - 1, client.height() - 1)), QColor(1, 2, 3));
        // Fitted (the mode the last picture left): the window's width, centred, grey above and below;
        // the reduced decode holds at least as many pixels as the display.
        view->m_bFitScreen = true;
        preview = QImage(1000, 250, QImage::Format_RGB32);
        preview.fill(qRgb(250, 200, 0));
        view->ShowPreview(preview, QSize(4000, 1000), QRect(0, 0, 4000, 1000));
        QVERIFY(view->HasPreview());
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        client = view->viewport()->size();
        shown = view->RenderClient();
        const QRect fitted = view->PreviewRect();
        QCOMPARE(fitted.width(), client.width());
        QVERIFY(qAbs(fitted.center().y() - client.height() / 2) <= 1);
        QCOMPARE(QColor(shown.pixel(client.width() / 2, client.height() / 2)), QColor(250, 200, 0));
        QCOMPARE(QColor(shown.pixel(client.width() / 2, 3)), grey);

        // With PV_SCREENSHOT set: the window while the shipped start picture decodes, its reduced
        // decode shown fitted.
        if (const QByteArray shot = qgetenv("PV_SCREENSHOT"); !shot.isEmpty()) {
            platform::Image reduced;
            const std::string start = PV_SOURCE_DIR "/resources/pictures/start.jpg";
            QVERIFY(reduced.LoadJpeg(start, {client.width() / 4, client.height() / 4, 1}));
            view->ShowPreview(reduced.Pixels(), reduced.SourceSize(),
                              QRect(QPoint(0, 0), reduced.SourceSize()));
            QVERIFY(app.MainFrame()->grab().save(QString::fromLocal8Bit(shot)));
        }

        QVERIFY(app.OpenDocumentFile(MakeStartPicture("small.jpg", 120, 80, qRgb(30, 30, 200))));
        QVERIFY(!view->HasPreview());
        view->ShowPreview(preview, QSize(4000, 1000), QRect(0, 0, 4000, 1000)); // late: the picture is there
        QVERIFY(!view->HasPreview());
        app.MainFrame()->close();
        app.ExitInstance();
    }
};

PV_QTEST_MAIN(StartPictureQTest)
#include "StartPictureQTest.moc"
