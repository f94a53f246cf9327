#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of threads that run queued jobs. The destructor drops the jobs not yet begun and
// waits for the running ones, so nothing a job uses may go before the pool.
class DecodePool {
public:
    explicit DecodePool(int threads);
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    void Submit(std::function<void()> job);

private:
    void Loop();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};
