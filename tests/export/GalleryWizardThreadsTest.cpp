// A gallery through the wizard with the worker, its questions and a stop, under ThreadSanitizer in
// the sanitizer build: the worker's reports and the pages' widgets must only meet on the
// user-interface thread.

#include "support/ApplicationSuite.h"
#include "app/document/DocumentPrompts.h"
#include "app/widgets/DialogResults.h"
#include "export/CExportFolderWizard.h"
#include "export/CHtmlExportProgressPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "WizardTestSupport.h"

using namespace wizardtest;

namespace {

class GalleryWizardThreadsTest : public pvtest::ApplicationSuite {};

// Pumps the event loop in 10 ms slices so the worker's queued reports reach the pages on the
// user-interface thread. It returns true once the wizard sits on a page whose id is at or past
// CompletePageId; the stop test relies on the cancel page counting as an end as well.
bool RunUntilEnd(CExportFolderWizard& w, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (w.currentId() < w.CompletePageId() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return w.currentId() >= w.CompletePageId();
}

// Sets the destination in the line edit named "1130", ticks the check box named "1139" and clicks
// Next, which starts the export on the worker.
void Start(CExportFolderWizard& w, const std::string& dest) {
    w.show();
    w.findChild<QLineEdit*>("1130")->setText(QString::fromStdString(dest));
    w.findChild<QCheckBox*>("1139")->setChecked(true);
    w.button(QWizard::NextButton)->click();
}

} // namespace

TEST_F(GalleryWizardThreadsTest, RunAskingQuestionsEndsOnTheCompletePage) {
    const std::string source = ThreePictures("threads", 200, 150);
    std::vector<std::string> files = {source + "pic0.jpg", source + "pic1.jpg", source + "pic2.jpg"};
    const std::string dest = pvtest::MakeScratchDir("threads-out") + "/";
    // Both passes write into the same destination: the first finds it empty, and the second finds
    // the first pass's files and has to answer for them.
    for (int pass = 0; pass < 2; ++pass) {
        std::atomic<int> questions{0};
        // Overwrite prompts get IDC_OVERWRITE and every other prompt gets IDOK, so the run never
        // waits on a person.
        SetPromptHandler([&questions](const PromptRequest& r) {
            if (r.buttons == PromptButtons::Overwrite)
                ++questions;
            return r.buttons == PromptButtons::Overwrite ? int(IDC_OVERWRITE) : int(IDOK);
        });
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.SetFileList(&files, "", 0);
        Start(w, dest);
        ASSERT_TRUE(RunUntilEnd(w));
        EXPECT_EQ(w.currentId(), w.CompletePageId());
        // The second pass finds every file of the first and asks about each.
        EXPECT_EQ(questions.load(), pass == 0 ? 0 : 10);
        // The handler captures this pass's counter by reference, so it is cleared before the
        // counter goes out of scope.
        SetPromptHandler({});
    }
}

TEST_F(GalleryWizardThreadsTest, StopFromTheUserInterfaceEndsOnTheCancelPage) {
    const std::string source = pvtest::MakeScratchDir("threads-stop") + "/";
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(source + "p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(MakePicture(files.back(), 400, 300, i));
    }
    CExportFolderWizard w(QStringLiteral("Export Wizard"));
    w.SetFileList(&files, "", 0);
    Start(w, pvtest::MakeScratchDir("threads-stop-out") + "/");
    // The rejection arrives while the worker is still running. The wizard has to stay open and end
    // on the cancel page after the worker stops, rather than close.
    w.reject();
    ASSERT_TRUE(RunUntilEnd(w));
    EXPECT_EQ(w.currentId(), w.CancelPageId());
    EXPECT_TRUE(w.isVisible());
}
