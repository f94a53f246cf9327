// The photo-sharing commands in the running program: each opens the wizard on its start page with
// its presets, signed in against the service on a local https server. With PV_SCREENSHOT_DIR set,
// the export page is saved there for the documentation.

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "organizer/CBrowserView2.h"
#include "publish/CFlickrExportFileParamsPage.h"
#include "publish/CFlickrExportParamsPage.h"
#include "publish/CFlickrOperationPage.h"
#include "publish/CFlickrWizard.h"
#include "publish/FlickrRunner.h"

#include "FlickrWizardFixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

using namespace flickrtest;

namespace {

// Upper bound for the waits on the opened picture, in milliseconds.
constexpr int kWait = 20000;

// What the wizard showed once it had signed in.
struct Seen {
    int page = -2;
    bool back = true;
    int mode = -1;
    std::string picture;
    std::string folder;
    QString selection;
    QString status;
    bool offersCurrent = false; // the operation page offers "Export current image"
    bool exportsImages = false; // ... and has "Export images" chosen
};

} // namespace

class FlickrCommandsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    // The local site has a signed-in user and one set holding one photo, created before the
    // application starts.
    std::unique_ptr<Site> m_site;
    std::string m_picture;
    std::string m_folder;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

    // Runs start, records the wizard it opens once it has signed in and filled its page, and closes it.
    Seen Run(const std::function<void()>& start, const char* shot = nullptr) {
        Seen seen;
        QPointer<CFlickrWizard> wizard;
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* w = qobject_cast<CFlickrWizard*>(modal))
                wizard = w;
        };
        QTimer poll;
        int settled = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!wizard || wizard->m_strUserName.empty() || QApplication::activeModalWidget() != wizard)
                return;
            if (++settled < 10) // the page fills itself behind the wait dialog
                return;
            poll.stop();
            seen.page = wizard->currentId();
            seen.back = wizard->button(QWizard::BackButton)->isVisible();
            seen.mode = wizard->IsFileMode() ? 1 : 0;
            seen.picture = wizard->m_strFilePath;
            seen.folder = wizard->m_strFolder;
            // The selection list is read only while it is visible on the current page.
            if (auto* list = wizard->currentPage()->findChild<QPlainTextEdit*>("1145");
                list && list->isVisible())
                seen.selection = list->toPlainText();
            if (auto* status = wizard->currentPage()->findChild<QLabel*>("1061"))
                seen.status = status->text();
            if (auto* operation =
                    qobject_cast<CFlickrOperationPage*>(wizard->page(CFlickrWizard::kOperationPage))) {
                seen.offersCurrent = !operation->m_exportCurrent->isHidden();
                seen.exportsImages = operation->m_exportImages->isChecked();
            }
            // A screenshot is saved only when a name is passed and PV_SCREENSHOT_DIR is set.
            const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
            if (shot && !dir.isEmpty())
                wizard->grab().save(dir + "/" + shot);
            wizard->reject();
        });
        poll.start(20);
        start();
        return seen;
    }

private slots:
    // The local site, its content and the installed views exist before the application starts. The
    // application then opens harbour.jpg from a scratch folder that also holds quay.jpg.
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        OpenIndex();
        m_site = std::make_unique<Site>();
        m_site->SignIn();
        m_site->AddSet("31", "Harbour", {m_site->AddPhoto("Quay")});
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        InstallFlickrRunner();
        WriteSettingDword(setting::FirstRun, 2);
        m_folder = pvtest::MakeScratchDir("harbour") + "/";
        m_picture = m_folder + "harbour.jpg";
        WriteFile(m_picture, Jpeg(160, 120));
        WriteFile(m_folder + "quay.jpg", Jpeg(90, 60));
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({QString::fromStdString(m_picture)}));
        Frame()->resize(800, 600);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
    }

    // Each test waits until the document has a path, i.e. the picture opened at start-up.
    void init() { QTRY_VERIFY_WITH_TIMEOUT(!Doc()->m_strPath.isEmpty(), kWait); }

    void cleanupTestCase() {
        // The modified flag is cleared so closing the frame raises no save question.
        Doc()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
        m_site.reset();
    }

    void commandsOpenTheWizardOnTheirPage_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("mode");
        QTest::newRow("Flickr Export/Import") << int(ID_FLICKR) << int(CFlickrWizard::kOperationPage) << 0;
        QTest::newRow("Import From Flickr")
            << int(ID_IMPORT_FROM_FLICKR) << int(CFlickrWizard::kImportLoginPage) << 0;
        QTest::newRow("Export Image To Flickr")
            << int(ID_EXPORT_IMAGE_FLICKR) << int(CFlickrWizard::kExportFileParamsPage) << 1;
        QTest::newRow("Export Folder To Flickr")
            << int(ID_EXPORT_FOLDER_FLICKR) << int(CFlickrWizard::kExportParamsPage) << 0;
    }

    // Each command opens the wizard on its start page, with Back hidden and the given mode. Every
    // command except the folder export presets the open picture. The sign-in pages show the
    // connected user, and no message box may appear.
    void commandsOpenTheWizardOnTheirPage() {
        QFETCH(int, id);
        QFETCH(int, page);
        QFETCH(int, mode);
        Prompts prompts;
        Doc()->UpdateCommandStates();
        QVERIFY(Frame()->Action(id)->isEnabled());
        const Seen seen = Run([&] { Frame()->Action(id)->trigger(); },
                              id == ID_EXPORT_FOLDER_FLICKR ? "flickr-wizard-export.png" : nullptr);
        QCOMPARE(seen.page, page);
        QVERIFY(!seen.back); // every start page is the wizard's first
        QCOMPARE(seen.mode, mode);
        QCOMPARE(QString::fromStdString(seen.picture),
                 id == ID_EXPORT_FOLDER_FLICKR ? QString() : Doc()->m_strPath);
        if (page != CFlickrWizard::kOperationPage)
            QCOMPARE(seen.status, QStringLiteral("Connected as alice"));
        else
            QVERIFY(seen.offersCurrent && !seen.exportsImages);
        QVERIFY2(prompts.seen.isEmpty(), qPrintable(prompts.Texts().join('|')));
    }

    // The frame must be the active window for the Ctrl+K shortcut to reach it.
    void ctrlKExportsTheCurrentPicture() {
        Frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Frame()));
        const Seen seen = Run([&] { QTest::keyClick(Frame(), Qt::Key_K, Qt::ControlModifier); });
        QCOMPARE(seen.page, int(CFlickrWizard::kExportFileParamsPage));
        QCOMPARE(QString::fromStdString(seen.picture), Doc()->m_strPath);
    }

    // A selection of two files shows them one per line on the export page. A folder presets the
    // wizard's folder.
    void organizerSelectionAndFolderPresets() {
        const QStringList files{QString::fromStdString(m_picture),
                                QString::fromStdString(m_folder + "quay.jpg")};
        Seen seen = Run([&] { Doc()->RunFlickrWizardForSelection(&files); });
        QCOMPARE(seen.page, int(CFlickrWizard::kExportParamsPage));
        QCOMPARE(seen.selection, files.join("\n")); // the edit keeps line breaks as LF
        seen = Run([&] { Doc()->RunFlickrWizardForFolder(QString::fromStdString(m_folder)); });
        QCOMPARE(seen.page, int(CFlickrWizard::kExportParamsPage));
        QCOMPARE(seen.folder, m_folder);
    }

    // Last: closes the picture. Without one, the wizard does not offer to export "the current image".
    void withNoPictureTheCurrentImageIsNotOffered() {
        // The flag is cleared so closing the picture raises no save question.
        Doc()->SetModifiedFlag(false);
        Frame()->Action(ID_FILE_CLOSE)->trigger();
        QVERIFY(!Doc()->HasPicture());
        QVERIFY(Frame()->Action(ID_FLICKR)->isEnabled());
        const Seen seen = Run([&] { Frame()->Action(ID_FLICKR)->trigger(); });
        QCOMPARE(seen.page, int(CFlickrWizard::kOperationPage));
        QVERIFY(!seen.offersCurrent);
        QVERIFY(seen.exportsImages);
    }
};

PV_QTEST_MAIN(FlickrCommandsQTest)
#include "FlickrCommandsQTest.moc"
