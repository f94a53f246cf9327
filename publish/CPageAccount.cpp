/*
 * Account page of the blog upload wizard. It fills the account list and credentials from the
 * provider factory, loading and clearing the accounts around each use. The first Next saves the
 * credentials and runs the login on a worker thread. The worker posts its result back, tagged with
 * a run number; OnLoginEnded drops stale results, EndLogin joins the worker and detaches the
 * page's cancel flag, and ReportLogin either shows a message or advances the sheet. Destroying or
 * aborting the page waits for the worker while events keep being processed.
 */
#include "publish/CPageAccount.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "app/widgets/FormatText.h"
#include "export/core/PublishErrorState.h"
#include "platform/ThreadHandover.h"
#include "publish/BlogPageWidgets.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/OpenUrlAndWait.h"
#include "publish/PublishFailureTexts.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/BlogServiceLinks.h"
#include "publish/core/ProviderFactory.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A sign-up link: its text names the web site; only web addresses open.
void SetUpSignUpLink(CVektLinkCtrl* link, unsigned textId, const std::string& url) {
    const QString address = QString::fromStdString(url);
    link->SetURL(address);
    link->SetLinkText(FormatText(LoadString(textId), {QUrl(address).host()}));
    link->SetToolTipText(LoadString(IDS_BLOG_SIGN_UP_TIP));
}

} // namespace

// ---- the login worker ------------------------------------------------------------------------------

int CPageAccount::LoginThread::Run() {
    // A missing provider and any exception from Connect both count as a failed login.
    bool connected = false;
    try {
        connected = m_provider && m_provider->Connect();
    } catch (...) {
        connected = false;
    }
    // Page and run are copied before posting, so the queued call carries this login's run number,
    // and OnLoginEnded can tell it from a later one.
    CPageAccount* page = m_pPage;
    const unsigned run = m_run;
    if (page)
        platform::PostTo(page, [page, run, connected] { page->OnLoginEnded(run, connected); });
    return 0;
}

int CPageAccount::LoginThread::Stop() {
    // Set first, so a provider whose cancel pointer refers to this flag can see it before the base
    // stop.
    m_cancel = true;
    return STDThread::Stop();
}

// ---- the page --------------------------------------------------------------------------------------

CPageAccount::CPageAccount(CBlogUploadWizard* sheet) : m_sheet(sheet) {
    setObjectName(QString::number(IDD));
    setTitle(LoadString(IDS_BLOG_PAGE_ACCOUNT));
    m_pProvider = new QComboBox(this);
    m_pProvider->setObjectName(QString::number(IDC_PROVIDER));
    m_pUser = new QLineEdit(this);
    m_pUser->setObjectName(QString::number(IDC_USER));
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName(QString::number(IDC_PASSWORD));
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pSignUp = new CVektLinkCtrl(this);
    m_pSignUp->setObjectName(QString::number(IDC_SIGN_UP));
    m_pJournalSignUp = new CVektLinkCtrl(this);
    m_pJournalSignUp->setObjectName(QString::number(IDC_JOURNAL_SIGN_UP));
    OpenOnlyWebLinks(m_pSignUp);
    OpenOnlyWebLinks(m_pJournalSignUp);
    m_pBusy = new QLabel(LoadString(IDS_BLOG_LOGGING_IN), this);
    m_pBusy->setObjectName(QStringLiteral("busy"));
    m_pBusy->hide();

    auto* intro = PlainLabel(IDS_BLOG_INTRO, this);
    intro->setObjectName(QString::number(IDC_INTRO));
    auto* fields = new QFormLayout;
    fields->addRow(LoadString(IDS_BLOG_PROVIDER), m_pProvider);
    fields->addRow(LoadString(IDS_BLOG_USER), m_pUser);
    fields->addRow(LoadString(IDS_BLOG_PASSWORD), m_pPassword);
    auto* permission = PlainLabel(IDS_BLOG_PERMISSION, this);
    permission->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(PlainLabel(IDS_BLOG_FILL_IN, this));
    layout->addLayout(fields);
    layout->addWidget(m_pBusy);
    layout->addWidget(PlainLabel(IDS_BLOG_NEED_ACCOUNT, this));
    layout->addWidget(m_pSignUp, 0, Qt::AlignLeft);
    layout->addWidget(m_pJournalSignUp, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(permission);

    connect(m_pProvider, &QComboBox::activated, this, [this] { OnSelChangeProvider(); });
}

// Aborting here finishes the worker and clears the provider's pointer to the page's cancel flag
// before the page is destroyed.
CPageAccount::~CPageAccount() {
    AbortLogin();
}

void CPageAccount::initializePage() {
    SetUpSignUpLink(m_pSignUp, IDS_BLOG_SIGN_UP, BlogServiceLinks::SignUpUrl());
    SetUpSignUpLink(m_pJournalSignUp, IDS_BLOG_JOURNAL_SIGN_UP, BlogServiceLinks::JournalCreateUrl());

    ProviderFactory& factory = GetProviderFactory();
    factory.LoadAccounts("Plumavista");
    QStringList names;
    for (int i = 0; i < factory.GetCount(); ++i)
        names << QString::fromStdString(factory.GetAccountName(i));
    names.sort();
    m_pProvider->clear();
    m_pProvider->addItems(names);
    // Without a stored last provider, the factory's first account name is chosen. findText then
    // locates it in the sorted list, and the first row is used if it is absent.
    std::string last = factory.ReadLastProvider();
    if (last.empty())
        last = factory.GetAccountName(0);
    const int at = m_pProvider->findText(QString::fromStdString(last));
    m_pProvider->setCurrentIndex(at >= 0 ? at : 0);
    factory.ClearAccounts();
    OnSelChangeProvider();
    emit completeChanged();
}

void CPageAccount::OnSelChangeProvider() {
    ProviderFactory& factory = GetProviderFactory();
    factory.LoadAccounts("Plumavista");
    std::string user, password;
    factory.ReadCredentials(m_pProvider->currentText().toStdString(), user, password);
    m_pUser->setText(QString::fromStdString(user));
    m_pPassword->setText(QString::fromStdString(password));
    factory.ClearAccounts();
}

// A login in progress disables Next, and so does an empty account list.
bool CPageAccount::isComplete() const {
    return m_pProvider->count() > 0 && !m_loginOpen;
}

// Two passes. The first Next starts the login and stays. A login that finds blogs sets m_loggedIn
// and calls the sheet's next(), which re-enters here; the flag is consumed and the page is left.
bool CPageAccount::validatePage() {
    if (m_loggedIn) {
        m_loggedIn = false;
        return true;
    }
    if (m_pProvider->count() == 0 || m_loginOpen)
        return false;
    StartLogin();
    return false;
}

void CPageAccount::StartLogin() {
    const std::string name = m_pProvider->currentText().toStdString();
    ProviderFactory& factory = GetProviderFactory();
    factory.LoadAccounts("Plumavista");
    factory.WriteLastProvider(name);
    const std::string user = m_pUser->text().toStdString();
    const std::string password = m_pPassword->text().toStdString();
    // The credentials are saved before the provider is looked up. A store that did not keep the
    // password gets a prompt below.
    const bool kept = factory.SaveCredentials(name, user, password);
    factory.ClearAccounts();

    factory.LoadAccounts("Plumavista");
    g_pCurrentBlogProvider = factory.FindProvider(name);
    // An unknown account is reported as a failed login without starting a worker.
    if (!g_pCurrentBlogProvider) {
        ReportLogin(false);
        return;
    }
    // This sign-in uses what was typed, also when the store kept an older password.
    g_pCurrentBlogProvider->User = user;
    g_pCurrentBlogProvider->Pwd = password;
    if (!kept)
        ShowPrompt(this, LoadString(IDS_PASSWORD_NOT_KEPT), LoadString(AFX_IDS_APP_TITLE), PromptButtons::Ok);
    g_pCurrentBlogProvider->m_confirmCallback = &OpenUrlAndWait;
    g_pCurrentBlogProvider->m_confirmUserData = nullptr;
    // The provider cancels through the worker's flag, which is reset before each start.
    g_pCurrentBlogProvider->m_cancel = &m_login.m_cancel;
    m_login.m_cancel = false;
    m_login.m_provider = g_pCurrentBlogProvider;
    m_login.m_pPage = this;
    // A new run number makes a result posted by an earlier, aborted login be ignored.
    ++m_login.m_run;
    SetBusy(true);
    if (!m_login.Start()) {
        EndLogin();
        ReportLogin(false);
    }
}

void CPageAccount::EndLogin() {
    m_login.Join(); // it posted its result as its last step, or was stopped
    if (m_login.m_provider) {
        // The page's cancel flag must not outlive the page in the account or its client.
        m_login.m_provider->m_cancel = nullptr;
        if (APIProvider* client = m_login.m_provider->GetClient())
            client->m_cancel = nullptr;
        m_login.m_provider.reset();
    }
    SetBusy(false);
}

void CPageAccount::OnLoginEnded(unsigned run, bool connected) {
    // m_loginOpen is false once AbortLogin has already ended this login.
    if (!m_loginOpen || run != m_login.m_run)
        return; // that login was aborted
    EndLogin();
    ReportLogin(connected);
}

void CPageAccount::ReportLogin(bool connected) {
    if (!connected) {
        // What happened, in words: an unreachable service is not a wrong password.
        if (const QString text = BlogLoginFailureText(); !text.isEmpty())
            ShowPrompt(this, text, LoadString(IDS_BLOG_ERROR_CAPTION), PromptButtons::Ok);
        Sheet()->m_result.result = 2;
        return;
    }
    // A login counts as successful only when the provider lists at least one blog. Otherwise the
    // page stays, with the sheet's result set to 3, as the failure branch sets 2.
    const auto blogs = g_pCurrentBlogProvider ? g_pCurrentBlogProvider->GetBlogs() : nullptr;
    if (!blogs || blogs->GetCount() == 0) {
        ShowPrompt(this, LoadString(IDS_BLOG_NO_BLOGS), LoadString(IDS_BLOG_NO_BLOGS_CAPTION),
                   PromptButtons::Ok);
        Sheet()->m_result.result = 3;
        return;
    }
    m_loggedIn = true;
    Sheet()->next();
}

void CPageAccount::SetBusy(bool busy) {
    // m_loginOpen drives isComplete, and completeChanged makes the wizard re-read it, so Next is
    // enabled or disabled here.
    m_loginOpen = busy;
    m_pBusy->setVisible(busy);
    m_pProvider->setEnabled(!busy);
    m_pUser->setEnabled(!busy);
    m_pPassword->setEnabled(!busy);
    emit completeChanged();
}

void CPageAccount::AbortLogin() {
    if (!m_loginOpen)
        return;
    m_login.Stop();
    // Never a blocking join: the login may be asking a question on this thread.
    while (!m_login.Wait(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EndLogin();
}

#include "moc_CPageAccount.cpp"
