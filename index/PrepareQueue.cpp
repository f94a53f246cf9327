#include "index/PrepareQueue.h"

namespace {

constexpr size_t kReadyPerThread = 4;

} // namespace

PrepareQueue::PrepareQueue(std::vector<std::string> paths, std::vector<bool> wanted, int threads,
                           std::function<void()> onThreadStart)
    : m_paths(std::move(paths)), m_wanted(std::move(wanted)),
      m_window(size_t(threads < 1 ? 1 : threads) * kReadyPerThread),
      m_onThreadStart(std::move(onThreadStart)), m_ready(m_paths.size()) {
    const int count = threads < 1 ? 1 : threads;
    m_threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { Work(); });
}

PrepareQueue::~PrepareQueue() {
    Stop();
    for (std::thread& thread : m_threads)
        thread.join();
}

void PrepareQueue::Stop() {
    std::lock_guard guard(m_lock);
    m_stopped = true;
    m_changed.notify_all();
}

void PrepareQueue::Work() {
    if (m_onThreadStart)
        m_onThreadStart();
    std::unique_lock guard(m_lock);
    for (;;) {
        while (m_next < m_paths.size() && !m_wanted[m_next])
            ++m_next;
        if (m_stopped || m_next >= m_paths.size())
            return;
        if (m_next >= m_consumed + m_window) {
            m_changed.wait(guard);
            continue;
        }
        const size_t i = m_next++;
        guard.unlock();
        PreparedImage prepared = PrepareImage(m_paths[i]);
        guard.lock();
        m_ready[i] = std::move(prepared);
        m_changed.notify_all();
    }
}

bool PrepareQueue::WaitReady(size_t i, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(m_lock);
    if (i >= m_ready.size())
        return false;
    return m_changed.wait_until(guard, deadline, [&] { return m_stopped || m_ready[i].has_value(); }) &&
           m_ready[i].has_value();
}

std::optional<PreparedImage> PrepareQueue::Take(size_t i) {
    std::unique_lock guard(m_lock);
    if (i >= m_ready.size())
        return std::nullopt;
    m_changed.wait(guard, [&] { return m_stopped || m_ready[i].has_value(); });
    if (!m_ready[i])
        return std::nullopt;
    std::optional<PreparedImage> taken = std::move(m_ready[i]);
    m_ready[i].reset();
    m_consumed = i + 1;
    m_changed.notify_all();
    return taken;
}
