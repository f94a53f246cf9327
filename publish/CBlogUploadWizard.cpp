/*
 * Builds the six-page blog upload wizard and manages its lifetime. The constructor registers each
 * page under its PageId, picks the start page and routes every page change to UpdateButtons, which
 * sets the button row for that page. reject and the destructor abort the login and stop the upload
 * worker before the base class closes the dialog or the pages are destroyed. done records the page
 * the run ended on for EndPage. The pause between publishing attempts is a shared atomic that
 * tests can change.
 */
#include "publish/CBlogUploadWizard.h"

#include "publish/CPageAccount.h"
#include "publish/CPageCanceled.h"
#include "publish/CPageData.h"
#include "publish/CPageError.h"
#include "publish/CPageSucceeded.h"
#include "publish/CPageUpload.h"
#include "publish/core/BlogProvider.h"

#include <QAbstractButton>

#include <atomic>

std::shared_ptr<BlogProvider> g_pCurrentBlogProvider;
std::string g_BlogTitle;
std::string g_BlogText;
std::string g_BlogId;

namespace {

std::atomic<int> g_retryPauseMs{1000};

} // namespace

void CBlogUploadWizard::SetRetryPauseMs(int ms) {
    g_retryPauseMs = ms;
}

int CBlogUploadWizard::RetryPauseMs() {
    return g_retryPauseMs;
}

CBlogUploadWizard::CBlogUploadWizard(const QString& caption, QWidget* parent, int firstPage) : QWizard(parent) {
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    button(QWizard::NextButton)->setObjectName(QStringLiteral("next"));
    button(QWizard::BackButton)->setObjectName(QStringLiteral("back"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("finish"));
    button(QWizard::CancelButton)->setObjectName(QStringLiteral("2"));
    m_pageAccount = new CPageAccount(this);
    m_pageData = new CPageData(this);
    m_pageUpload = new CPageUpload(this);
    m_pageSucceeded = new CPageSucceeded(this);
    m_pageError = new CPageError(this);
    m_pageCanceled = new CPageCanceled();
    setPage(PageAccount, m_pageAccount);
    setPage(PageData, m_pageData);
    setPage(PageUpload, m_pageUpload);
    setPage(PageSucceeded, m_pageSucceeded);
    setPage(PageError, m_pageError);
    setPage(PageCanceled, m_pageCanceled);
    // Example: a firstPage of 7 or -1 falls outside PageAccount..PageCanceled (0..5), so the
    // wizard starts on the account page.
    setStartId(firstPage >= PageAccount && firstPage <= PageCanceled ? firstPage : PageAccount);
    connect(this, &QWizard::currentIdChanged, this, &CBlogUploadWizard::UpdateButtons);
}

CBlogUploadWizard::~CBlogUploadWizard() {
    // The workers read the pages; they end before any page goes.
    m_pageAccount->AbortLogin();
    m_pageUpload->StopAndWait();
}

void CBlogUploadWizard::OnInitDialog() {
    setOption(QWizard::HaveHelpButton, false);
}

int CBlogUploadWizard::DoModal() {
    OnInitDialog();
    return exec();
}

void CBlogUploadWizard::UpdateButtons(int id) {
    QList<QWizard::WizardButton> layout{QWizard::Stretch};
    switch (id) {
    case PageAccount:
        layout << QWizard::NextButton << QWizard::CancelButton;
        break;
    case PageData:
        layout << QWizard::BackButton << QWizard::NextButton << QWizard::CancelButton;
        break;
    default:
        layout << QWizard::FinishButton << QWizard::CancelButton;
        break;
    }
    setButtonLayout(layout);
    // Cancel is disabled only on the succeeded page; reject also ignores Escape there.
    button(QWizard::CancelButton)->setEnabled(id != PageSucceeded);
}

void CBlogUploadWizard::reject() {
    if (currentId() == PageSucceeded)
        return; // Cancel is disabled there; Escape does nothing either
    // A running login or upload is aborted first; the wizard closes once its worker has ended.
    m_pageAccount->AbortLogin();
    m_pageUpload->StopAndWait();
    QWizard::reject();
}

void CBlogUploadWizard::done(int result) {
    // This is recorded before QWizard::done, so EndPage holds the page shown when the dialog
    // closed, whether it closed by Finish or through reject.
    m_endPage = currentId();
    QWizard::done(result);
}

#include "moc_CBlogUploadWizard.cpp"
