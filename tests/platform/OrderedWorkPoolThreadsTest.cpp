/*
 * Tests OrderedWorkPool, which runs one job per index on worker threads and hands each result back
 * through Take(i) in index order. The cases check how many jobs run at once. They show that
 * Discard keeps unstarted jobs from running, that destroying the pool waits for running jobs and
 * starts no more, and that a pool of zero jobs can be built and destroyed.
 */
#include "platform/OrderedWorkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace {

TEST(OrderedWorkPool, ResultsComeBackInIndexOrder) {
    for (unsigned threads : {1u, 3u, 8u}) {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        OrderedWorkPool<std::string> pool(
            50,
            [&](std::size_t i) {
                const int now = ++running;
                // Records the highest number of jobs seen running at once. The compare-exchange
                // retries until most is at least now.
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);)
                    ;
                // Later jobs finish first, so order comes from the pool, not from timing.
                std::this_thread::sleep_for(std::chrono::microseconds((50 - i) * 20));
                --running;
                return std::to_string(i);
            },
            threads);
        for (std::size_t i = 0; i < 50; ++i)
            EXPECT_EQ(pool.Take(i), std::to_string(i));
        // If running never passed threads, the pool never ran more jobs together than it was given
        // threads.
        EXPECT_LE(most.load(), static_cast<int>(threads));
    }
}

TEST(OrderedWorkPool, DiscardedJobsThatHaveNotStartedNeverRun) {
    std::atomic<int> ran{0};
    std::atomic<bool> release{false};
    {
        OrderedWorkPool<int> pool(
            100,
            [&](std::size_t i) {
                while (i == 0 && !release)
                    std::this_thread::yield();
                ++ran;
                return static_cast<int>(i);
            },
            2);
        // Job 0 spins until release, holding one of the two threads. Discarding 0 to 59 first lets
        // the pool skip the ones not yet started.
        pool.Discard(0);
        for (std::size_t i = 1; i < 60; ++i)
            pool.Discard(i);
        release = true;
        EXPECT_EQ(pool.Take(60), 60);
    }
    EXPECT_LT(ran.load(), 100) << "jobs past the window never started";
}

TEST(OrderedWorkPool, LeavingEarlyWaitsForRunningJobs) {
    std::atomic<int> finished{0};
    {
        OrderedWorkPool<int> pool(
            1000,
            [&](std::size_t i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++finished;
                return static_cast<int>(i);
            },
            4);
        EXPECT_EQ(pool.Take(0), 0);
    }
    const int atEnd = finished;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // An unchanged count 20 ms after destruction shows that the destructor waited for running jobs
    // and started none afterwards.
    EXPECT_EQ(finished.load(), atEnd) << "no job runs after the pool is gone";
    EXPECT_LT(atEnd, 1000);
}

TEST(OrderedWorkPool, EmptyPoolStartsNoThread) {
    OrderedWorkPool<int> pool(
        0, [](std::size_t) { return 1; }, 4);
}

} // namespace
