#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Up to a fixed number of threads that run queued jobs; a thread is started only when a job finds
// none idle, so a short run costs no more threads than it uses. The destructor drops the jobs not
// yet begun and waits for the running ones, so nothing a job uses may go before the pool.
class DecodePool {
public:
    // The process's pool, one thread per core at most.
    static DecodePool& Shared();

    explicit DecodePool(int maxThreads);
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
    int m_idle = 0;
    size_t m_maxThreads;
    std::vector<std::thread> m_threads;
};
