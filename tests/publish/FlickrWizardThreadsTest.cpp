// The photo-sharing wizard's workers under ThreadSanitizer in the sanitizer build: an export whose
// worker reports to its page, a Cancel while an upload hangs, and the picker's download worker
// stopped while it fetches. Workers and widgets must only meet on the user-interface thread.

#include "support/ApplicationSuite.h"
#include "publish/CFlickrExportParamsPage.h"
#include "publish/CFlickrExportSucceedPage.h"
#include "publish/CFlickrWizard.h"
#include "publish/CSelectImagesWnd.h"

#include "FlickrWizardFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace flickrtest;

namespace {

bool RunUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class FlickrWizardThreads : public pvtest::ApplicationSuite {
public:
    void SetUp() override {
        OpenIndex();
        site = std::make_unique<Site>();
        site->SignIn();
        folder = pvtest::MakeScratchDir("threads") + "/";
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            WriteFile(folder + name, Jpeg(48, 32));
    }

    // A folder export started from the export page.
    std::unique_ptr<CFlickrWizard> StartExport() {
        auto wizard = std::make_unique<CFlickrWizard>(QStringLiteral("Flickr Wizard"), nullptr, 0, 0);
        wizard->m_strFolder = folder;
        wizard->StartAtExportParams();
        wizard->show();
        CFlickrWizard* w = wizard.get();
        if (!RunUntil([w] { return w->m_pExportParamsPage->findChild<QComboBox*>("1073")->count() > 0; }))
            return nullptr;
        wizard->next();
        return wizard;
    }

    std::unique_ptr<Site> site;
    std::string folder;
};

TEST_F(FlickrWizardThreads, ExportReportsToItsPageAndEndsOnTheFinishPage) {
    Prompts prompts;
    auto wizard = StartExport();
    ASSERT_TRUE(wizard);
    CFlickrWizard* w = wizard.get();
    ASSERT_TRUE(RunUntil([w] { return w->currentId() == CFlickrWizard::kExportSucceedPage; }));
    EXPECT_TRUE(prompts.seen.isEmpty());
    std::lock_guard<std::mutex> guard(site->service.lock);
    EXPECT_EQ(site->service.photos.size(), 3u);
}

TEST_F(FlickrWizardThreads, CancelDuringAHangingUploadStopsTheWorker) {
    Prompts prompts;
    {
        std::lock_guard<std::mutex> guard(site->lock); // the site's threads read it
        site->stallUploads = true;
    }
    auto wizard = StartExport();
    ASSERT_TRUE(wizard);
    CFlickrWizard* w = wizard.get();
    ASSERT_TRUE(RunUntil([w] { return w->IsWorkerRunning(); }));
    // the upload has begun, and the site holds it until the test ends
    ASSERT_TRUE(RunUntil([this] { return site->Stalled() > 0; }));
    QElapsedTimer clock;
    clock.start();
    wizard->button(QWizard::CancelButton)->click();
    EXPECT_FALSE(wizard->IsWorkerRunning());
    // the clients give up on a silent site after 60 s: a cancel that took half of that waited for it
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(FlickrWizardThreads, PickerWorkerStopsWhileItFetches) {
    CSelectImagesWnd picker;
    picker.resize(400, 300);
    picker.show();
    for (int i = 0; i < 4; ++i)
        picker.AddItemForDownload(QStringLiteral("p%1").arg(i), "https://" + site->Host() + "/img/p" + std::to_string(i), i);
    picker.StartDownloads();
    ASSERT_TRUE(RunUntil([&] { return picker.HasPicture(0); }));
    picker.StopDownloads();
    picker.Clear();
    EXPECT_EQ(picker.ItemCount(), 0);
}

} // namespace
