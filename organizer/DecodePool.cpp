#include "organizer/DecodePool.h"

#include "platform/CpuSet.h"

DecodePool& DecodePool::Shared() {
    static DecodePool pool(int(platform::UsableCores()));
    return pool;
}

DecodePool::DecodePool(int maxThreads) : m_maxThreads(size_t(maxThreads < 1 ? 1 : maxThreads)) {}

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
    std::lock_guard lock(m_lock);
    m_jobs.push_back(std::move(job));
    if (m_idle < int(m_jobs.size()) && m_threads.size() < m_maxThreads)
        m_threads.emplace_back(&DecodePool::Loop, this);
    m_changed.notify_one();
}

void DecodePool::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            ++m_idle;
            m_changed.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            --m_idle;
            if (m_quit)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
