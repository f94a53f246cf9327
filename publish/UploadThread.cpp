/*
 * Runs one blog publication on a worker thread. Run clears the attempt count, picks up a stop
 * requested before the start and calls Publish; any exception becomes an unexpected-error result.
 * Publish finds the blog by id, has the page make the picture copies and gives the blog's client
 * this run's stop flag, a notice callback and the page's bridge as confirm target. It then calls
 * blog->Publish up to kMaxAttempts times, pausing between tries. m_cancel is the one stop flag
 * that Stop, Pause and the client all read, and a stopped run shows no result page.
 */
#include "publish/UploadThread.h"

#include "app/shell/StringTable.h"
#include "app/widgets/FormatText.h"
#include "export/core/PublishErrorState.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/CPageUpload.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/Post.h"
#include "publish/core/PublishFailure.h"

#include <QFile>

#include <chrono>
#include <thread>

namespace {

// Failures that another attempt cannot cure.
bool WorthAnotherAttempt() {
    // A refused word verification ends the retries whatever error kind was recorded.
    if (g_WordVerificationRefused)
        return false;
    switch (GetPublishErrorKind()) {
    case PublishErrorAccountSettings:
    case PublishErrorPictureFile:
    case PublishErrorCancelled:
    case PublishErrorUnexpected:
    case PublishErrorPicturesNotAllowed:
        return false;
    default:
        // Kinds not listed above leave the choice to PublishErrorWorthRetrying.
        return PublishErrorWorthRetrying();
    }
}

// Removes the post's temporary pictures when the run ends, however it ends.
struct CopiesCleanup {
    BlogUploadCopies copies;
    ~CopiesCleanup() { Remove(); }
    void Remove() {
        // Only a picture the page copied is deleted; an original picture file is left in place.
        if (copies.pictureIsCopy && !copies.picture.isEmpty())
            QFile::remove(copies.picture);
        // The merged image can be the picture file itself; skipping it then avoids removing the
        // same path twice.
        if (!copies.merged.isEmpty() && copies.merged != copies.picture)
            QFile::remove(copies.merged);
        // Clearing makes a second call do nothing, so the destructor after the explicit Remove in
        // Publish is harmless.
        copies = {};
    }
};

// Clears what a run handed its client.
struct ClientHooks {
    APIProvider* client;
    explicit ClientHooks(APIProvider* c) : client(c) {}
    ~ClientHooks() { Clear(); }
    ClientHooks(const ClientHooks&) = delete;
    ClientHooks& operator=(const ClientHooks&) = delete;
    void Clear() {
        if (!client)
            return;
        // Without this the client would keep a pointer to this thread's m_cancel and a callback
        // that captures the page after the run ends.
        client->m_cancel = nullptr;
        client->m_notice = nullptr;
        // Nulling the client makes Clear idempotent: the explicit call in Publish and the
        // destructor never both reset it.
        client = nullptr;
    }
};

} // namespace

UploadThread::~UploadThread() {
    Kill();
}

int UploadThread::Stop() {
    // The flag is set before the base Stop, so the client, which reads it through its m_cancel
    // pointer, and Pause see the stop at once.
    m_cancel = true;
    return STDThread::Stop();
}

bool UploadThread::Pause(int ms) const {
    // For ms = 1000 the loop sleeps in 10 ms slices, about 100 of them, so a stop is noticed
    // within roughly 10 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (Stopping())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A stop that arrives during the last slice still makes the pause report false.
    return !Stopping();
}

int UploadThread::Run() {
    if (!m_pPage)
        return 0;
    // Copies a stop requested before the thread ran, so such a run returns at its first check.
    m_cancel = IsStopRequested();
    m_attempts = 0;
    try {
        Publish();
    } catch (...) {
        // A stopped run shows no result page, even after an exception.
        SetPublishErrorKind(PublishErrorUnexpected);
        if (!Stopping())
            m_pPage->ShowResultPage(GetPublishErrorKind());
    }
    return 0;
}

void UploadThread::Publish() {
    CPageUpload* page = m_pPage;
    ResetPublishError();
    page->SetDetailsText({});
    page->SetProgress(0);
    page->SetStatusText(LoadString(IDS_BLOG_STATUS_LOGIN).toStdString());
    page->SetProgress(20);
    // Reset on each run because the bridge sets it on every question and WorthAnotherAttempt reads
    // it.
    g_WordVerificationRefused = false;

    const auto blogs = m_provider ? m_provider->GetBlogs() : nullptr;
    Blog* blog = blogs ? blogs->FindBlog(m_blogId) : nullptr;
    // An id that matches no blog falls back to the first blog; only an empty collection or no
    // provider leaves blog null.
    if (blogs && !blog)
        blog = blogs->GetBlog(0);
    if (!blog) {
        // Nothing to publish to: an unexpected state, reported rather than left hanging.
        SetPublishErrorKind(PublishErrorUnexpected);
        page->ShowResultPage(GetPublishErrorKind());
        return;
    }
    page->SetProgress(40);
    if (Stopping())
        return;

    page->SetStatusText(LoadString(IDS_BLOG_STATUS_PREPARING).toStdString());
    CopiesCleanup cleanup;
    // The cleanup object exists before the copies are made, so every return after this removes
    // them.
    cleanup.copies = page->MakeCopies();
    if (Stopping())
        return;
    // An empty merged path counts as a cancel: nothing is uploaded and the result page reports it.
    if (cleanup.copies.merged.isEmpty()) {
        SetPublishErrorKind(PublishErrorCancelled);
    } else {
        Post post;
        post.SetTitle(m_title);
        post.SetText(m_text);
        post.SetImagePath(cleanup.copies.picture.toStdString());
        post.SetMergedImagePath(cleanup.copies.merged.toStdString());

        const std::string uploading = LoadString(IDS_BLOG_STATUS_UPLOADING).toStdString();
        page->SetStatusText(uploading);
        blog->SetConfirmCallback(&WordVerificationBridge::ConfirmWordVerification, &page->Bridge());
        APIProvider* client = blog->GetOwner();
        // The client reaches this run's stop flag and page only while the run lasts, however it ends.
        ClientHooks hooks(client);
        if (client) {
            client->m_cancel = &m_cancel;
            client->m_notice = [page](const std::string& title, const std::string& notice) {
                page->ShowNotice(title, notice);
            };
        }
        bool published = false;
        // Attempt 1 publishes at once; attempts 2 to 10 first show the retry text with their
        // number and pause RetryPauseMs, and a stop during the pause leaves the loop.
        for (int attempt = 1; attempt <= kMaxAttempts && !published; ++attempt) {
            if (Stopping())
                break;
            if (attempt > 1) {
                page->SetStatusText(uploading);
                page->SetDetailsText(
                    FormatText(LoadString(IDS_BLOG_RETRYING), {QString::number(attempt)}).toStdString());
                if (!Pause(CBlogUploadWizard::RetryPauseMs()))
                    break;
            }
            // Recorded before the call, so after a third try Attempts returns 3 whether it
            // succeeded or not.
            m_attempts = attempt;
            published = blog->Publish(&post);
            if (!published && !WorthAnotherAttempt())
                break;
        }
        hooks.Clear();
        // The confirm callback has no guard object, so it is reset here, before the stop check can
        // return.
        blog->SetConfirmCallback(nullptr, nullptr);
        if (Stopping())
            return;
        // A success after failed attempts drops the errors they recorded, so the result page
        // reports success.
        if (published)
            ResetPublishError();
        page->SetProgress(60);
        // m_provider is not null here: the blog could only have been found through it.
        m_provider->Logout();
        page->SetProgress(80);
    }
    if (Stopping())
        return;
    const int kind = GetPublishErrorKind();
    // The error kind is read before the copies are removed and the page is told.
    cleanup.Remove();
    page->ShowResultPage(kind);
}
