// Publish Image to Blog in the running program: Ctrl+B on the picture open in the editor runs the
// blog wizard against the local stand-in of the blog services, with the editor's own upload copies,
// and the finished run leaves its row in the sharing history. The word-verification picture shows in
// the program's hosted browser control. With PV_SCREENSHOT_DIR set, the data
// page is saved there for the documentation.

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/ShareHooks.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"
#include "organizer/CBrowserView2.h"
#include "platform/HTTPRequest.h"
#include "platform/widgets/BrowserWidget.h"
#include "publish/BlogRunner.h"
#include "publish/BrowserControl.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/CPageAccount.h"
#include "publish/CPageData.h"
#include "publish/CPageSucceeded.h"
#include "publish/CWordVerificationDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

#include "BlogServiceStandIn.h"
#include "export/WizardTestSupport.h"
#include "support/ModalDriver.h"

using namespace blogtest;

namespace {

using pvtest::ModalDriver;

void SaveShot(QWidget* w, const char* name) {
    const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + "/" + name);
}

// Types the credentials and logs in; true when the data page came.
bool LogIn(CBlogUploadWizard* w) {
    CPageAccount* account = w->AccountPage();
    account->m_pUser->setText(QString::fromStdString(kUser));
    account->m_pPassword->setText(QString::fromStdString(kPassword));
    w->button(QWizard::NextButton)->click();
    QElapsedTimer clock;
    clock.start();
    while (account->IsLoggingIn() && clock.elapsed() < 20000)
        QTest::qWait(5);
    return w->currentId() == CBlogUploadWizard::PageData;
}

} // namespace

class BlogPublishCommandQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::unique_ptr<StandIn> m_standIn;
    std::string m_picture;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

private slots:
    void initTestCase() {
        // Ignoring SIGPIPE means a write to a socket the other side has already closed fails with
        // an error and does not end the whole test process.
        std::signal(SIGPIPE, SIG_IGN);
        // Makes the DejaVu Sans face available to the application, whatever fonts the machine has
        // installed.
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // The views, the document and the blog runner are registered before the application object
        // is made and started further down.
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        InstallBlogRunner();
        WriteSettingDword(setting::FirstRun, 2);
        SetShippedFileFolders({});
        m_standIn = std::make_unique<StandIn>();
        ClearAccounts();
        // Client kind 0 gets the path "/feeds/default", so the classic feed with Basic
        // authentication answers this account.
        m_standIn->WriteAccount("Blogger", 0);
        m_picture = pvtest::MakeScratchDir("harbour") + "/harbour.jpg";
        // A 160 by 120 picture whose caption note later becomes the title the wizard suggests on
        // its data page.
        QVERIFY(wizardtest::MakePicture(m_picture, 160, 120, 1, false, [](CQuillNote& n) {
            n.SetCaption(CaptionInfo{5, 90, 120, 16, "Evening at the harbour"});
        }));
        m_app = std::make_unique<CQuillonEditApp>();
        // The picture path goes in as the program's argument, so the editor opens it.
        QVERIFY(m_app->InitInstance({QString::fromStdString(m_picture)}));
        Frame()->resize(800, 600);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QTRY_VERIFY_WITH_TIMEOUT(Doc()->HasPicture(), 20000); // the start decodes on a worker
    }

    void cleanupTestCase() {
        // Clearing the modified flag lets the frame close without stopping on an unsaved document
        // after the runs have changed the picture.
        Doc()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
        m_standIn.reset();
    }

    // The command is enabled only while a blog runner is set. UpdateCommandStates is called after
    // each change because the action's state is only read again there. Installing the runner at
    // the end leaves the command usable for the slots that follow.
    void commandFollowsItsRunner() {
        QCOMPARE(Frame()->Action(ID_PUBLISH_TO_BLOG)->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
        Doc()->UpdateCommandStates();
        QVERIFY(Frame()->Action(ID_PUBLISH_TO_BLOG)->isEnabled());
        SetShareRunner(ShareWizard::Blog, {});
        Doc()->UpdateCommandStates();
        QVERIFY(!Frame()->Action(ID_PUBLISH_TO_BLOG)->isEnabled());
        InstallBlogRunner();
        Doc()->UpdateCommandStates();
        QVERIFY(Frame()->Action(ID_PUBLISH_TO_BLOG)->isEnabled());
    }

    void ctrlBPublishesThePictureWithItsCaptionAndText() {
        // A 1 ms retry pause keeps any retried request from slowing the run.
        CBlogUploadWizard::SetRetryPauseMs(1);
        // The run is expected to leave this global empty, as checked after the trigger.
        g_BlogText.clear();
        QString title, link;
        int endPage = -1;
        bool helpShown = false;
        // This object collects the prompts raised during the run. They are only printed below, not
        // asserted.
        wizardtest::Prompts prompts;
        ModalDriver matQuestion; // asked before the merged copy is made: fit the mat
        matQuestion.onDialog = [](QWidget* modal) {
            if (auto* question = qobject_cast<CDlgMessageBox*>(modal))
                question->Button(1)->click();
        };
        // The driver handles the wizard when it turns modal. The trigger blocks in that modal
        // loop, so the results are copied into locals captured by reference and checked only after
        // trigger() returns.
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CBlogUploadWizard*>(modal);
            if (!w)
                return;
            QVERIFY(LogIn(w));
            title = w->DataPage()->m_pTitle->text();
            // The "&" in the text shows up escaped as "&amp;" in the Atom post body checked below.
            w->DataPage()->m_pText->setPlainText(QStringLiteral("A calm evening, boats & gulls."));
            SaveShot(w, "blog-wizard-data.png");
            w->button(QWizard::NextButton)->click();
            // The upload page is left for either the succeeded or the error page, so the page
            // reached is recorded and compared afterwards.
            QTRY_VERIFY_WITH_TIMEOUT(w->currentId() != CBlogUploadWizard::PageUpload, 30000);
            endPage = w->currentId();
            link = w->SucceededPage()->m_pBlogLink->URL();
            helpShown = !w->SucceededPage()->m_pHelpLink->isHidden();
            w->button(QWizard::FinishButton)->click();
        };
        // Runs the whole wizard modally and returns only after Finish is clicked.
        Frame()->Action(ID_PUBLISH_TO_BLOG)->trigger();
        for (const PromptRequest& asked : prompts.asked)
            qInfo("asked: %s", qPrintable(asked.text));
        QCOMPARE(endPage, int(CBlogUploadWizard::PageSucceeded));
        QCOMPARE(title, QStringLiteral("Evening at the harbour"));
        QCOMPARE(link, QString::fromStdString(kBlogUrl));
        QVERIFY(helpShown); // the classic service's account
        QVERIFY(g_BlogText.empty());

        BlogService& service = m_standIn->service;
        QCOMPARE(service.uploads.size(), size_t(2));
        for (const std::string& body : service.uploads)
            QVERIFY(body.find("\xFF\xD8\xFF") != std::string::npos);
        QCOMPARE(service.posts.size(), size_t(1));
        QVERIFY(service.posts[0].find("Evening at the harbour") != std::string::npos);
        QVERIFY(service.posts[0].find("A calm evening, boats &amp; gulls.") != std::string::npos);
        // The picture itself was small enough to be uploaded as it is, and stays.
        QVERIFY(QFile::exists(QString::fromStdString(m_picture)));

        std::vector<HistoryRecord> rows;
        // The sharing history is keyed by the picture path. Exactly one row holds because this is
        // the first run that finishes.
        GetFilesDB().GetHistory(m_picture, rows);
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].Action, std::string("Publication To Blogs"));
        QCOMPARE(rows[0].Service, std::string("Blogger"));
        QCOMPARE(rows[0].Url, kBlogUrl);
    }

    // This slot runs after the previous one, which typed a text into the data page. The field must
    // start empty anyway. The initial "not read" makes the compare fail if the wizard never
    // opened. reject() closes the wizard without posting.
    void nextRunStartsWithAnEmptyText() {
        QString text = QStringLiteral("not read");
        wizardtest::Prompts prompts; // the mat fitted before the last post: save it first
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CBlogUploadWizard*>(modal);
            if (!w)
                return;
            QVERIFY(LogIn(w));
            text = w->DataPage()->m_pText->toPlainText();
            w->reject();
        };
        Frame()->Action(ID_PUBLISH_TO_BLOG)->trigger();
        QCOMPARE(text, QString());
    }

    void wordVerificationPictureShowsInAHostedControlWithoutFrameMenuOrBrowserInterface() {
        m_standIn->WriteAccount("Form", 1);
        {
            // The server's connection threads read these fields under the same lock. Clearing
            // forms makes the count checked at the end refer to this run only.
            std::lock_guard<std::mutex> guard(m_standIn->service.lock);
            m_standIn->service.captchaKey = "key7";
            m_standIn->service.forms.clear();
        }
        // Each field starts at the opposite of the expected value, so a dialog that never showed
        // or has no hosted view fails every check.
        struct Seen {
            bool asked = false;
            bool hosted = false;
            QFrame::Shape frame = QFrame::StyledPanel;
            Qt::ContextMenuPolicy menuPolicy = Qt::DefaultContextMenu;
            bool menuOpened = true;
            bool browserInterface = true;
            bool picture = false;
            QSize pictureSize;
            QSize room;
        } seen;
        int endPage = -1;
        wizardtest::Prompts prompts;
        ModalDriver matQuestion;
        matQuestion.onDialog = [](QWidget* modal) {
            if (auto* question = qobject_cast<CDlgMessageBox*>(modal))
                question->Button(1)->click();
        };
        ModalDriver words; // the question comes inside the wizard's run
        words.onDialog = [&seen](QWidget* modal) {
            auto* dialog = qobject_cast<CWordVerificationDlg*>(modal);
            if (!dialog)
                return;
            seen.asked = true;
            auto* view = dialog->findChild<platform::BrowserWidget*>();
            seen.hosted = view != nullptr;
            if (view) {
                seen.frame = view->frameShape();
                seen.menuPolicy = view->contextMenuPolicy();
                seen.browserInterface = view->Hosting().browserInterface;
                // A right-click context-menu event is sent to the viewport. With no context menu
                // allowed, no popup may open. One that does is closed so the modal run can go on.
                QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5),
                                        view->viewport()->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(view->viewport(), &right);
                seen.menuOpened = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                    menu->close();
                seen.picture = dialog->Browser()->ShowsPicture() && !view->Picture().isNull();
                seen.pictureSize = view->Picture().size();
                // The browser control's minimum size is the room the picture must fit inside, in
                // both width and height.
                seen.room = dialog->Browser()->minimumSize();
            }
            dialog->WordEdit()->setText(QStringLiteral("kwbq7"));
            dialog->accept();
        };
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CBlogUploadWizard*>(modal);
            if (!w)
                return;
            CPageAccount* account = w->AccountPage();
            account->m_pProvider->setCurrentIndex(account->m_pProvider->findText(QStringLiteral("Form")));
            // After the combo box is set from code, the page's handler is called directly so the
            // page takes up the chosen provider.
            account->OnSelChangeProvider();
            QVERIFY(LogIn(w));
            w->button(QWizard::NextButton)->click();
            QTRY_VERIFY_WITH_TIMEOUT(w->currentId() != CBlogUploadWizard::PageUpload, 30000);
            endPage = w->currentId();
            w->button(QWizard::FinishButton)->click();
        };
        Frame()->Action(ID_PUBLISH_TO_BLOG)->trigger();

        QVERIFY(seen.asked);
        QVERIFY(seen.hosted);
        QCOMPARE(seen.frame, QFrame::NoFrame);
        QCOMPARE(seen.menuPolicy, Qt::NoContextMenu);
        QVERIFY(!seen.menuOpened);
        QVERIFY(!seen.browserInterface);
        QVERIFY(seen.picture);
        QVERIFY(seen.pictureSize.width() <= seen.room.width() &&
                seen.pictureSize.height() <= seen.room.height());
        QCOMPARE(endPage, int(CBlogUploadWizard::PageSucceeded));
        // The lock is held while the records filled by the server's threads are read.
        std::lock_guard<std::mutex> guard(m_standIn->service.lock);
        QCOMPARE(m_standIn->service.forms.size(), size_t(1));
        QCOMPARE(m_standIn->service.forms[0].at("captchaAnswer"), std::string("kwbq7"));
    }
};

PV_QTEST_MAIN(BlogPublishCommandQTest)
#include "BlogPublishCommandQTest.moc"
