// The gallery commands in the running program: the main window's Export Folder to HTML and
// Export Image To HTML, and the organizer's selection handed to the document. With
// PV_SCREENSHOT_DIR set, the wizard's pages are saved there for the documentation.

#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/ShareHooks.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CDlgMessageBox.h"
#include "export/CDlgExportRegions.h"
#include "export/CExportDlg.h"
#include "export/CExportFolderWizard.h"
#include "export/CExportRegionsWizard.h"
#include "export/GalleryRunners.h"
#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"
#include "organizer/CBrowserView2.h"
#include "platform/AtomicFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "WizardTestSupport.h"
#include "support/ModalDriver.h"

using namespace wizardtest;

namespace {

using pvtest::ModalDriver;

// Does nothing unless PV_SCREENSHOT_DIR is set, so the wizard tests run the same way with or
// without screenshots.
void SaveShot(QWidget* w, const char* name) {
    const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + "/" + name);
}

// The caption, mat and two tags (the first with a region) the page fixture carries.
void Annotate(CQuillNote& n, const std::string& caption) {
    // b copies a's size, then gets its own position and text and an empty region, so only the
    // first tag carries a region; the first text's & and angle brackets exercise escaping.
    n.RemoveTag(0);
    TagInfo a;
    a.x = 20;
    a.y = 15;
    a.width = 70;
    a.height = 22;
    a.text = "Crane & <boat>";
    a.region = {100, 60, 30, 20, RegionKindRect};
    n.AddTag(a);
    TagInfo b = a;
    b.x = 30;
    b.y = 80;
    b.text = "Pier";
    b.region = {};
    n.AddTag(b);
    n.SetCaption(CaptionInfo{5, 100, 80, 16, caption});
    n.SetMatte(-20, -10, 180, 130, false);
}

// Reads the files database rows for this exact path; the tests treat the last row as the newest
// export.
std::vector<HistoryRecord> History(const std::string& path) {
    std::vector<HistoryRecord> rows;
    GetFilesDB().GetHistory(path, rows);
    return rows;
}

} // namespace

class GalleryCommandsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_folder;
    std::string m_picture;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

    // Opening a picture should raise no dialog; any that appears is logged and rejected, so the
    // test fails on the result instead of hanging on a modal.
    bool Open(const std::string& path) {
        ModalDriver driver;
        driver.onDialog = [](QWidget* modal) {
            qWarning("unexpected dialog %s: %s", modal->metaObject()->className(), qPrintable(modal->windowTitle()));
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        };
        Doc()->SetModifiedFlag(false); // a mat fitted for an export is not kept
        return m_app->OpenDocumentFile(QString::fromStdString(path));
    }

    // Runs Export Image To HTML with the dialog filled by fill (which may cancel it).
    void ExportImage(const std::function<void(CExportDlg&)>& fill) {
        ModalDriver driver;
        driver.onDialog = [&fill](QWidget* modal) {
            if (auto* dlg = qobject_cast<CExportDlg*>(modal))
                fill(*dlg);
            else if (auto* question = qobject_cast<CDlgMessageBox*>(modal))
                question->Button(1)->click(); // the mat question: Yes
        };
        // Callers check results right after trigger returns, by which point the command's modal
        // dialogs have all been driven.
        Frame()->Action(ID_EXPORT_IMAGE_HTML)->trigger();
    }

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // Views, document and gallery runners are installed before the application exists, and the
        // picture is handed to InitInstance so the editor starts on it.
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        InstallGalleryRunners();
        WriteSettingDword(setting::FirstRun, 2);
        m_folder = pvtest::MakeScratchDir("harbour") + "/";
        m_picture = m_folder + "harbour.jpg";
        // harbour.jpg is 160 x 120 with tags, caption and mat; quay.jpg is 90 x 60 with no notes
        // and gives the folder export a second picture.
        QVERIFY(MakePicture(m_picture, 160, 120, 1, false, [](CQuillNote& n) { Annotate(n, "Evening"); }));
        QVERIFY(MakePicture(m_folder + "quay.jpg", 90, 60, 2));
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({QString::fromStdString(m_picture)}));
        Frame()->resize(800, 600);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
    }

    // Every test starts on the harbour picture.
    void init() {
        // Some tests open other pictures or switch modes, so harbour is reopened only when the
        // document holds something else.
        if (Doc()->m_strPath != QString::fromStdString(m_picture))
            QVERIFY(Open(m_picture));
    }

    void cleanupTestCase() {
        // Clearing the modified flag first keeps the close from asking to save.
        Doc()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
    }

    void commandsFollowTheirRunners() {
        Doc()->UpdateCommandStates();
        QVERIFY(Frame()->Action(ID_EXPORT_FOLDER_HTML)->isEnabled());
        QVERIFY(Frame()->Action(ID_EXPORT_IMAGE_HTML)->isEnabled());
        // Empty runners mean an uninstalled gallery: both commands must turn off at the next state
        // update and come back once the runners are reinstalled.
        SetShareRunner(ShareWizard::Gallery, {});
        SetShareRunner(ShareWizard::ImageHtml, {});
        Doc()->UpdateCommandStates();
        QVERIFY(!Frame()->Action(ID_EXPORT_FOLDER_HTML)->isEnabled());
        QVERIFY(!Frame()->Action(ID_EXPORT_IMAGE_HTML)->isEnabled());
        InstallGalleryRunners();
        Doc()->UpdateCommandStates();
        QVERIFY(Frame()->Action(ID_EXPORT_FOLDER_HTML)->isEnabled());
    }

    void exportFolderFromTheEditor() {
        Prompts prompts;
        const std::string dest = pvtest::MakeScratchDir("folder-out") + "/gallery/";
        QString label;
        bool ended = false;
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CExportFolderWizard*>(modal);
            if (!w)
                return;
            // The editor's picture folder is the proposed source.
            label = w->findChild<QLineEdit*>("1137")->text();
            w->findChild<QLineEdit*>("1130")->setText(QString::fromStdString(dest));
            w->findChild<QCheckBox*>("1089")->setChecked(false);
            SaveShot(w, "gallery-wizard-folder.png");
            w->button(QWizard::NextButton)->click();
            SaveShot(w, "gallery-wizard-image.png");
            w->button(QWizard::NextButton)->click();
            // Building the gallery takes time, so the test polls up to 30 s for the wizard to
            // reach page 3 before pressing Finish.
            QTRY_VERIFY_WITH_TIMEOUT(w->currentId() == 3, 30000);
            SaveShot(w, "gallery-wizard-complete.png");
            ended = true;
            w->button(QWizard::FinishButton)->click();
        };
        Frame()->Action(ID_EXPORT_FOLDER_HTML)->trigger();
        QVERIFY(ended);
        QCOMPARE(label, QString::fromStdString(m_folder));
        // The expected output is the index page, the full picture copied under images, and quay's
        // thumbnail with the _t suffix.
        QVERIFY(fs::exists(dest + "index.html"));
        QVERIFY(fs::exists(dest + "images/harbour.jpg"));
        QVERIFY(fs::exists(dest + "images/quay_t.jpg"));
    }

    void exportSelectionFromTheOrganizer() {
        Prompts prompts;
        const QStringList files = {QString::fromStdString(m_folder + "quay.jpg")};
        QString fromLabel;
        QString list;
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* w = qobject_cast<CExportFolderWizard*>(modal)) {
                fromLabel = w->findChild<QLabel*>("1120")->text();
                list = w->findChild<QPlainTextEdit*>("1145")->toPlainText();
                w->reject();
            }
        };
        // The file list, title and number go straight to the document; the wizard must show the
        // album wording and list the one file, and is then cancelled.
        Doc()->ExportSelectionToHtml(&files, "Holiday", 11);
        QCOMPARE(fromLabel, QString("Album's content:"));
        QCOMPARE(list, files[0]);
    }

    void imagePageMatchesGolden() {
        Prompts prompts;
        QList<QUrl> opened;
        // The opener records URLs instead of launching anything, so the test can check that
        // exactly the written page would be opened.
        SetUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        const std::string out = pvtest::MakeScratchDir("page-out") + "/site/";
        QString proposed;
        ExportImage([&](CExportDlg& dlg) {
            proposed = dlg.m_pFolder->text();
            QCOMPARE(dlg.m_pImageName->text(), QString("harbour.jpg"));
            QCOMPARE(dlg.m_pHtmlName->text(), QString("harbour.htm"));
            dlg.m_pFolder->setText(QString::fromStdString(out));
            // Button 1 is found by object name and clicked, which exercises the OK button itself
            // rather than a direct accept().
            dlg.findChild<QPushButton*>("1")->click();
        });
        SetUrlOpener({});
        // The first proposal is a folder named after the picture under the documents folder.
        QCOMPARE(proposed, QString::fromStdString(GetDocumentsFolder()) + "Plumavista Pictures/harbour");
        // The picture is expected byte for byte, so it is copied rather than re-encoded.
        QCOMPARE(ReadFile(out + "harbour.jpg"), ReadFile(m_picture));
        const std::string page = ReadFile(out + "harbour.htm");
        const std::string golden = std::string(PV_TEST_DATA_DIR) + "/export/single_picture_page.htm";
        // With PV_UPDATE_GOLDEN set, the page becomes the golden file first, so the comparison
        // below then passes by construction.
        if (qEnvironmentVariableIsSet("PV_UPDATE_GOLDEN"))
            platform::WriteFileAtomically(golden, page);
        QCOMPARE(page, ReadFile(golden));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(out + "harbour.htm"))});
        // A successful export appends a history row with the action name, result 0 and the
        // destination folder as its URL.
        const auto rows = History(m_picture);
        QVERIFY(!rows.empty());
        QCOMPARE(rows.back().Action, std::string("Export To Html"));
        QCOMPARE(rows.back().Result, 0);
        QCOMPARE(rows.back().Url, out);
        // The next export proposes the folder used last.
        ExportImage([&](CExportDlg& dlg) {
            proposed = dlg.m_pFolder->text();
            dlg.reject();
        });
        QCOMPARE(proposed, QString::fromStdString(out));
    }

    void cancelRecordsAHistoryRow() {
        Prompts prompts;
        const std::size_t before = History(m_picture).size();
        // Unlike a No to the overwrite question, which records nothing, cancelling the dialog
        // appends one row.
        ExportImage([](CExportDlg& dlg) { dlg.reject(); });
        const auto rows = History(m_picture);
        QCOMPARE(rows.size(), before + 1);
        QCOMPARE(rows.back().Result, 4);
    }

    void scriptInCaptionIsEscaped() {
        const std::string path = m_folder + "script.jpg";
        QVERIFY(MakePicture(path, 160, 120, 3, false,
                            [](CQuillNote& n) { Annotate(n, "<script>alert(1)</script>"); }));
        QVERIFY(Open(path));
        Prompts prompts;
        SetUrlOpener([](const QUrl&) { return true; });
        const std::string out = pvtest::MakeScratchDir("script-out") + "/";
        ExportImage([&](CExportDlg& dlg) {
            dlg.m_pFolder->setText(QString::fromStdString(out));
            dlg.accept();
        });
        SetUrlOpener({});
        const std::string page = ReadFile(out + "script.htm");
        QVERIFY(!page.empty());
        QVERIFY(page.find("<script>alert") == std::string::npos);
        // The caption's angle brackets are written as numeric character references, so the text
        // shows on the page but cannot run.
        QVERIFY(page.find("&#060;script&#062;alert(1)&#060;/script&#062;") != std::string::npos);
    }

    void ownFolderUnderOwnNameKeepsThePicture() {
        Prompts prompts;
        SetUrlOpener([](const QUrl&) { return true; });
        // Exporting into the picture's own folder under its own name must leave its bytes
        // unchanged, and the page must link to it by that relative name.
        const std::string before = ReadFile(m_picture);
        ExportImage([&](CExportDlg& dlg) {
            dlg.m_pFolder->setText(QString::fromStdString(m_folder));
            dlg.m_pOverwrite->setChecked(true);
            dlg.accept();
        });
        QCOMPARE(ReadFile(m_picture), before);
        const std::string page = ReadFile(m_folder + "harbour.htm");
        QVERIFY(page.find("src=\"harbour.jpg\"") != std::string::npos);
        // A page name that is the picture itself is refused.
        ExportImage([&](CExportDlg& dlg) {
            dlg.m_pFolder->setText(QString::fromStdString(m_folder));
            dlg.m_pHtmlName->setText("harbour.jpg");
            dlg.m_pOverwrite->setChecked(true);
            dlg.accept();
        });
        SetUrlOpener({});
        // A page name equal to the picture's own file name is expected to end in a failure
        // message, not an overwritten picture, even with Overwrite checked.
        QCOMPARE(ReadFile(m_picture), before);
        QVERIFY(prompts.AnyTextContains("Failed to export"));
    }

    void existingFileQuestion() {
        Prompts prompts;
        // The prompt hook answers the overwrite question No, so the old file must stay as written
        // and no page may be produced.
        prompts.yesNo = {IDNO};
        const std::string out = pvtest::MakeScratchDir("exists-out") + "/";
        platform::WriteFileAtomically(out + "harbour.jpg", "old");
        const std::size_t rows = History(m_picture).size();
        ExportImage([&](CExportDlg& dlg) {
            dlg.m_pFolder->setText(QString::fromStdString(out));
            dlg.m_pOverwrite->setChecked(false);
            dlg.accept();
        });
        QVERIFY(prompts.AnyTextContains("already exists. Do you want to overwrite it?"));
        QCOMPARE(ReadFile(out + "harbour.jpg"), std::string("old"));
        QVERIFY(!fs::exists(out + "harbour.htm"));
        QCOMPARE(History(m_picture).size(), rows); // a No records nothing
    }

    // Export Regions (the editor's command) with the gallery's dialog, each way it can end.
    void regionExportCommand_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("separate images") << "images";
        QTest::newRow("html pages") << "html";
        QTest::newRow("open in organizer") << "organizer";
    }
    void regionExportCommand() {
        QFETCH(QString, choice);
        Prompts prompts;
        QString proposed;
        QString stats;
        // Each choice sends the same editor picture through the regions dialog; the driver also
        // steps the regions wizard when the HTML choice starts it, and answers any message box
        // Yes.
        const std::string out = pvtest::MakeScratchDir("regions-cmd") + "/r/";
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* dlg = qobject_cast<CDlgExportRegions*>(modal)) {
                proposed = dlg->m_pFolder->text();
                dlg->m_pFolder->setText(QString::fromStdString(out));
                if (choice == "html")
                    dlg->m_pHtml->click();
                if (choice == "organizer")
                    dlg->m_pOpenInOrganizer->click();
                dlg->accept();
            } else if (auto* w = qobject_cast<CExportRegionsWizard*>(modal)) {
                w->button(QWizard::NextButton)->click();
                QTRY_VERIFY_WITH_TIMEOUT(w->currentId() >= 2, 30000);
                // The statistics label is read once the wizard has reached page 2 or later.
                stats = w->findChild<QLabel*>("1107")->text();
                w->button(QWizard::FinishButton)->click();
            } else if (auto* question = qobject_cast<CDlgMessageBox*>(modal)) {
                question->Button(1)->click();
            }
        };
        Frame()->Action(ID_EXPORT_REGIONS)->trigger();
        QVERIFY(proposed.startsWith(QString::fromStdString(GetDocumentsFolder()) + "Plumavista Pictures/harbour"));
        if (choice == "html") {
            // The editor writes the picture's copy first, then its one region.
            QVERIFY2(stats.contains("JPEG pictures: 2"), qPrintable(stats));
            QVERIFY(fs::exists(out + "images/harbour.jpg"));
            QVERIFY(fs::exists(out + "images/Region_0.jpg"));
            QVERIFY(fs::exists(out + "index.html"));
            QVERIFY(fs::exists(out + "Region_0.html"));
        } else {
            // Both other choices write the region straight into the folder, with no index page.
            QVERIFY(fs::exists(out + "Region_0.jpg"));
            QVERIFY(!fs::exists(out + "index.html"));
        }
        // Only the separate-images choice reports the saved region in a message.
        QCOMPARE(prompts.AnyTextContains("1 region saved in the folder"), choice == "images");
        if (choice == "organizer") {
            QVERIFY(!g_pEditView->isVisibleTo(Frame())); // organize mode shows
            // Switching back restores edit mode so the next test's init finds the editor.
            Frame()->OnSwitchMode();
            QVERIFY(g_pEditView->isVisibleTo(Frame()));
        }
    }

    void imagePageWithRegionPages() {
        Prompts prompts;
        const std::string out = pvtest::MakeScratchDir("page-regions") + "/";
        bool wizard = false;
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* dlg = qobject_cast<CExportDlg*>(modal)) {
                // With the region pages box checked, OK hands over to the regions wizard;
                // cancelling it must leave no picture page and no history row.
                QVERIFY(dlg->m_pRegionsHtml->isEnabled());
                dlg->m_pFolder->setText(QString::fromStdString(out));
                dlg->m_pRegionsHtml->click();
                dlg->accept();
            } else if (auto* w = qobject_cast<CExportRegionsWizard*>(modal)) {
                wizard = true;
                w->reject();
            } else if (auto* question = qobject_cast<CDlgMessageBox*>(modal)) {
                question->Button(1)->click();
            }
        };
        const std::size_t rows = History(m_picture).size();
        Frame()->Action(ID_EXPORT_IMAGE_HTML)->trigger();
        QVERIFY(wizard);
        QVERIFY(!fs::exists(out + "harbour.htm"));
        QCOMPARE(History(m_picture).size(), rows); // the regions wizard records no row
    }

    void refusedTemplateWritesNothing() {
        const std::string shipped = pvtest::MakeScratchDir("bad-templates") + "/";
        // A template in an overriding shipped-files folder carries content the export must refuse;
        // the folders are reset afterwards so later tests use the normal templates.
        platform::WriteFileAtomically(shipped + "template_export.htm", "<html>%n %s</html>");
        SetShippedFileFolders({shipped});
        Prompts prompts;
        const std::string out = pvtest::MakeScratchDir("bad-out") + "/";
        ExportImage([&](CExportDlg& dlg) {
            dlg.m_pFolder->setText(QString::fromStdString(out));
            dlg.accept();
        });
        SetShippedFileFolders({});
        QVERIFY(prompts.AnyTextContains("Failed to export"));
        QVERIFY(prompts.AnyTextContains("template_export.htm"));
        QVERIFY(!fs::exists(out + "harbour.htm"));
        // Neither the page nor the picture copy may appear, so the refusal has to come before
        // anything is written.
        QVERIFY(!fs::exists(out + "harbour.jpg"));
    }

    // In organize mode, a gallery of the grid's selection that left out a picture whose resize
    // failed ends naming it, never as a plain success.
    void galleryNamesThePicturesItLeftOut() {
        const std::string folder = pvtest::MakeScratchDir("gaps") + "/";
        QVERIFY(MakePicture(folder + "jetty.jpg", 90, 60, 4));
        const std::string broken = folder + "torn.jpg";
        // torn.jpg is not a valid picture, so its resize fails during the gallery run while
        // jetty.jpg succeeds.
        QVERIFY(platform::WriteFileAtomically(broken, "\xFF\xD8 not a picture"));
        Frame()->OnSwitchMode();
        QVERIFY(!Frame()->IsEditMode());
        auto* view = Frame()->findChild<CBrowserView2*>();
        view->ShowFolder(QString::fromStdString(folder));
        // Waiting until both thumbnails are finished and shown keeps selection indexes 0 and 1
        // valid.
        QTRY_COMPARE(view->Grid()->Model().FinishedCount(), 2);
        QTRY_COMPARE(view->Grid()->Model().ShownCount(), 2);
        // The window and grid take focus so the Ctrl+L key press reaches the grid.
        Frame()->activateWindow();
        view->Grid()->setFocus();
        QTRY_VERIFY(view->Grid()->hasFocus());
        view->Grid()->SetCurrentIndex(0);
        view->Grid()->Model().selection.Add(0);
        view->Grid()->Model().selection.Add(1);

        Prompts prompts; // the resize question is answered Yes: go on without the picture
        const std::string dest = pvtest::MakeScratchDir("gaps-out") + "/";
        QString done;
        QString statistics;
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CExportFolderWizard*>(modal);
            if (!w)
                return;
            w->findChild<QLineEdit*>("1130")->setText(QString::fromStdString(dest));
            w->button(QWizard::NextButton)->click();
            w->button(QWizard::NextButton)->click();
            QTRY_VERIFY_WITH_TIMEOUT(w->currentId() == 3, 30000);
            done = w->findChild<QLabel*>("GalleryDone")->text();
            statistics = w->findChild<QLabel*>("1107")->text();
            w->button(QWizard::FinishButton)->click();
        };
        // The key press starts the gallery wizard for the selection; afterwards the selection is
        // cleared and edit mode restored for later tests.
        QTest::keyClick(view->Grid(), Qt::Key_L, Qt::ControlModifier);
        view->Grid()->Model().selection.Clear();
        Frame()->OnSwitchMode();
        QVERIFY(Frame()->IsEditMode());

        // The broken file must be named in the resize prompt and again as the last line of the
        // statistics, below a left-out count of 1.
        QVERIFY(prompts.AnyTextContains(QString::fromStdString(broken)));
        QCOMPARE(done, LoadString(IDS_GALLERY_DONE_WITH_GAPS));
        QVERIFY2(
            statistics.contains(QString::asprintf(LoadString(IDS_GALLERY_LEFT_OUT).toUtf8().constData(), 1)),
            qPrintable(statistics));
        QVERIFY2(statistics.endsWith("\n" + QString::fromStdString(broken)), qPrintable(statistics));
        QVERIFY(!statistics.contains("jetty.jpg"));
        QVERIFY(fs::exists(dest + "index.html"));
    }
};

PV_QTEST_MAIN(GalleryCommandsQTest)
#include "GalleryCommandsQTest.moc"
