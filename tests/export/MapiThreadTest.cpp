#include "export/core/CMapiThread.h"
#include "platform/CMapiSession.h"
#include "support/MailStandIn.h"
#include "support/TestIsolation.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class MapiThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = pvtest::MakeScratchDir("mail");
        m_record = m_dir + "/record";
        m_oldPath = std::getenv("PATH");
        ::setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", m_oldPath.c_str(), 1); }

    void StandIn(int exitCode, const pvtest::MailGate* gate = nullptr) {
        pvtest::WriteMailStandIn(m_dir + "/xdg-email", m_record, exitCode, gate);
    }

    std::string m_dir, m_record, m_oldPath;
};

} // namespace

TEST_F(MapiThreadTest, DoneCallbackRunsOnceOnTheWorkerWithTheResult) {
    // The program's exit code 4 becomes the session's last result and the Failed outcome.
    StandIn(4);
    CMailMessage message;
    message.m_subject = "Annotated image";
    CMapiSession session;
    session.SetMessage(&message);
    std::atomic<int> calls{0};
    std::atomic<bool> onWorker{false};
    std::atomic<std::uint32_t> result{0};
    CMapiThread thread;
    thread.SetSession(&session);
    thread.SetDoneCallback([&](CMapiSession& done) {
        ++calls;
        onWorker = thread.IsWorkerThread() && &done == &session;
        result = done.GetLastResult();
    });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Join());
    // A run with a session ends with exit code 1, and a run without one ends with 0.
    EXPECT_EQ(thread.ExitCode(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(result, 4u);
    EXPECT_EQ(session.GetOutcome(), CMapiSession::Outcome::Failed);
    EXPECT_EQ(pvtest::ReadMailRecord(m_record).at(2), "Annotated image");
}

TEST_F(MapiThreadTest, WithoutSessionNothingRuns) {
    StandIn(0);
    CMapiThread thread;
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(thread.ExitCode(), 0);
    EXPECT_FALSE(fs::exists(m_record));
}

// Quitting while the mail program still runs: the wait ends at once, the program is left alone
// and no result is reported. The program is held at a gate until the thread is gone.
TEST_F(MapiThreadTest, StopEndsTheWaitForASlowProgramAtOnce) {
    pvtest::MailGate gate(m_dir + "/gate");
    StandIn(0, &gate);
    CMailMessage message;
    CMapiSession session;
    session.SetMessage(&message);
    std::atomic<int> calls{0};
    auto thread = std::make_unique<CMapiThread>();
    thread->SetSession(&session);
    thread->SetDoneCallback([&](CMapiSession&) { ++calls; });
    ASSERT_TRUE(thread->Start());
    // The stand-in records its arguments before it waits.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!fs::exists(m_record) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(m_record));

    // Destroying the thread stops it. The gate is still unpassed, so the program is still held;
    // the callback never ran, and the outcome is Cancelled.
    thread.reset(); // stops and joins
    EXPECT_FALSE(gate.Passed());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(session.GetOutcome(), CMapiSession::Outcome::Cancelled);
}
