// The thumbnail thread against producers that append items on their own threads: every run ends,
// with exactly one entry per item in item order, whatever the timing.

#include "OrganizerTestFiles.h"

#include "organizer/CThumbnailThread.h"
#include "organizer/ThumbnailModel.h"
#include "organizer/WorkerReaper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Fails the whole test program when a step has not ended ten seconds after it began: a hang is the
// fault these tests look for, and nothing after it could run safely.
class Watchdog {
public:
    // The watchdog thread wakes at least every 100 ms and compares now with the start of the last
    // Step. On overrun it records a failure and calls std::_Exit, which ends the process without
    // running destructors or joining hung threads.
    Watchdog()
        : m_thread([this] {
              std::unique_lock lock(m_lock);
              while (!m_done) {
                  if (std::chrono::steady_clock::now() - m_stepStart > 10s) {
                      ADD_FAILURE() << "no end after 10 s";
                      std::_Exit(1);
                  }
                  m_changed.wait_for(lock, 100ms);
              }
          }) {}
    // Sets m_done under the lock, then notifies, so the wait ends at once rather than after up to
    // 100 ms. The thread can then be joined.
    ~Watchdog() {
        {
            std::lock_guard lock(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // A new step begins now.
    void Step() {
        std::lock_guard lock(m_lock);
        m_stepStart = std::chrono::steady_clock::now();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;
    // Set at construction, so the first step counts from the watchdog's creation.
    std::chrono::steady_clock::time_point m_stepStart = std::chrono::steady_clock::now();
    // Declared last: members are initialised in declaration order, so the lock, condition and
    // times exist before the thread's body runs.
    std::thread m_thread;
};

// Times the whole body as a single step.
void WithinTenSeconds(const std::function<void()>& body) {
    Watchdog watchdog;
    body();
}

// Records thumbnail notices in the order they arrive. The lock is needed because the thumbnail
// thread calls in while the test thread reads.
struct RecordingHost : ThumbnailModelHost {
    std::mutex lock;
    std::vector<int> ready;
    int finished = 0;
    std::chrono::milliseconds finishDelay{0};

    void ThumbReady(int index) override {
        std::lock_guard guard(lock);
        ready.push_back(index);
    }
    void RunFinished() override {
        // Sleeps before taking the lock, so a slow end notice never blocks Ready.
        std::this_thread::sleep_for(finishDelay);
        std::lock_guard guard(lock);
        ++finished;
    }
    // Answers false to every request.
    bool AddToIndexIfAllowed(const std::string&, int, int, int, CQuillNote*, const platform::Image*,
                             uint64_t) override {
        return false;
    }
    std::vector<int> Ready() {
        std::lock_guard guard(lock);
        return ready;
    }
};

std::string Picture() {
    // A function-local static, so the picture is written once, on first call, and shared by every
    // item and test.
    static const std::string path = orgtest::WriteJpeg(pvtest::MakeScratchDir("pictures") + "/p.jpg");
    return path;
}

OrganizerItem Item(int i) {
    OrganizerItem item;
    // every third item is missing and gets the failure picture
    item.path = i % 3 == 2 ? "/nonexistent/" + std::to_string(i) + ".jpg" : Picture();
    item.displayName = "p.jpg";
    return item;
}

} // namespace

TEST(ThumbnailThreads, ProducerWithRandomPausesAlwaysEndsWithOneEntryPerItem) {
    // The fixed seed makes every run's item count and pauses repeatable, so a failing run number
    // can be replayed.
    std::mt19937 random(20261214);
    Watchdog watchdog;
    for (int run = 0; run < 1000; ++run) {
        watchdog.Step();
        RecordingHost host;
        std::vector<OrganizerItem> items;
        // Each run has between 0 and 5 items.
        const int count = int(random() % 6);
        const unsigned seed = unsigned(random());
        {
            ThumbnailModel model(&host);
            model.SetItems(&items);
            const uint64_t generation = model.Generation();
            // The listing is marked as running under this generation, so the thread waits for more
            // items instead of ending early.
            model.SetListingInProgress(true, generation);
            // appends wake the user-interface side, which hands items to the grid as they arrive
            std::mutex appendLock;
            std::condition_variable appended;
            int available = 0;
            std::thread producer([&, seed] {
                std::mt19937 pauses(seed);
                for (int i = 0; i < count; ++i) {
                    std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 300));
                    // Appends from the producer thread. The empty callback takes no action on
                    // append.
                    model.AppendItem(Item(i), generation, [] {});
                    {
                        std::lock_guard guard(appendLock);
                        ++available;
                    }
                    appended.notify_one();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 300));
                // Ends the listing after a random pause, so the thread sees the end at varying
                // points.
                model.SetListingInProgress(false, generation);
            });
            // The test thread hands item n to the grid only once at least n+1 items have been
            // appended.
            for (int shown = 0; shown < count; ++shown) {
                std::unique_lock guard(appendLock);
                appended.wait(guard, [&] { return available > shown; });
                guard.unlock();
                model.AddItem(shown);
            }
            producer.join();
            // Polls until the thread has stopped and every item is counted. With no items, this
            // ends as soon as the thread is not running.
            while (model.IsThreadRunning() || model.FinishedCount() < count)
                std::this_thread::sleep_for(1ms);
            // Exactly count: an item counted twice would exceed it.
            EXPECT_EQ(model.FinishedCount(), count);
        }
        // The model is destroyed at the end of the block above, before the host's record is
        // checked against 0..count-1 in order.
        std::vector<int> expected(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            expected[size_t(i)] = i;
        ASSERT_EQ(host.Ready(), expected) << "run " << run;
    }
}

TEST(ThumbnailThreads, StopWhileWaitingEndsAtTheNextWake) {
    RecordingHost host;
    std::vector<OrganizerItem> items;
    WithinTenSeconds([&] {
        ThumbnailModel model(&host);
        model.SetItems(&items);
        const uint64_t generation = model.Generation();
        model.SetListingInProgress(true, generation);
        model.AppendItem(Item(0), generation, [] {});
        CThumbnailThread thread(&model);
        ASSERT_TRUE(thread.Start());
        // Waits until item 0 has been reported.
        while (host.Ready().empty())
            std::this_thread::sleep_for(1ms);
        // the listing still runs, so the thread now sleeps for item 1
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(thread.IsRunning());
        thread.RequestStopAndWake();
        thread.Join();
        // A stopped run makes no end notice.
        EXPECT_EQ(host.finished, 0);
    });
}

TEST(ThumbnailThreads, StopBeforeTheRunBeginsEndsAtOnce) {
    RecordingHost host;
    std::vector<OrganizerItem> items{Item(0)};
    WithinTenSeconds([&] {
        ThumbnailModel model(&host);
        model.SetItems(&items);
        CThumbnailThread thread(&model);
        // A stop requested before Start makes the thread exit without beginning a run.
        thread.RequestStopAndWake();
        ASSERT_TRUE(thread.Start());
        thread.Join();
        EXPECT_FALSE(thread.Begun());
        EXPECT_EQ(model.FinishedCount(), 0);
    });
}

TEST(ThumbnailThreads, ClearDuringTheRunsEndNeverDeadlocks) {
    RecordingHost host;
    // The slow end notice gives Reset a window to run while the notice is still under way.
    host.finishDelay = 5ms;
    std::vector<OrganizerItem> items;
    WithinTenSeconds([&] {
        ThumbnailModel model(&host);
        model.SetItems(&items);
        for (int round = 0; round < 50; ++round) {
            // ClearItems returns the new generation; appends must carry it to be accepted.
            const uint64_t generation = model.ClearItems();
            model.AppendItem(Item(0), generation, [] {});
            model.AddItem(0);
            // the run ends at once (no listing) and its end notice is slow; reset meanwhile
            std::this_thread::sleep_for(std::chrono::microseconds(round * 100));
            model.Reset();
        }
        // Joins any threads left with the reaper, within the same ten seconds.
        WorkerReaper::Instance().JoinAll();
    });
}

TEST(ThumbnailThreads, AReportOfAnOldListingNeverReachesTheNewList) {
    RecordingHost host;
    std::vector<OrganizerItem> items;
    WithinTenSeconds([&] {
        ThumbnailModel model(&host);
        model.SetItems(&items);
        // The generation taken before ClearItems is stale once the list is cleared.
        const uint64_t old = model.Generation();
        const uint64_t current = model.ClearItems();
        EXPECT_FALSE(model.AppendItem(Item(0), old, [] {}));
        EXPECT_TRUE(model.AppendItem(Item(1), current, [] {}));
        model.SetListingInProgress(true, old); // ignored: not this list's listing
        EXPECT_FALSE(model.IsListingInProgress());
        // Only item 1, appended under the current generation, is in the list.
        EXPECT_EQ(model.ItemCount(), 1);
    });
}
