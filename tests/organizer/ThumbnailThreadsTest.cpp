// The thumbnail thread against producers that append items on their own threads: every run ends,
// with exactly one entry per item in item order, whatever the timing.

#include "OrganizerTestFiles.h"

#include "organizer/CThumbnailThread.h"
#include "organizer/ThumbnailModel.h"
#include "organizer/WorkerReaper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs body and fails the whole test program when it has not ended after ten seconds: a hang is
// the fault these tests look for, and nothing after it could run safely.
void WithinTenSeconds(const std::function<void()>& body) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "no end after 10 s";
        std::_Exit(1);
    }
    done.get();
}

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
        std::this_thread::sleep_for(finishDelay);
        std::lock_guard guard(lock);
        ++finished;
    }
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
    std::mt19937 random(20261214);
    for (int run = 0; run < 1000; ++run) {
        RecordingHost host;
        std::vector<OrganizerItem> items;
        const int count = int(random() % 6);
        const unsigned seed = unsigned(random());
        WithinTenSeconds([&] {
            ThumbnailModel model(&host);
            model.SetItems(&items);
            const uint64_t generation = model.Generation();
            model.SetListingInProgress(true, generation);
            std::thread producer([&, seed] {
                std::mt19937 pauses(seed);
                for (int i = 0; i < count; ++i) {
                    std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 300));
                    model.AppendItem(Item(i), generation, [] {});
                }
                std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 300));
                model.SetListingInProgress(false, generation);
            });
            // the user-interface side hands items to the grid as they arrive
            int shown = 0;
            while (shown < count) {
                if (shown < model.ItemCount())
                    model.AddItem(shown++);
                else
                    std::this_thread::yield();
            }
            producer.join();
            while (model.IsThreadRunning() || model.FinishedCount() < count)
                std::this_thread::sleep_for(100us);
            EXPECT_EQ(model.FinishedCount(), count);
        });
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
        while (host.Ready().empty())
            std::this_thread::sleep_for(1ms);
        // the listing still runs, so the thread now sleeps for item 1
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(thread.IsRunning());
        thread.RequestStopAndWake();
        thread.Join();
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
        thread.RequestStopAndWake();
        ASSERT_TRUE(thread.Start());
        thread.Join();
        EXPECT_FALSE(thread.Begun());
        EXPECT_EQ(model.FinishedCount(), 0);
    });
}

TEST(ThumbnailThreads, ClearDuringTheRunsEndNeverDeadlocks) {
    RecordingHost host;
    host.finishDelay = 5ms;
    std::vector<OrganizerItem> items;
    WithinTenSeconds([&] {
        ThumbnailModel model(&host);
        model.SetItems(&items);
        for (int round = 0; round < 50; ++round) {
            const uint64_t generation = model.ClearItems();
            model.AppendItem(Item(0), generation, [] {});
            model.AddItem(0);
            // the run ends at once (no listing) and its end notice is slow; reset meanwhile
            std::this_thread::sleep_for(std::chrono::microseconds(round * 100));
            model.Reset();
        }
        WorkerReaper::Instance().JoinAll();
    });
}

TEST(ThumbnailThreads, AReportOfAnOldListingNeverReachesTheNewList) {
    RecordingHost host;
    std::vector<OrganizerItem> items;
    WithinTenSeconds([&] {
        ThumbnailModel model(&host);
        model.SetItems(&items);
        const uint64_t old = model.Generation();
        const uint64_t current = model.ClearItems();
        EXPECT_FALSE(model.AppendItem(Item(0), old, [] {}));
        EXPECT_TRUE(model.AppendItem(Item(1), current, [] {}));
        model.SetListingInProgress(true, old); // ignored: not this list's listing
        EXPECT_FALSE(model.IsListingInProgress());
        EXPECT_EQ(model.ItemCount(), 1);
    });
}
