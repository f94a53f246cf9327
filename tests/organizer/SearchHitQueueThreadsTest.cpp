// The index search's hit queue between a worker that adds hits and a taker on another thread that
// takes them when asked, as the user-interface thread does on a post: every hit arrives once, in
// order, with one post per batch; a run opened meanwhile gets nothing of the one before.

#include "organizer/SearchHitQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

OrganizerItem Hit(uint64_t run, int n) {
    OrganizerItem item;
    item.imageId = n;
    item.path = "/run" + std::to_string(run) + "/" + std::to_string(n) + ".jpg";
    return item;
}

// The posts the worker asks for, counted as a posted event queue would hold them.
struct Posts {
    std::mutex lock;
    std::condition_variable changed;
    int pending = 0;
    int total = 0;
    bool workerDone = false;

    void Post() {
        std::lock_guard guard(lock);
        ++pending;
        ++total;
        changed.notify_all();
    }
    void Done() {
        std::lock_guard guard(lock);
        workerDone = true;
        changed.notify_all();
    }
    // Waits for a post or the worker's end; false when the worker ended and nothing is posted.
    bool Wait() {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return pending > 0 || workerDone; });
        if (pending == 0)
            return false;
        --pending;
        return true;
    }
};

TEST(SearchHitQueueThreads, EveryHitArrivesOnceInOrderWithOnePostPerBatch) {
    constexpr int kHits = 20000;
    SearchHitQueue queue;
    queue.Open(7);
    Posts posts;
    std::thread worker([&] {
        for (int n = 0; n < kHits; ++n) {
            if (queue.Add(7, Hit(7, n)))
                posts.Post();
        }
        posts.Done();
    });
    std::vector<OrganizerItem> arrived;
    int batches = 0;
    while (posts.Wait()) {
        std::vector<OrganizerItem> batch = queue.Take(7);
        if (!batch.empty())
            ++batches;
        for (OrganizerItem& item : batch)
            arrived.push_back(std::move(item));
    }
    worker.join();
    // what came after the last post was taken is taken at the search's end
    for (OrganizerItem& item : queue.Take(7))
        arrived.push_back(std::move(item));
    ASSERT_EQ(int(arrived.size()), kHits);
    for (int n = 0; n < kHits; ++n)
        ASSERT_EQ(arrived[size_t(n)].imageId, n);
    // a post is asked only when the queue was empty since the last take
    EXPECT_LE(posts.total, batches + 1);
    EXPECT_GE(posts.total, 1);
}

TEST(SearchHitQueueThreads, ARunOpenedMeanwhileGetsNothingOfTheOneBefore) {
    SearchHitQueue queue;
    queue.Open(1);
    std::atomic<bool> stop{false};
    std::atomic<int> added{0};
    std::thread oldWorker([&] {
        for (int n = 0; !stop; ++n) {
            queue.Add(1, Hit(1, n));
            ++added;
        }
    });
    while (added < 1000)
        std::this_thread::yield();
    queue.Open(2);
    EXPECT_TRUE(queue.Add(2, Hit(2, 0)));
    for (int round = 0; round < 200; ++round) {
        queue.Add(2, Hit(2, round + 1));
        for (const OrganizerItem& item : queue.Take(2))
            ASSERT_EQ(item.path.rfind("/run2/", 0), 0u) << item.path;
        EXPECT_TRUE(queue.Take(1).empty());
    }
    queue.Close();
    EXPECT_TRUE(queue.Take(2).empty());
    EXPECT_FALSE(queue.Add(2, Hit(2, 999)));
    stop = true;
    oldWorker.join();
}

} // namespace
