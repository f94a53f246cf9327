/*
 * Drives STDThread through small workers whose Run blocks, spins, throws or calls the owner
 * operations on its own thread. A worker opens its entered gate once Run has begun, so the test
 * knows the thread is inside Run before acting. Stop only raises a request that Run must poll
 * through IsStopRequested, while Join and a successful Wait block until Run returns. Each worker
 * calls Kill in its own destructor.
 */
#include "annotation/STDThread.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A door the test opens when it is ready; the worker waits at it.
class Gate {
public:
    // The flag is set under the lock, so a waiter cannot test it and then miss the notify. It
    // never closes again, so a Pass after Open returns at once.
    void Open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_lock);
        // The predicate covers spurious wakeups and a Pass that starts after Open has already run.
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Waits at the gate (ignoring stop requests), then returns 7.
class GatedWorker : public STDThread {
public:
    // Kill runs here while entered and gate still exist; the base destructor runs only after these
    // members are destroyed.
    ~GatedWorker() override { Kill(); }
    // Ignoring stop requests lets the tests show that Stop and a timed-out Wait only ask, and do
    // not end the thread.
    int Run() override {
        entered.Open();
        gate.Pass();
        return 7;
    }
    Gate entered;
    Gate gate;
};

// Works in small steps until asked to stop; counts the stop requests it saw through Stop.
class SteppingWorker : public STDThread {
public:
    ~SteppingWorker() override { Kill(); }
    // The flag shows that a timed-out Wait reaches this override through virtual dispatch, not
    // only the base Stop.
    int Stop() override {
        ownStop.store(true);
        return STDThread::Stop();
    }
    int Run() override {
        entered.Open();
        while (!IsStopRequested())
            std::this_thread::yield();
        finished.store(true);
        return 3;
    }
    Gate entered;
    std::atomic<bool> ownStop{false};
    std::atomic<bool> finished{false};
};

class ThrowingWorker : public STDThread {
public:
    ~ThrowingWorker() override { Kill(); }
    // runs counts each start, so the test can see that a second Start really ran Run again.
    int Run() override {
        ++runs;
        throw std::runtime_error("broken step");
    }
    std::atomic<int> runs{0};
};

// Calls the owner operations on itself, which must neither block nor join.
class SelfJoiningWorker : public STDThread {
public:
    ~SelfJoiningWorker() override { Kill(); }
    int Run() override {
        // Both flags start true, so false shows that Join and Wait returned false on the worker's
        // own thread instead of blocking on it. Kill must also return for Run to end.
        joinedItself.store(Join());
        waitedOnItself.store(Wait(100000));
        Kill();
        return 1;
    }
    std::atomic<bool> joinedItself{true};
    std::atomic<bool> waitedOnItself{true};
};

// Reports its end through a flag that outlives it.
class LoopingWorker : public STDThread {
public:
    // The flag lives in the test, so it can still be read after the worker is destroyed.
    explicit LoopingWorker(std::atomic<bool>& finished) : m_finished(finished) {}
    ~LoopingWorker() override { Kill(); }
    int Run() override {
        while (!IsStopRequested())
            std::this_thread::yield();
        m_finished.store(true);
        return 0;
    }

private:
    std::atomic<bool>& m_finished;
};

} // namespace

TEST(STDThread, NeverStartedWorker) {
    GatedWorker worker;
    EXPECT_FALSE(worker.IsRunning());
    // With no thread ever started, Wait and Join succeed at once, Stop returns 0 and ExitCode
    // stays 0.
    EXPECT_TRUE(worker.Wait(0));
    EXPECT_TRUE(worker.Join());
    EXPECT_EQ(worker.Stop(), 0);
    worker.Kill();
    EXPECT_EQ(worker.ExitCode(), 0);
}

TEST(STDThread, StopOnlyAsksAndJoinWaitsForTheEnd) {
    GatedWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.entered.Pass();
    // A second Start while the first run is alive is refused.
    EXPECT_FALSE(worker.Start());
    EXPECT_EQ(worker.Stop(), 0); // the worker is still held at its gate: Stop must not wait for it
    EXPECT_TRUE(worker.IsStopRequested());
    EXPECT_TRUE(worker.IsRunning());
    worker.gate.Open();
    EXPECT_TRUE(worker.Join());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.ExitCode(), 7);
}

TEST(STDThread, TimedOutWaitAsksToStopAndLeavesTheWorkerJoinable) {
    GatedWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.entered.Pass();
    // The worker is held at its gate, so this wait times out. It returns false, has requested a
    // stop, and leaves the thread running for a later Wait.
    EXPECT_FALSE(worker.Wait(20));
    EXPECT_TRUE(worker.IsStopRequested());
    EXPECT_TRUE(worker.IsRunning());
    worker.gate.Open();
    EXPECT_TRUE(worker.Wait(600000));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.ExitCode(), 7);
}

TEST(STDThread, TimedOutWaitCallsTheOverriddenStop) {
    SteppingWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.entered.Pass();
    // Wait(0) times out at once while the worker spins. The stop it requests goes through the
    // overridden Stop, and that request ends the loop.
    worker.Wait(0);
    EXPECT_TRUE(worker.ownStop.load());
    EXPECT_TRUE(worker.Join());
    EXPECT_TRUE(worker.finished.load());
    EXPECT_EQ(worker.ExitCode(), 3);
}

TEST(STDThread, IsRunningTurnsFalseByItself) {
    GatedWorker worker;
    ASSERT_TRUE(worker.Start());
    worker.gate.Open();
    // No Join or Wait is called: IsRunning turns false once Run has returned, and ExitCode then
    // reads 7.
    while (worker.IsRunning())
        std::this_thread::yield();
    EXPECT_EQ(worker.ExitCode(), 7);
}

TEST(STDThread, ThrowingRunLeavesTheObjectIdleAndRestartable) {
    ThrowingWorker worker;
    for (int round = 1; round <= 2; ++round) {
        // An exception out of Run does not reach the caller: Join succeeds, ExitCode reads 0, and
        // the same object starts again.
        ASSERT_TRUE(worker.Start()) << round;
        EXPECT_TRUE(worker.Join());
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(worker.ExitCode(), 0);
        EXPECT_EQ(worker.runs.load(), round);
    }
}

TEST(STDThread, StartAfterAStopClearsTheRequest) {
    SteppingWorker worker;
    ASSERT_TRUE(worker.Start());
    // Kill ends the first run and leaves the stop request set, as IsStopRequested shows.
    worker.Kill();
    EXPECT_TRUE(worker.IsStopRequested());
    // Reset so that finished reports only on the second run.
    worker.finished.store(false);
    ASSERT_TRUE(worker.Start());
    EXPECT_FALSE(worker.Wait(0)); // asks to stop again; the new run sees only that request
    EXPECT_TRUE(worker.Join());
    EXPECT_TRUE(worker.finished.load());
}

TEST(STDThread, WorkerNeverJoinsItself) {
    SelfJoiningWorker worker;
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Join());
    EXPECT_FALSE(worker.joinedItself.load());
    EXPECT_FALSE(worker.waitedOnItself.load());
}

TEST(STDThread, DestroyingARunningWorkerStopsAndJoinsIt) {
    std::atomic<bool> finished{false};
    auto worker = std::make_unique<LoopingWorker>(finished);
    ASSERT_TRUE(worker->Start());
    // Destroying the object runs LoopingWorker's destructor, whose Kill stops Run and waits for
    // it, so the flag is already set here.
    worker.reset();
    EXPECT_TRUE(finished.load());
}
