// The blog upload wizard driven page by page against the local stand-in of the blog services: the
// account page and its login worker, the data page, the error page's report for each kind of
// failure, the retries, word verification and Cancel while the service stalls.

#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "app/widgets/FormatText.h"
#include "export/core/PublishErrorState.h"
#include "index/ShippedFiles.h"
#include "platform/HTTPRequest.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/CPageAccount.h"
#include "publish/CPageData.h"
#include "publish/CPageError.h"
#include "publish/CPageSucceeded.h"
#include "publish/CPageUpload.h"
#include "publish/CWordVerificationDlg.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/CombinedBloggerAPIProvider.h"
#include "support/RefusingPort.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

#include "BlogServiceStandIn.h"
#include "core/PhotoShareService.h"
#include "export/WizardTestSupport.h"

using namespace blogtest;

namespace {

// The clients give up on a silent service after 60 s; a cancel that took half of that waited for it.
constexpr qint64 kCancelBoundMs = 30000;

// Fresh upload copies of a small annotated picture for each run; the run deletes them.
struct Copies {
    // One scratch folder holds the source picture and every copy made from it; the copies are
    // numbered into the same folder.
    std::string folder = pvtest::MakeScratchDir("blog-copies");
    std::string original = folder + "/original.jpg";
    QStringList made;

    // The source picture, 120 by 90, is written once per Copies, before any copy can be asked for.
    Copies() { wizardtest::MakePicture(original, 120, 90, 3); }

    // Each call makes two fresh files, one for the picture and one for the merged image, so every
    // call to the wizard's copy hook gets files of its own.
    BlogUploadCopies Make() {
        BlogUploadCopies copies;
        copies.picture = Copy("picture");
        copies.merged = Copy("merged");
        return copies;
    }

    // The suffix is the count of copies made so far, so names never repeat within a run: the first
    // Make gives picture0.jpg and merged1.jpg, a second gives picture2.jpg and merged3.jpg. The
    // result of QFile::copy is not checked; the path is recorded either way so tests can check
    // later that it was removed.
    QString Copy(const char* name) {
        const QString path =
            QString::fromStdString(folder) + "/" + name + QString::number(made.size()) + ".jpg";
        QFile::copy(QString::fromStdString(original), path);
        made << path;
        return path;
    }
};

// A wizard that is built, initialised and shown in one step. Its copy hook hands out fresh copies
// of one picture.
struct Wizard {
    CBlogUploadWizard w{QStringLiteral("Blog Upload")};
    Copies copies;

    // The caption and the copy hook are set before OnInitDialog and show, so both are in place
    // before the wizard starts. The default caption "Evening" is the text
    // publishedPostEndsOnTheFinishedPage looks for in the post.
    explicit Wizard(const QString& caption = QStringLiteral("Evening")) {
        w.m_strCaption = caption;
        w.m_copyMaker = [this] { return copies.Make(); };
        w.OnInitDialog();
        w.show();
    }

    CPageAccount* Account() const { return w.AccountPage(); }
    CPageData* Data() const { return w.DataPage(); }
    QAbstractButton* Next() const { return w.button(QWizard::NextButton); }

    // Types the credentials and presses Next; true when the data page came.
    bool LogIn(const QString& account, const QString& password = QString::fromStdString(kPassword)) {
        const int at = Account()->m_pProvider->findText(account);
        if (at < 0)
            return false;
        Account()->m_pProvider->setCurrentIndex(at);
        Account()->OnSelChangeProvider();
        Account()->m_pUser->setText(QString::fromStdString(kUser));
        Account()->m_pPassword->setText(password);
        Next()->click();
        QElapsedTimer clock;
        clock.start();
        while (Account()->IsLoggingIn() && clock.elapsed() < 20000)
            QTest::qWait(5);
        return w.currentId() == CBlogUploadWizard::PageData;
    }

    // From the data page through the upload to the page the run ends on.
    int Publish() {
        Next()->click();
        QElapsedTimer clock;
        clock.start();
        while (w.currentId() == CBlogUploadWizard::PageUpload && clock.elapsed() < 60000)
            QTest::qWait(5);
        return w.currentId();
    }

    // The error page's report as plain text; errorPageReportsEachFailure splits it into lines.
    QString Report() const { return w.ErrorPage()->m_pReport->toPlainText(); }
    // How many times the upload thread tried the run; compared against the retry count each error
    // row expects.
    int Attempts() const { return w.UploadPage()->m_thread.Attempts(); }
    QString Details() const { return w.UploadPage()->m_pDetails->text(); }
};

// The details text the upload page is expected to show after the given attempt. For example,
// Retrying(10) formats IDS_BLOG_RETRYING with "10".
QString Retrying(int attempt) {
    return FormatText(LoadString(IDS_BLOG_RETRYING), {QString::number(attempt)});
}

} // namespace

// Each test gets a new blog service on a local server, a new message-box recorder and the three
// accounts Classic, Form and Journal.
class CBlogUploadWizardQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StandIn> m_standIn;
    // Records the message boxes the wizard raises. Tests read asked for caption and text, or set
    // custom to answer them.
    std::unique_ptr<wizardtest::Prompts> m_prompts;

    BlogService& Service() { return m_standIn->service; }

private slots:
    // The process ignores SIGPIPE, so a write to a socket the client already closed does not end
    // the test. A 1 ms retry pause keeps the ten-attempt rows of errorPageReportsEachFailure
    // quick.
    void initTestCase() {
        std::signal(SIGPIPE, SIG_IGN); // the service writes on when a client gives up an answer
        CBlogUploadWizard::SetRetryPauseMs(1);
        SetShippedFileFolders({});
    }

    // Cookies and the publish error state are reset before the service is rebuilt, so nothing from
    // the previous test reaches the next login. g_BlogText is cleared because
    // backKeepsTheTextAndRebuildsTheTitle fills it and publishedPostEndsOnTheFinishedPage expects
    // it emptied.
    void init() {
        ClearRequestCookies();
        ResetPublishError();
        m_standIn = std::make_unique<StandIn>();
        m_prompts = std::make_unique<wizardtest::Prompts>();
        ClearAccounts();
        m_standIn->WriteAccount("Classic", 0);
        m_standIn->WriteAccount("Form", 1);
        m_standIn->WriteAccount("Journal", 3);
        g_BlogText.clear();
    }

    // The recorder is dropped before the service, and the shipped-file folders go back to the
    // empty list that case 7 of errorPageReportsEachFailure replaces.
    void cleanup() {
        m_prompts.reset();
        m_standIn.reset();
        SetShippedFileFolders({});
    }

    // With no account listed, Next stays disabled, and clicking it anyway leaves the wizard on the
    // account page.
    void emptyAccountListKeepsNextDisabled() {
        ClearAccounts();
        Wizard run;
        QCOMPARE(run.Account()->m_pProvider->count(), 0);
        QVERIFY(!run.Next()->isEnabled());
        run.Next()->click();
        QCOMPARE(run.w.currentId(), int(CBlogUploadWizard::PageAccount));
    }

    // LastProvider is written before the wizard is built, so the account page has to read it when
    // it fills the list. The list itself comes out in alphabetical order.
    void accountsAreListedSortedWithTheLastUsedSelected() {
        platform::RegWriteString("Blogs", "LastProvider", "Form");
        Wizard run;
        QStringList names;
        for (int i = 0; i < run.Account()->m_pProvider->count(); ++i)
            names << run.Account()->m_pProvider->itemText(i);
        QCOMPARE(names, (QStringList{"Classic", "Form", "Journal"}));
        QCOMPARE(run.Account()->m_pProvider->currentText(), QStringLiteral("Form"));
        // The sign-up links open only web addresses.
        QVERIFY(run.Account()->m_pSignUp->URL().startsWith("https://"));
        QVERIFY(run.Account()->m_pJournalSignUp->URL().endsWith("/create.bml"));
    }

    // The test checks that each way a login can fail leaves the wizard on the account page with
    // exactly one message and Next enabled again. Two extra accounts point at a refused port and
    // at a server with a self-signed certificate.
    void failedLoginAndEmptyBlogListStayOnTheAccountPage() {
        // A port nobody listens on, and a service whose certificate no one trusts.
        const pvtest::RefusingPort closed;
        const int closedPort = closed.Port();
        QVERIFY(closedPort > 0);
        LocalHttpsServer untrusted(LocalHttpsServer::Kind::HttpsSelfSigned,
                                   [](const std::string&) { return MakeReply(200, "text/plain", ""); });
        m_standIn->WriteAccount("Closed", 0);
        platform::RegWriteDword("Blogs/Closed", "Port", std::uint32_t(closedPort));
        m_standIn->WriteAccount("Untrusted", 0);
        platform::RegWriteDword("Blogs/Untrusted", "Port", std::uint32_t(untrusted.Port()));
        const auto unreachable = [](int port, unsigned reason) {
            return LoadString(IDS_BLOG_UNREACHABLE)
                .arg("127.0.0.1:" + QString::number(port), LoadString(reason));
        };

        // result is the value expected in m_result.result. It is 2 for each login failure here and
        // 3 when the account has no blogs.
        struct Case {
            const char* name;
            const char* account;
            QString password;
            bool withBlogs;
            QString message;
            int result;
        };
        const Case cases[] = {
            {"wrong password", "Classic", QStringLiteral("nope"), true,
             LoadString(IDS_BLOG_LOGIN_FAILED) + "\n\n" +
                 LoadString(IDS_BLOG_SERVICE_ANSWER).arg("who are you"),
             2},
            {"journal refuses the password", "Journal", QStringLiteral("nope"), true,
             LoadString(IDS_BLOG_LOGIN_FAILED) + "\n\n" +
                 LoadString(IDS_BLOG_SERVICE_ANSWER).arg("Invalid password"),
             2},
            {"closed port", "Closed", QString::fromStdString(kPassword), true,
             unreachable(closedPort, IDS_NET_REFUSED), 2},
            {"certificate refused", "Untrusted", QString::fromStdString(kPassword), true,
             unreachable(untrusted.Port(), IDS_NET_TLS_REFUSED), 2},
            {"no blogs", "Classic", QString::fromStdString(kPassword), false, LoadString(IDS_BLOG_NO_BLOGS),
             3},
        };
        // Every case builds a new wizard against the same service. withBlogs is set first and the
        // recorded prompts are cleared, so exactly one message belongs to this case.
        for (const Case& c : cases) {
            Service().withBlogs = c.withBlogs;
            m_prompts->asked.clear();
            Wizard run;
            QVERIFY2(!run.LogIn(c.account, c.password), c.name);
            QCOMPARE(run.w.currentId(), int(CBlogUploadWizard::PageAccount));
            QCOMPARE(m_prompts->asked.size(), size_t(1));
            QCOMPARE(m_prompts->asked[0].text, c.message);
            QCOMPARE(run.w.m_result.result, c.result);
            QVERIFY(run.Next()->isEnabled());
        }
    }

    void photoSharingSignInFailureSaysWhatHappened_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("service refuses") << 0;
        QTest::newRow("server error 500") << 1;
        QTest::newRow("unreachable") << 2;
        QTest::newRow("malformed answer") << 3;
    }

    // Each fault row changes the photo-sharing service's canned answers under its lock, then
    // points the Photos account at it. The test expects a single error box with
    // IDS_BLOG_ERROR_CAPTION and result 2.
    void photoSharingSignInFailureSaysWhatHappened() {
        QFETCH(int, fault);
        pvtest::PhotoShareServer photos;
        int port = photos.server->Port();
        const QString serverError = QStringLiteral("<html><body><b>Internal</b> error</body></html>");
        const QString malformed = QStringLiteral("<rsp stat=\"ok\"><frob>12-34</rsp>");
        QString host = "127.0.0.1:" + QString::number(port);
        QString message;
        {
            // The service's server thread reads fixed and fixedStatus, so they are changed under
            // its lock.
            std::lock_guard<std::mutex> guard(photos.service.lock);
            switch (fault) {
            case 0:
                photos.service.fixed["flickr.auth.getFrob"] =
                    "<rsp stat=\"fail\"><err code=\"100\" msg=\"Invalid API Key\"/></rsp>";
                message = LoadString(IDS_BLOG_LOGIN_FAILED) + "\n\n" +
                          LoadString(IDS_BLOG_SERVICE_ANSWER).arg("Invalid API Key");
                break;
            case 1:
                // Both the token check and the frob request answer 500, so whichever the client
                // asks first fails with the same status and body.
                for (const char* method : {"flickr.auth.checkToken", "flickr.auth.getFrob"}) {
                    photos.service.fixed[method] = serverError.toStdString();
                    photos.service.fixedStatus[method] = 500;
                }
                message = LoadString(IDS_BLOG_LOGIN_ERROR).arg(host, "500") + "\n\n" +
                          LoadString(IDS_BLOG_SERVICE_ANSWER).arg(serverError);
                break;
            case 2: {
                // gone lives only inside this case block. It is destroyed before the wizard
                // exists, so the port it held is closed, and the expected reason is
                // IDS_NET_REFUSED for that port.
                LocalHttpsServer gone(LocalHttpsServer::Kind::Https,
                                      [](const std::string&) { return HttpReply{}; });
                port = gone.Port();
                host = "127.0.0.1:" + QString::number(port);
                message = LoadString(IDS_BLOG_UNREACHABLE).arg(host, LoadString(IDS_NET_REFUSED));
                break;
            }
            case 3:
                photos.service.fixed["flickr.auth.getFrob"] = malformed.toStdString();
                message = LoadString(IDS_BLOG_LOGIN_UNREADABLE).arg(host) + "\n\n" +
                          LoadString(IDS_BLOG_SERVICE_ANSWER).arg(malformed);
                break;
            }
        }
        // These settings send the Photos account to the local server, at whichever port the fault
        // row left in port.
        platform::RegWriteString("Blogs/Photos", "Server", "127.0.0.1");
        platform::RegWriteString("Blogs/Photos", "Path", "/services/rest/");
        platform::RegWriteDword("Blogs/Photos", "Port", std::uint32_t(port));
        platform::RegWriteDword("Blogs/Photos", "API", 4);

        Wizard run;
        QVERIFY(!run.LogIn("Photos"));
        QCOMPARE(run.w.currentId(), int(CBlogUploadWizard::PageAccount));
        QCOMPARE(m_prompts->asked.size(), size_t(1));
        QCOMPARE(m_prompts->asked[0].caption, LoadString(IDS_BLOG_ERROR_CAPTION));
        QCOMPARE(m_prompts->asked[0].text, message);
        QCOMPARE(run.w.m_result.result, 2);
        QVERIFY(run.Next()->isEnabled());
    }

    // Shows that the login runs off the interface thread: 20 ticks of a 10 ms timer must still
    // arrive while it is pending. Cancel must then close the wizard within kCancelBoundMs, with
    // the worker no longer logging in.
    void loginRunsOffTheInterfaceThreadAndCancelAbortsIt() {
        // The service holds the sign-in unanswered until the test ends.
        Service().HoldLogins();
        Wizard run;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(10);
        run.Account()->m_pUser->setText(QString::fromStdString(kUser));
        run.Account()->m_pPassword->setText(QString::fromStdString(kPassword));
        run.Next()->click();
        // Right after Next the worker is running: Next is disabled and the busy indicator is
        // shown.
        QVERIFY(run.Account()->IsLoggingIn());
        QVERIFY(!run.Next()->isEnabled());
        QVERIFY(!run.Account()->m_pBusy->isHidden());
        QTRY_VERIFY(ticks >= 20);
        QVERIFY(run.Account()->IsLoggingIn());
        QElapsedTimer clock;
        clock.start();
        run.w.button(QWizard::CancelButton)->click();
        QVERIFY2(clock.elapsed() < kCancelBoundMs, "the cancel waited for the client's time-out");
        QVERIFY(!run.w.isVisible());
        QVERIFY(!run.Account()->IsLoggingIn());
    }

    // The inner scope ends the first wizard before the settings file is read, so whatever it saves
    // on closing is already written. Neither the plain nor the percent-encoded password may appear
    // in that file.
    void typedPasswordNeverReachesTheSettingsFile() {
        {
            Wizard run;
            QVERIFY(run.LogIn("Classic"));
        }
        QFile ini(QString::fromStdString(platform::RegistryFilePath()));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        QVERIFY(settings.contains("LastProvider=Classic"));
        QVERIFY(!settings.contains(QByteArray::fromStdString(kPassword)));
        QVERIFY(!settings.contains(QUrl::toPercentEncoding(QString::fromStdString(kPassword))));
        // The next run reads it back into the hidden edit only.
        Wizard again;
        QCOMPARE(again.Account()->m_pPassword->text(), QString::fromStdString(kPassword));
        QCOMPARE(again.Account()->m_pPassword->echoMode(), QLineEdit::Password);
    }

    // Without a session bus address, and with the probe reset, the secret store falls back to its
    // key file. Opening that file to others (0644) makes the store refuse it. The login then uses
    // the typed password once and says it was not kept, and the older stored password is left
    // unchanged.
    void passwordTheStoreRefusesIsUsedOnceAndSaidNotKept() {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        platform::ResetSecretServiceProbe();
        QVERIFY(platform::StoreSecret("Blogs/Classic", "Pwd", "an older password"));
        // A backup restored the store's key readable by others: the store trusts it no more.
        const std::string key = platform::SecretKeyFilePath();
        QCOMPARE(::chmod(key.c_str(), 0644), 0);
        {
            Wizard run;
            QVERIFY(run.LogIn("Classic")); // the typed password, not the older one, signs in
        }
        ::chmod(key.c_str(), 0600);
        QVERIFY(m_prompts->AnyTextContains(LoadString(IDS_PASSWORD_NOT_KEPT)));
        std::string kept;
        QVERIFY(platform::LoadSecret("Blogs/Classic", "Pwd", kept));
        QCOMPARE(kept, std::string("an older password"));
    }

    // Line breaks become spaces, and the title is cut at 70 characters. Case one: 30 accented
    // letters plus CR LF plus 48 letters make 80; the CR and LF each become a space, so 30 + 2 +
    // 38 = 70. Case three: 69 letters plus a four-byte UTF-8 character, which a QString stores as
    // two UTF-16 units, plus "z". The cut keeps the 69 letters and that character whole (70
    // characters, 71 units) and drops "z". An empty caption gives an empty title.
    void titleIsTheCaptionCutToSeventyCharacters() {
        struct Case {
            QString caption;
            QString title;
        };
        const QString accented(30, QChar(0xE9));
        const Case cases[] = {
            {accented + "\r\n" + QString(48, 'b'), accented + "  " + QString(38, 'b')},
            {QStringLiteral("a\nb\rc"), QStringLiteral("a b c")},
            {QString(69, 'x') + QString::fromUtf8("\xF0\x9F\x90\xA6") + "z",
             QString(69, 'x') + QString::fromUtf8("\xF0\x9F\x90\xA6")},
            {QString(), QString()},
        };
        for (const Case& c : cases)
            QCOMPARE(CPageData::TitleFromCaption(c.caption), c.title);

        // The data page shows the same cut title when the caption comes through the wizard.
        Wizard run(cases[0].caption);
        QVERIFY(run.LogIn("Classic"));
        QCOMPARE(run.Data()->m_pTitle->text(), cases[0].title);
        QCOMPARE(run.Data()->m_pTitle->text().size(), 70);
    }

    // Going back stores the typed text in g_BlogText. The next login rebuilds the title from the
    // caption, so "Changed" is lost, while the text returns unchanged, markup and ampersand
    // included.
    void backKeepsTheTextAndRebuildsTheTitle() {
        Wizard run(QStringLiteral("Harbour at dusk"));
        QVERIFY(run.LogIn("Classic"));
        run.Data()->m_pTitle->setText(QStringLiteral("Changed"));
        run.Data()->m_pText->setPlainText(QStringLiteral("My words & <b>more</b>"));
        run.w.back();
        QCOMPARE(run.w.currentId(), int(CBlogUploadWizard::PageAccount));
        QCOMPARE(g_BlogText, std::string("My words & <b>more</b>"));
        QVERIFY(run.LogIn("Classic"));
        QCOMPARE(run.Data()->m_pTitle->text(), QStringLiteral("Harbour at dusk"));
        QCOMPARE(run.Data()->m_pText->toPlainText(), QStringLiteral("My words & <b>more</b>"));
    }

    // An empty caption gives an empty title, so Next is refused with one IDS_BLOG_EMPTY_TITLE
    // message.
    void emptyTitleKeepsTheUserOnTheDataPage() {
        Wizard run{QString()};
        QVERIFY(run.LogIn("Classic"));
        m_prompts->asked.clear();
        run.Next()->click();
        QCOMPARE(run.w.currentId(), int(CBlogUploadWizard::PageData));
        QCOMPARE(m_prompts->asked.size(), size_t(1));
        QCOMPARE(m_prompts->asked[0].text, LoadString(IDS_BLOG_EMPTY_TITLE));
    }

    // "43" selects "Second". The unknown "99" and the empty value both fall back to "Zoo & Dogs",
    // not to "Second", even though "Second" is the top row of the title-sorted combo.
    void lastChosenBlogIsSelectedAndAMissingOneFallsBackToTheFirstListed() {
        struct Case {
            const char* last;
            QString shown;
        };
        for (const Case& c : {Case{"43", QStringLiteral("Second")}, Case{"99", QStringLiteral("Zoo & Dogs")},
                              Case{"", QStringLiteral("Zoo & Dogs")}}) {
            platform::RegWriteString("Blogs/Classic", "LastBlogStr", c.last);
            Wizard run;
            QVERIFY(run.LogIn("Classic"));
            QCOMPARE(run.Data()->m_pBlog->count(), 2);
            QCOMPARE(run.Data()->m_pBlog->itemText(0), QStringLiteral("Second")); // sorted by title
            QCOMPARE(run.Data()->m_pBlog->currentText(), c.shown);
        }
    }

    // A full run: two uploads (picture and merged copy) and one post. The post carries the caption
    // and the escaped blog text, and the saved text is cleared afterwards. Cancel is disabled on
    // the finished page, every copy is removed while the original stays, and Finish accepts the
    // dialog.
    void publishedPostEndsOnTheFinishedPage() {
        g_BlogText = "Hello <&> world";
        Wizard run;
        QVERIFY(run.LogIn("Classic"));
        QCOMPARE(run.Publish(), int(CBlogUploadWizard::PageSucceeded));
        QCOMPARE(Service().uploads.size(), size_t(2));
        QCOMPARE(Service().posts.size(), size_t(1));
        QVERIFY(Service().posts[0].find("Evening") != std::string::npos);
        QVERIFY(Service().posts[0].find("Hello &lt;&amp;&gt; world") != std::string::npos);
        QVERIFY(g_BlogText.empty());
        QCOMPARE(run.w.SucceededPage()->m_pBlogLink->URL(), QString::fromStdString(kBlogUrl));
        QCOMPARE(run.w.m_result.url, QString::fromStdString(kBlogUrl));
        QCOMPARE(run.w.m_result.accountName, QStringLiteral("Classic"));
        QVERIFY(!run.w.button(QWizard::CancelButton)->isEnabled());
        // Both copies are gone once the run ended.
        for (const QString& copy : run.copies.made)
            QVERIFY2(!QFile::exists(copy), qPrintable(copy));
        QVERIFY(QFile::exists(QString::fromStdString(run.copies.original)));
        run.w.button(QWizard::FinishButton)->click();
        QCOMPARE(run.w.result(), int(QDialog::Accepted));
    }

    // Each row gives the service fault and the stage, kind, error code and attempt count the error
    // page must report. Rows with 10 attempts expect the upload to be retried; rows with 1 expect
    // a single try.
    void errorPageReportsEachFailure_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("attempts");
        // For a service that could not be reached: why (the reason names its host); 0 otherwise.
        QTest::addColumn<int>("unreachable");
        QTest::newRow("refused connection")
            << "Classic" << 0 << 4 << 3 << 12029 << 10 << int(IDS_NET_REFUSED);
        QTest::newRow("wrong password") << "Classic" << 1 << 4 << 6 << 403 << 1 << 0;
        QTest::newRow("answer not understood") << "Classic" << 2 << 5 << 7 << 0 << 10 << 0;
        QTest::newRow("picture upload 500") << "Classic" << 3 << 5 << 8 << 500 << 10 << 0;
        QTest::newRow("post refused with a message") << "Form" << 4 << 6 << 9 << 409 << 1 << 0;
        // The journal client records no steps.
        QTest::newRow("journal challenge 403") << "Journal" << 5 << 0 << 16 << 403 << 1 << 0;
        QTest::newRow("unknown certificate")
            << "Classic" << 6 << 5 << 3 << 12045 << 1 << int(IDS_NET_TLS_REFUSED);
        QTest::newRow("missing template") << "Classic" << 7 << 3 << 15 << 0 << 1 << 0;
    }

    // The fault switch changes the service, or the environment, before the wizard is built. The
    // error page's four-line report and m_result must then agree on the expected reason, stage,
    // kind and code.
    void errorPageReportsEachFailure() {
        QFETCH(QString, account);
        QFETCH(int, fault);
        QFETCH(int, stage);
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(int, attempts);
        QFETCH(int, unreachable);
        std::unique_ptr<LocalHttpsServer> untrusted;
        QString details;
        QString host = QString::fromStdString(m_standIn->Host());
        switch (fault) {
        case 0:
            // Nothing is changed here; the server itself is dropped after the login below, so the
            // upload meets a closed port.
            break; // the service goes away after the login
        case 1:
            Service().webLoginStatus = 403;
            break;
        case 2:
            Service().uploadBody = "<html>no pictures here</html>";
            break;
        case 3:
            Service().uploadStatus = 500;
            break;
        case 4:
            Service().formAnswer =
                "<div class=errormsg></div><div class=\"errormsg\">Your blog is locked</div>";
            details = QStringLiteral("Your blog is locked");
            break;
        case 5:
            Service().challengeStatus = 403;
            break;
        case 6:
            // The picture host is redirected to a server with a self-signed certificate, and host
            // follows it, so the expected unreachable reason names that server.
            untrusted = std::make_unique<LocalHttpsServer>(
                LocalHttpsServer::Kind::HttpsSelfSigned,
                [](const std::string&) { return MakeReply(200, "text/html", ""); });
            ServiceSettings::WriteHost(ServiceSettings::kBlogPictureHost,
                                       "127.0.0.1:" + std::to_string(untrusted->Port()));
            host = "127.0.0.1:" + QString::number(untrusted->Port());
            break;
        case 7:
            // The shipped files are looked up in an empty scratch folder, so the template the run
            // needs cannot be found (kind 15).
            SetShippedFileFolders({pvtest::MakeScratchDir("no-templates") + "/"});
            break;
        }
        Wizard run;
        QVERIFY(run.LogIn(account));
        if (fault == 0)
            m_standIn->server.reset();
        QCOMPARE(run.Publish(), int(CBlogUploadWizard::PageError));
        QCOMPARE(run.Attempts(), attempts);
        // A run of 10 attempts shows Retrying(10); a single attempt leaves the details empty.
        QCOMPARE(run.Details(), attempts > 1 ? Retrying(attempts) : QString());

        // Reasons for unreachable services name the host. Kind 15 has a fixed text, and every
        // other kind takes its text from the reason table.
        const QString reason = unreachable
                                   ? LoadString(IDS_BLOG_UNREACHABLE).arg(host, LoadString(unreachable))
                               : kind == 15 ? QStringLiteral("Unexpected error during publication.")
                                            : CPageError::ReasonText(kind);
        QVERIFY(!reason.isEmpty());
        const QStringList lines = run.Report().split("\n");
        // The report lines are Reason, Details, Error# and Stage of publication. Details can span
        // lines, so a two-line detail makes five lines in all.
        QCOMPARE(lines.size(), 4 + int(details.count('\n')));
        QCOMPARE(lines.first(), "Reason: " + reason);
        QVERIFY2(lines[1].startsWith("Details: " + details), qPrintable(lines[1]));
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("Error#: %1").arg(code));
        QCOMPARE(lines.last(), "Stage of publication: " + CPageError::StageText(stage));
        const BlogUploadResult& result = run.w.m_result;
        QCOMPARE(result.errorStage, stage);
        QCOMPARE(result.errorKind, kind);
        QCOMPARE(result.errorCode, code);
        QCOMPARE(result.errorReason, reason);
        // The report is plain text in a read-only edit.
        QVERIFY(run.w.ErrorPage()->m_pReport->isReadOnly());
    }

    // Reasons 1 and 2 share one text, as do stages 2 and 4. Numbers outside the tables (reason 17,
    // stage 8, stage -1) give empty strings.
    void reasonAndStageTablesKeepTheirTexts() {
        QCOMPARE(CPageError::ReasonText(1), CPageError::ReasonText(2));
        QCOMPARE(CPageError::ReasonText(3).contains("Internet Explorer"), false);
        QCOMPARE(CPageError::ReasonText(17), QString());
        QCOMPARE(CPageError::StageText(2), CPageError::StageText(4));
        QCOMPARE(CPageError::StageText(8), QString());
        QCOMPARE(CPageError::StageText(-1), QString());
    }

    // The service's error text, markup and all, appears verbatim in the report, so the read-only
    // plain-text edit shows it as text.
    void serviceTextsInTheReportStayPlainText() {
        Service().formAnswer = "<div class=errormsg></div><div class=\"errormsg\"><b>Locked</b> <img src=x "
                               "onerror=alert(1)></div>";
        Wizard run;
        QVERIFY(run.LogIn("Form"));
        QCOMPARE(run.Publish(), int(CBlogUploadWizard::PageError));
        QVERIFY(run.Report().contains("<b>Locked</b>"));
    }

    // Retry after a failed upload starts a new run with the login it already has. The count of
    // /feeds/default requests stays the same, and the attempt counter starts again at 1.
    void retryStartsANewRunWithoutANewLogin() {
        Service().uploadStatus = 500;
        Wizard run;
        QVERIFY(run.LogIn("Classic"));
        QCOMPARE(run.Publish(), int(CBlogUploadWizard::PageError));
        const size_t logins = Requests("/feeds/default");
        Service().uploadStatus = 200;
        run.w.ErrorPage()->m_pRetry->click();
        QElapsedTimer clock;
        clock.start();
        while (run.w.currentId() == CBlogUploadWizard::PageUpload && clock.elapsed() < 30000)
            QTest::qWait(5);
        QCOMPARE(run.w.currentId(), int(CBlogUploadWizard::PageSucceeded));
        QCOMPARE(Requests("/feeds/default"), logins);
        QCOMPARE(run.Attempts(), 1);
    }

    // A poll timer answers the word-verification dialog once, when it first becomes visible, with
    // "kwbq7". Accepting it sends one form carrying that answer and ends on the finished page.
    // Refusing it sends no form, ends on the canceled page and sets g_WordVerificationRefused.
    void wordVerificationAnsweredOrRefused() {
        struct Case {
            bool ok;
            int page;
            size_t forms;
        };
        for (const Case c : {Case{true, CBlogUploadWizard::PageSucceeded, 1},
                             Case{false, CBlogUploadWizard::PageCanceled, 0}}) {
            Service().captchaKey = "key1";
            Service().forms.clear();
            Wizard run;
            QVERIFY(run.LogIn("Form"));
            bool shown = false;
            QTimer poll;
            connect(&poll, &QTimer::timeout, [&] {
                CWordVerificationDlg* dialog = run.w.UploadPage()->Bridge().OpenDialog();
                // shown stops the handler from answering a dialog that is still open on the next
                // tick.
                if (!dialog || !dialog->isVisible() || shown)
                    return;
                shown = true;
                dialog->WordEdit()->setText(QStringLiteral("kwbq7"));
                if (c.ok)
                    dialog->accept();
                else
                    dialog->reject();
            });
            poll.start(10);
            QCOMPARE(run.Publish(), c.page);
            QVERIFY(shown);
            QCOMPARE(Service().forms.size(), c.forms);
            QCOMPARE(run.Attempts(), 1);
            if (c.ok)
                QCOMPARE(Service().forms[0].at("captchaAnswer"), std::string("kwbq7"));
            else
                QVERIFY(g_WordVerificationRefused);
        }
    }

    void blockedBlogPostGoesThroughTheFormAndADraftThatStaysIsTold_data() {
        QTest::addColumn<int>("deleteStatus");
        QTest::addColumn<bool>("told");
        QTest::newRow("draft delete refused") << 403 << true;
        QTest::newRow("draft deleted") << 204 << false;
    }

    // The Combined account's post is refused as blocked, with a draft entry in the feed. In both
    // rows the draft is deleted and the post goes through the form once, titled "Evening". A
    // notice appears only when the delete is refused.
    void blockedBlogPostGoesThroughTheFormAndADraftThatStaysIsTold() {
        QFETCH(int, deleteStatus);
        QFETCH(bool, told);
        m_standIn->WriteAccount("Combined", 2);
        {
            // The service's server thread reads these fields, so they are set under its lock.
            std::lock_guard<std::mutex> guard(Service().lock);
            Service().postStatus = 409;
            Service().postBody = "Your blog is blocked. See http://" + m_standIn->Host() +
                                 "/unlock-blog.g?blogID=42 to ask for a review.";
            Service().entriesFeed = "<feed><entry><link href=\"" + Service().base +
                                    "/atom/42/7001\"/><created>2026-12-15T10:00:00Z</created>"
                                    "<title>Evening</title></entry></feed>";
            Service().deleteStatus = deleteStatus;
        }
        struct Box {
            QString caption, text;
            QWidget* owner;
            bool onInterfaceThread;
            size_t formsBefore;
        };
        std::vector<Box> boxes;
        // Each box records the thread it was raised on and how many forms the service had received
        // by then. The service lock is held for that read.
        m_prompts->custom = [&](const PromptRequest& r) {
            std::lock_guard<std::mutex> guard(Service().lock);
            boxes.push_back({r.caption, r.text, r.owner, QThread::currentThread() == qApp->thread(),
                             Service().forms.size()});
            return IDOK;
        };
        Wizard run;
        QVERIFY(run.LogIn("Combined"));
        QCOMPARE(run.Publish(), int(CBlogUploadWizard::PageSucceeded));

        std::lock_guard<std::mutex> guard(Service().lock);
        QCOMPARE(Service().posts.size(), size_t(1));
        QCOMPARE(Service().deletes, std::vector<std::string>{"/atom/42/7001"});
        QCOMPARE(Service().forms.size(), size_t(1));
        QCOMPARE(Service().forms[0].at("title"), std::string("Evening"));
        QCOMPARE(boxes.size(), size_t(told ? 1 : 0));
        if (told) {
            QCOMPARE(boxes[0].caption, QStringLiteral("Failed to delete post in draft"));
            QCOMPARE(boxes[0].text, QString::fromStdString(CombinedBloggerAPIProvider::DraftNoticeText()));
            QVERIFY(boxes[0].text.startsWith("Blogger anti-spam system has blocked your blog"));
            QVERIFY(boxes[0].onInterfaceThread);
            QCOMPARE(boxes[0].owner, nullptr);
            // No owner, on the interface thread, and raised before any form reached the service.
            QCOMPARE(boxes[0].formsBefore, size_t(0)); // told before the form post
        }
    }

    // The stalled upload holds the run on the upload page. The test waits until the first upload
    // request has reached the server, so Cancel lands mid-request. It must close the wizard within
    // kCancelBoundMs, stop the upload thread and leave the dialog Rejected.
    void cancelWhileTheServiceStallsClosesAtOnce() {
        Service().stallUploads = true;
        Wizard run;
        QVERIFY(run.LogIn("Classic"));
        run.Next()->click();
        QElapsedTimer wait;
        wait.start();
        while (Requests("/upload-image.do") == 0 && wait.elapsed() < 20000)
            QTest::qWait(5);
        QCOMPARE(run.w.currentId(), int(CBlogUploadWizard::PageUpload));
        QElapsedTimer clock;
        clock.start();
        run.w.button(QWizard::CancelButton)->click();
        QVERIFY2(clock.elapsed() < kCancelBoundMs, "the cancel waited for the client's time-out");
        QVERIFY(!run.w.isVisible());
        QVERIFY(!run.w.UploadPage()->m_thread.IsRunning());
        QCOMPARE(run.w.result(), int(QDialog::Rejected));
    }

private:
    // Counts the requests the server logged whose path equals path exactly. The server must still
    // exist, so errorPageReportsEachFailure's fault 0 never calls it.
    size_t Requests(const std::string& path) const {
        size_t n = 0;
        for (const std::string& r : m_standIn->server->Requests())
            n += PathOf(r) == path;
        return n;
    }
};

PV_QTEST_MAIN(CBlogUploadWizardQTest)
#include "CBlogUploadWizardQTest.moc"
