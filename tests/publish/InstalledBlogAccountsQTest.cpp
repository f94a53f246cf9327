// The blog accounts of a user's first start, met as a new user meets them: the whole program starts
// for the first time with the service hosts aimed at local stand-ins, and Publish Image to Blog lists
// one account per client kind; each signs in against its stand-in and reaches the blog list. A later
// first run (after a reinstallation) adds nothing twice and keeps what the user changed.

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CDlgInstaller.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "index/ShippedFiles.h"
#include "organizer/CBrowserView2.h"
#include "platform/HTTPRequest.h"
#include "publish/BlogRunner.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/CPageAccount.h"
#include "publish/CPageData.h"
#include "publish/core/BlogServiceLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <map>
#include <memory>

#include "BlogServiceStandIn.h"
#include "core/PhotoShareService.h"
#include "core/TokenBlogService.h"
#include "export/WizardTestSupport.h"
#include "support/ModalDriver.h"

namespace {

using pvtest::ModalDriver;

// The names a user sees, and what to type for each kind's stand-in.
struct Kind {
    QString name;
    std::string user, password;
};

std::vector<Kind> Kinds() {
    return {
        {QString::fromStdString(BlogServiceLinks::ClassicAccountName()), blogtest::kUser,
         blogtest::kPassword},
        {LoadString(IDS_BLOG_ACCOUNT_WEB_FORM), blogtest::kUser, blogtest::kPassword},
        {LoadString(IDS_BLOG_ACCOUNT_COMBINED), blogtest::kUser, blogtest::kPassword},
        {LoadString(IDS_BLOG_ACCOUNT_JOURNAL), blogtest::kUser, blogtest::kPassword},
        {LoadString(IDS_BLOG_ACCOUNT_PHOTOS), {}, {}},
        {LoadString(IDS_BLOG_ACCOUNT_TOKEN), tokentest::kEmail, tokentest::kPassword},
    };
}

QStringList ListedAccounts(CBlogUploadWizard* w) {
    QStringList names;
    for (int i = 0; i < w->AccountPage()->m_pProvider->count(); ++i)
        names << w->AccountPage()->m_pProvider->itemText(i);
    return names;
}

// Chooses the account, types its credentials and presses Next; the number of blogs listed on the data
// page, or -1 when the login did not reach it.
int SignIn(CBlogUploadWizard* w, const Kind& kind) {
    CPageAccount* page = w->AccountPage();
    const int at = page->m_pProvider->findText(kind.name);
    if (at < 0)
        return -1;
    page->m_pProvider->setCurrentIndex(at);
    page->OnSelChangeProvider();
    page->m_pUser->setText(QString::fromStdString(kind.user));
    page->m_pPassword->setText(QString::fromStdString(kind.password));
    w->button(QWizard::NextButton)->click();
    QElapsedTimer clock;
    clock.start();
    while (page->IsLoggingIn() && clock.elapsed() < 30000)
        QTest::qWait(5);
    return w->currentId() == CBlogUploadWizard::PageData ? w->DataPage()->m_pBlog->count() : -1;
}

} // namespace

class InstalledBlogAccountsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::unique_ptr<blogtest::StandIn> m_blogs;
    std::unique_ptr<pvtest::PhotoShareServer> m_photos;
    std::unique_ptr<pvtest::LocalHttpsServer> m_tokenServer;
    tokentest::TokenService m_token;
    std::string m_picture;

    CMainFrame* Frame() const { return m_app->MainFrame(); }

    // A start of the whole program on the picture, as the first run given (the first-run dialog, when
    // it comes, is answered with the classic interface and no version check).
    void Start(DWORD firstRun) {
        WriteSettingDword(setting::FirstRun, firstRun);
        ModalDriver installer;
        installer.onDialog = [](QWidget* modal) {
            if (auto* dialog = qobject_cast<CDlgInstaller*>(modal)) {
                dialog->CheckVersion()->setChecked(false);
                dialog->accept();
            }
        };
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({QString::fromStdString(m_picture)}));
        Frame()->resize(800, 600);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QTRY_VERIFY_WITH_TIMEOUT(g_pEditView->GetDocument()->HasPicture(), 20000);
    }

    void Stop() {
        if (!m_app)
            return;
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
    }

    // Runs Publish Image to Blog; check sees the wizard on its account page, then it is cancelled.
    void OnBlogWizard(const std::function<void(CBlogUploadWizard*)>& check) {
        bool seen = false;
        ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CBlogUploadWizard*>(modal);
            if (!w)
                return;
            seen = true;
            check(w);
            w->reject();
        };
        Frame()->Action(ID_PUBLISH_TO_BLOG)->trigger();
        QVERIFY(seen);
    }

private slots:
    void initTestCase() {
        std::signal(SIGPIPE, SIG_IGN);
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        InstallBlogRunner();
        SetShippedFileFolders({});

        // Every kind's stand-in, and the service hosts aimed at them before the first start.
        m_blogs = std::make_unique<blogtest::StandIn>();
        m_photos = std::make_unique<pvtest::PhotoShareServer>();
        m_tokenServer = std::make_unique<pvtest::LocalHttpsServer>(
            pvtest::LocalHttpsServer::Kind::Https,
            [this](const std::string& r) { return m_token.Answer(r); });
        m_token.base = m_tokenServer->Url("");
        const std::string token = "127.0.0.1:" + std::to_string(m_tokenServer->Port());
        for (const char* host : {ServiceSettings::kBlogAtomHost, ServiceSettings::kJournalHost})
            ServiceSettings::WriteHost(host, m_blogs->Host());
        for (const char* host : {ServiceSettings::kBlogAccountHost, ServiceSettings::kBlogWebHost})
            ServiceSettings::WriteHost(host, token);
        platform::RegDeleteKey("Blogs");

        m_picture = pvtest::MakeScratchDir("installed") + "/harbour.jpg";
        QVERIFY(wizardtest::MakePicture(m_picture, 160, 120, 1, false));
        Start(0); // a user's very first start
    }

    void cleanupTestCase() {
        Stop();
        m_tokenServer.reset();
        m_photos.reset();
        m_blogs.reset();
    }

    void firstStartOffersEveryKindAndEachReachesItsBlogList() {
        QStringList expected;
        for (const Kind& kind : Kinds())
            expected << kind.name;
        expected.sort();

        // The photo-sharing account asks the user to authorize it once: the stand-in's browser says yes.
        ModalDriver authorize;
        authorize.onDialog = [this](QWidget* modal) {
            if (modal->objectName() != QLatin1String("authorization"))
                return;
            {
                std::lock_guard<std::mutex> guard(m_photos->service.lock);
                for (auto& [frob, granted] : m_photos->service.frobs)
                    granted = true;
            }
            modal->findChild<QPushButton*>(QStringLiteral("complete"))->click();
        };
        std::map<QString, int> blogs;
        OnBlogWizard([&](CBlogUploadWizard* w) {
            QCOMPARE(ListedAccounts(w), expected);
            for (const Kind& kind : Kinds()) {
                blogs[kind.name] = SignIn(w, kind);
                if (w->currentId() == CBlogUploadWizard::PageData)
                    w->back();
            }
        });
        for (const Kind& kind : Kinds())
            QVERIFY2(blogs[kind.name] > 0, qPrintable(kind.name));
    }

    void laterFirstRunAddsNothingTwiceAndKeepsAnEditedAccount() {
        const std::string classic = "Blogs/" + BlogServiceLinks::ClassicAccountName();
        const std::string journal = "Blogs/" + LoadString(IDS_BLOG_ACCOUNT_JOURNAL).toStdString();
        platform::RegWriteString(classic, "Path", "/feeds/default");
        platform::RegDeleteKey(journal); // the user removed it by hand
        Stop();
        Start(11); // after a reinstallation

        QStringList expected;
        for (const Kind& kind : Kinds()) {
            if (kind.name != LoadString(IDS_BLOG_ACCOUNT_JOURNAL))
                expected << kind.name;
        }
        expected.sort();
        OnBlogWizard([&](CBlogUploadWizard* w) { QCOMPARE(ListedAccounts(w), expected); });
        QCOMPARE(platform::RegReadString(classic, "Path"), std::string("/feeds/default"));
        QCOMPARE(platform::RegListKeys("Blogs").size(), size_t(expected.size()));
    }
};

PV_QTEST_MAIN(InstalledBlogAccountsQTest)
#include "InstalledBlogAccountsQTest.moc"
