#include "app/widgets/CDlgProgress.h"
#include "app/widgets/CProgressThread.h"
#include "app/widgets/DialogResults.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

QApplication* App() {
    static int argc = 1;
    static char name[] = "progress";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

// What a run did, in order; written by the worker and the user-interface thread.
struct StepRun {
    CDlgProgress* dlg = nullptr;
    int cancelAt = -1;           // the step whose work presses Cancel
    int slowStep = -1;           // the step whose work lasts until the worker gave up waiting for it
    unsigned slowWaitMs = 10000; // how long the worker waits for the slow step
    std::mutex lock;
    std::vector<std::string> events;
    bool workOffUiThread = false;
    std::thread::id uiThread = std::this_thread::get_id();

    std::condition_variable noted;

    void Note(const std::string& e) {
        {
            const std::lock_guard guard(lock);
            events.push_back(e);
        }
        noted.notify_all();
    }
    void WaitFor(const std::string& e) {
        std::unique_lock guard(lock);
        noted.wait(guard, [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
    }
};

void Step(std::intptr_t data, int32_t step) {
    StepRun& run = *reinterpret_cast<StepRun*>(data);
    run.Note("call " + std::to_string(step));
    if (step < 0)
        return;
    run.dlg->BeginStep(QStringLiteral("item %1").arg(step));
    const bool released = run.dlg->RunStepOnUiThread(
        step,
        [&run, step] {
            if (std::this_thread::get_id() != run.uiThread)
                run.workOffUiThread = true;
            if (step == run.slowStep)
                run.WaitFor("gave up " + std::to_string(step));
            run.Note("work " + std::to_string(step));
            if (step == run.cancelAt)
                run.dlg->OnCancel();
        },
        step == run.slowStep ? run.slowWaitMs : 10000);
    run.Note((released ? "released " : "gave up ") + std::to_string(step));
    run.dlg->EndStep();
}

std::vector<std::string> Events(StepRun& run) {
    const std::lock_guard guard(run.lock);
    return run.events;
}

// Runs the dialog as exec() would, with the user-interface thread delivering what the worker
// queued until the dialog ends; Qt's own event loop stays out, so only our threads run.
int Exec(StepRun& run, int steps) {
    int result = -1;
    {
        CDlgProgress dlg;
        run.dlg = &dlg;
        dlg.m_callback = Step;
        dlg.m_nSteps = steps;
        dlg.m_nTotalShown = steps;
        dlg.m_userData = reinterpret_cast<std::intptr_t>(&run);
        bool ended = false;
        QObject::connect(&dlg, &QDialog::finished, [&](int code) {
            ended = true;
            result = code;
        });
        dlg.OnInitDialog();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended && std::chrono::steady_clock::now() < until) {
            dlg.DeliverPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } // the destructor waits for the worker
    return result;
}

} // namespace

TEST(CDlgProgress, RunsEveryStepOnceAndEndsWithoutAStopCall) {
    App();
    StepRun run;
    EXPECT_EQ(Exec(run, 3), 0);
    const std::vector<std::string> expected = {"call 0",     "work 0", "released 0", "call 1",    "work 1",
                                               "released 1", "call 2", "work 2",     "released 2"};
    EXPECT_EQ(Events(run), expected);
    EXPECT_FALSE(run.workOffUiThread);
}

TEST(CDlgProgress, CancelDuringAStepStartsNoLaterStepAndStopsOnce) {
    App();
    for (int k = 0; k < 4; ++k) {
        StepRun run;
        run.cancelAt = k;
        EXPECT_EQ(Exec(run, 4), IDCANCEL) << k;
        std::vector<std::string> expected;
        for (int i = 0; i < k; ++i)
            expected.insert(expected.end(), {"call " + std::to_string(i), "work " + std::to_string(i),
                                             "released " + std::to_string(i)});
        expected.insert(expected.end(), {"call " + std::to_string(k), "work " + std::to_string(k),
                                         "gave up " + std::to_string(k)});
        if (k < 3)
            expected.push_back("call -1");
        EXPECT_EQ(Events(run), expected) << k;
    }
}

TEST(CDlgProgress, ALateAnswerNeverReleasesTheNextStep) {
    App();
    StepRun run;
    run.slowStep = 0;
    run.slowWaitMs = 100;
    // Step 0 times out; its late answer must not release step 1, whose own work comes after it.
    EXPECT_EQ(Exec(run, 2), 0);
    const std::vector<std::string> events = Events(run);
    const auto at = [&](const std::string& e) {
        return std::find(events.begin(), events.end(), e) - events.begin();
    };
    EXPECT_LT(at("gave up 0"), at("work 0"));
    EXPECT_LT(at("work 1"), at("released 1"));
    EXPECT_EQ(std::count(events.begin(), events.end(), std::string("call -1")), 0);
}

TEST(CDlgProgress, ShowsTheCountOnTheUiThread) {
    App();
    StepRun run;
    CDlgProgress dlg;
    run.dlg = &dlg;
    dlg.m_nTotalShown = 4;
    dlg.m_nProcessed = 1;
    std::thread worker([&] { dlg.BeginStep(QStringLiteral("picture.jpg")); });
    worker.join();
    dlg.DeliverPosted();
    EXPECT_EQ(dlg.ProgressBar()->value(), 25);
    EXPECT_EQ(dlg.StatusLine(false)->text(), QStringLiteral("picture.jpg"));
    EXPECT_EQ(dlg.StatusLine(true)->text(), QStringLiteral("1 (from 4)"));
}

TEST(CProgressThread, NoStepsMeanNoCall) {
    static std::atomic<int> calls{0};
    calls = 0;
    CProgressThread thread;
    thread.m_callback = [](std::intptr_t, int32_t) { ++calls; };
    thread.m_nSteps = 0;
    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_EQ(calls.load(), 0);
    thread.m_nSteps = 3;
    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_EQ(calls.load(), 3);
}
