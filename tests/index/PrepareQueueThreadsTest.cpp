#include "index/PrepareQueue.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// The paths need not exist: a missing file is prepared quickly, as a picture that does not decode.
std::vector<std::string> Paths(size_t count) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i)
        paths.push_back("/nonexistent/p" + std::to_string(i) + ".jpg");
    return paths;
}

// Takes every wanted entry in order on another thread; the test waits for it with a bound so that
// a queue that never hands an entry over fails instead of hanging.
std::vector<size_t> TakeAll(PrepareQueue& queue, const std::vector<bool>& wanted, bool* ended) {
    auto taken = std::async(std::launch::async, [&] {
        std::vector<size_t> got;
        for (size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i] && queue.Take(i))
                got.push_back(i);
        return got;
    });
    *ended = taken.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!*ended) {
        queue.Stop();
        taken.wait();
    }
    return taken.get();
}

} // namespace

// However the wanted entries lie among the others, every one of them is handed over in order: the
// entries never prepared must not hold the read-ahead window.
TEST(PrepareQueueThreads, EveryWantedEntryArrivesWhateverLiesBetween) {
    struct Case {
        const char* name;
        size_t count;
        std::vector<size_t> wanted;
    };
    const Case cases[] = {
        {"one new after thousands indexed", 2001, {2000}},
        {"first and last", 500, {0, 499}},
        {"a few far apart", 3000, {5, 700, 701, 1900, 2999}},
        {"all of them", 100, {}},
        {"none", 100, {size_t(-1)}},
    };
    for (const Case& c : cases) {
        std::vector<bool> wanted(c.count, c.wanted.empty());
        std::vector<size_t> expected;
        for (size_t i : c.wanted)
            if (i < c.count)
                wanted[i] = true;
        for (size_t i = 0; i < c.count; ++i)
            if (wanted[i])
                expected.push_back(i);
        for (int threads : {1, 8}) {
            PrepareQueue queue(Paths(c.count), wanted, threads);
            bool ended = false;
            EXPECT_EQ(TakeAll(queue, wanted, &ended), expected) << c.name << ", threads " << threads;
            EXPECT_TRUE(ended) << c.name << ", threads " << threads;
        }
    }
}

// A consumer may pass wanted entries by (its run met them otherwise); an entry not wanted or passed
// by gives nothing at once instead of waiting for ever.
TEST(PrepareQueueThreads, PassedOrUnwantedEntriesGiveNothingAtOnce) {
    std::vector<bool> wanted(200, false);
    for (size_t i : {3, 10, 150, 151, 199})
        wanted[i] = true;
    PrepareQueue queue(Paths(200), wanted, 2);
    EXPECT_FALSE(queue.Take(4));
    EXPECT_FALSE(queue.WaitReady(4, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    EXPECT_FALSE(queue.Take(5000));
    EXPECT_TRUE(queue.Take(151)); // 3, 10 and 150 are passed by
    EXPECT_FALSE(queue.Take(10));
    EXPECT_FALSE(queue.Take(151));
    EXPECT_TRUE(queue.WaitReady(199, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    EXPECT_TRUE(queue.Take(199));
}

// A consumer waiting for an entry is released by a stop asked from another thread, either on the
// queue or through the run's own stop flag.
TEST(PrepareQueueThreads, WaitingConsumerIsReleasedByAStop) {
    for (bool throughFlag : {false, true}) {
        std::atomic<bool> stop{false}, release{false};
        const std::vector<bool> wanted(64, true);
        // The pool is held at its start: the entries are not ready until the end of the test.
        PrepareQueue queue(
            Paths(64), wanted, 1,
            [&] {
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            [&] { return stop.load(); });
        auto taken = std::async(std::launch::async, [&] { return queue.Take(0).has_value(); });
        EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        if (throughFlag)
            stop = true;
        else
            queue.Stop();
        const bool ended = taken.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        release = true;
        ASSERT_TRUE(ended) << throughFlag;
        EXPECT_FALSE(taken.get());
        EXPECT_FALSE(queue.Take(1)) << "a stopped queue hands nothing over";
    }
}
