#include "organizer/DecodePool.h"

DecodePool::DecodePool(int threads) {
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i)
        m_threads.emplace_back(&DecodePool::Loop, this);
}

DecodePool::~DecodePool() {
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void DecodePool::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_one();
}

void DecodePool::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
