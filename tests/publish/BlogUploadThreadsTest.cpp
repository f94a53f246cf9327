// The blog wizard's login and upload workers under ThreadSanitizer in the sanitizer build: a post
// that reaches the finished page and an upload cancelled while the service stalls. The workers'
// reports, the pictures asked from the user-interface thread and the pages' widgets must only meet
// on the user-interface thread.

#include "support/ApplicationSuite.h"
#include "index/ShippedFiles.h"
#include "platform/HTTPRequest.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/CPageAccount.h"
#include "publish/CPageUpload.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "BlogServiceStandIn.h"
#include "export/WizardTestSupport.h"

using namespace blogtest;

namespace {

// Pumps the event loop in 10 ms slices until done() holds or the timeout passes. The last call to
// done() is returned, so a condition met at the deadline still counts. The workers' reports arrive
// as events on this thread.
template <class Done>
bool Spin(Done done, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class BlogUploadThreads : public pvtest::ApplicationSuite {
public:
    void SetUp() override {
        // Cookies from an earlier test's web sign-in are dropped so each test starts signed out.
        ClearRequestCookies();
        SetShippedFileFolders({});
        CBlogUploadWizard::SetRetryPauseMs(1);
        standIn = std::make_unique<StandIn>();
        ClearAccounts();
        standIn->WriteAccount("Classic", 0);
        folder = pvtest::MakeScratchDir("blog-threads");
        ASSERT_TRUE(wizardtest::MakePicture(folder + "/picture.jpg", 120, 90, 2));
    }

    // A wizard signed in and on its data page.
    std::unique_ptr<CBlogUploadWizard> SignedIn() {
        auto w = std::make_unique<CBlogUploadWizard>(QStringLiteral("Blog Upload"));
        w->m_strCaption = QStringLiteral("Threads");
        // The original picture is handed over as not being a copy, and the merged file is a real
        // copy. The tests then expect the wizard to delete the merged file and keep the original.
        w->m_copyMaker = [this] {
            BlogUploadCopies copies;
            copies.picture = QString::fromStdString(folder + "/picture.jpg");
            copies.pictureIsCopy = false;
            copies.merged = QString::fromStdString(folder + "/merged.jpg");
            QFile::copy(copies.picture, copies.merged);
            return copies;
        };
        w->show();
        w->AccountPage()->m_pUser->setText(QString::fromStdString(kUser));
        w->AccountPage()->m_pPassword->setText(QString::fromStdString(kPassword));
        w->button(QWizard::NextButton)->click();
        // EXPECT is used because this function returns a value. Callers assert the page
        // themselves.
        EXPECT_TRUE(Spin([&w] { return w->currentId() == CBlogUploadWizard::PageData; }));
        return w;
    }

    std::unique_ptr<StandIn> standIn;
    std::string folder;
};

} // namespace

TEST_F(BlogUploadThreads, PublishReachesTheFinishedPage) {
    // Two passes, each with a new wizard, show that a second run after a finished one posts again,
    // giving two posts in all.
    for (int pass = 0; pass < 2; ++pass) {
        auto w = SignedIn();
        ASSERT_EQ(w->currentId(), CBlogUploadWizard::PageData);
        w->button(QWizard::NextButton)->click();
        ASSERT_TRUE(Spin([&w] { return w->currentId() != CBlogUploadWizard::PageUpload; }));
        EXPECT_EQ(w->currentId(), CBlogUploadWizard::PageSucceeded);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/merged.jpg")));
        EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "/picture.jpg")));
    }
    std::lock_guard<std::mutex> guard(standIn->service.lock);
    EXPECT_EQ(standIn->service.posts.size(), 2u);
}

TEST_F(BlogUploadThreads, CancelDuringAStalledUploadEndsTheWorker) {
    {
        std::lock_guard<std::mutex> guard(standIn->service.lock); // the service's threads read it
        standIn->service.stallUploads = true;
    }
    auto w = SignedIn();
    w->button(QWizard::NextButton)->click();
    // The test waits until the server has seen the upload request, so the worker is blocked in the
    // stalled reply when the cancel comes.
    ASSERT_TRUE(Spin([this] {
        for (const std::string& r : standIn->server->Requests())
            if (PathOf(r) == "/upload-image.do")
                return true;
        return false;
    }));
    // reject() must end the upload worker before it returns. Right after it, the thread is
    // stopped, the window hidden and the merged copy gone.
    w->reject();
    EXPECT_FALSE(w->UploadPage()->m_thread.IsRunning());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "/merged.jpg")));
}

TEST_F(BlogUploadThreads, CancelDuringTheLoginEndsItsWorker) {
    standIn->service.HoldLogins(); // unanswered until the test ends
    CBlogUploadWizard w(QStringLiteral("Blog Upload"));
    w.show();
    w.AccountPage()->m_pUser->setText(QString::fromStdString(kUser));
    w.AccountPage()->m_pPassword->setText(QString::fromStdString(kPassword));
    w.button(QWizard::NextButton)->click();
    // Right after the click the login worker is running. The held sign-in request keeps it there
    // until the cancel.
    ASSERT_TRUE(w.AccountPage()->IsLoggingIn());
    // the worker's request has reached the service, which holds it
    ASSERT_TRUE(Spin([this] { return !standIn->server->Requests().empty(); }));
    w.reject();
    EXPECT_FALSE(w.AccountPage()->IsLoggingIn());
    EXPECT_FALSE(w.isVisible());
}
