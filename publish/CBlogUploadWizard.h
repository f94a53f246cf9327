#pragma once

#include <QString>
#include <QWizard>

#include <functional>
#include <memory>
#include <string>

class BlogProvider;
class CPageAccount;
class CPageCanceled;
class CPageData;
class CPageError;
class CPageSucceeded;
class CPageUpload;

// What the caller reads after a run of the blog wizard.
struct BlogUploadResult {
    int result = 0; // 2: the last login failed; 3: it found no blog
    int errorStage = 0;
    int errorKind = 0;
    int errorCode = 0;
    QString errorReason;
    QString accountName; // the account that received the post
    QString url;         // the web address of the blog that received it
};

// The two pictures of a post: the upload copy and the merged copy. pictureIsCopy is false when the
// upload copy is the document's own file, which is never deleted.
struct BlogUploadCopies {
    QString picture;
    QString merged;
    bool pictureIsCopy = true;
};

// State the pages and the upload worker share across runs of the wizard. The pages write it on the
// user-interface thread; the worker gets its own copy when it starts.
extern std::shared_ptr<BlogProvider> g_pCurrentBlogProvider; // the account chosen on the account page
extern std::string g_BlogTitle;
extern std::string g_BlogText; // kept from run to run until a post succeeds
extern std::string g_BlogId;

// The blog upload wizard: account and login, blog, title and text, publishing on a worker, and the
// finished, error or cancelled page the worker chooses. Cancel while the login or the upload runs
// aborts it and closes the wizard once the worker has ended. Lives on the user-interface thread.
class CBlogUploadWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { PageAccount = 0, PageData, PageUpload, PageSucceeded, PageError, PageCanceled };

    CBlogUploadWizard(const QString& caption, QWidget* parent = nullptr, int firstPage = PageAccount);
    ~CBlogUploadWizard() override;

    // Runs the wizard modally; QDialog::Accepted after Finish.
    int DoModal();
    // Hides the Help button (DoModal calls it).
    void OnInitDialog();

    // The page the last run ended on (the current page once closed).
    int EndPage() const { return m_endPage; }

    CPageAccount* AccountPage() const { return m_pageAccount; }
    CPageData* DataPage() const { return m_pageData; }
    CPageUpload* UploadPage() const { return m_pageUpload; }
    CPageSucceeded* SucceededPage() const { return m_pageSucceeded; }
    CPageError* ErrorPage() const { return m_pageError; }
    CPageCanceled* CanceledPage() const { return m_pageCanceled; }

    void reject() override;
    void done(int result) override;

    BlogUploadResult m_result;
    // The caption of the picture open in the editor; the data page's title is made from it.
    QString m_strCaption;
    // Makes the post's two pictures; runs on the user-interface thread. Null: no pictures (the run
    // ends as cancelled).
    std::function<BlogUploadCopies()> m_copyMaker;

    // The pause between two publishing attempts (tests shorten it).
    static void SetRetryPauseMs(int ms);
    static int RetryPauseMs();

private:
    void UpdateButtons(int id);

    CPageAccount* m_pageAccount = nullptr;
    CPageData* m_pageData = nullptr;
    CPageUpload* m_pageUpload = nullptr;
    CPageSucceeded* m_pageSucceeded = nullptr;
    CPageError* m_pageError = nullptr;
    CPageCanceled* m_pageCanceled = nullptr;
    int m_endPage = -1;
};
