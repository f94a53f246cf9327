/*
 * Runs PrepareImage for the wanted entries of a list on a pool of threads while one consumer takes
 * the results in list order. All shared state sits under m_lock: workers claim places in m_order
 * through m_next, Take moves m_consumed on, and every change is announced on m_changed. A worker
 * claims only places less than m_window beyond m_consumed, so few finished pictures wait in
 * m_ready at a time.
 */
#include "index/PrepareQueue.h"

#include <algorithm>

namespace {

// With 3 threads the window is 12, so places up to m_consumed + 11 may be claimed.
constexpr size_t kReadyPerThread = 4;
// How often a waiting consumer asks whether the run was stopped.
constexpr std::chrono::milliseconds kStopPoll{50};

} // namespace

PrepareQueue::PrepareQueue(std::vector<std::string> paths, std::vector<bool> wanted, int threads,
                           std::function<void()> onThreadStart, std::function<bool()> stopping)
    : m_paths(std::move(paths)), m_wanted(std::move(wanted)),
      m_window(size_t(threads < 1 ? 1 : threads) * kReadyPerThread),
      m_onThreadStart(std::move(onThreadStart)), m_stopping(std::move(stopping)), m_ready(m_paths.size()) {
    // Ascending i keeps m_order sorted, which OrderOf's binary search needs; entries beyond the
    // shorter of the two vectors are never wanted.
    for (size_t i = 0; i < m_paths.size() && i < m_wanted.size(); ++i)
        if (m_wanted[i])
            m_order.push_back(i);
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

size_t PrepareQueue::OrderOf(size_t i) const {
    const auto found = std::lower_bound(m_order.begin(), m_order.end(), i);
    return found != m_order.end() && *found == i ? size_t(found - m_order.begin()) : m_order.size();
}

void PrepareQueue::Work() {
    if (m_onThreadStart)
        m_onThreadStart();
    std::unique_lock guard(m_lock);
    for (;;) {
        if (m_stopped || m_next >= m_order.size())
            return;
        // The window counts wanted entries only: those never prepared never move it on.
        if (m_next >= m_consumed + m_window) {
            m_changed.wait(guard);
            continue;
        }
        const size_t i = m_order[m_next++];
        // The lock is dropped while the picture is prepared, so other workers and the consumer are
        // not held up meanwhile.
        guard.unlock();
        PreparedImage prepared = PrepareImage(m_paths[i]);
        guard.lock();
        m_ready[i] = std::move(prepared);
        m_changed.notify_all();
    }
}

template <typename Ready>
bool PrepareQueue::WaitUntil(std::unique_lock<std::mutex>& guard,
                             std::chrono::steady_clock::time_point deadline, Ready ready) {
    for (;;) {
        // After a stop, ready() is asked once more, so an entry finished before the stop is still
        // reported.
        if (m_stopped || ready())
            return ready();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        if (m_stopping && m_stopping()) {
            // Setting m_stopped here also ends the workers, which see it at their next turn.
            m_stopped = true;
            m_changed.notify_all();
            return false;
        }
        m_changed.wait_until(guard, std::min(deadline, now + kStopPoll));
    }
}

bool PrepareQueue::WaitReady(size_t i, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock guard(m_lock);
    if (i >= m_ready.size() || OrderOf(i) >= m_order.size())
        return false;
    return WaitUntil(guard, deadline, [&] { return m_ready[i].has_value(); });
}

std::optional<PreparedImage> PrepareQueue::Take(size_t i) {
    std::unique_lock guard(m_lock);
    const size_t place = i < m_ready.size() ? OrderOf(i) : m_order.size();
    if (place >= m_order.size() || place < m_consumed)
        return std::nullopt;
    // Entries the consumer passed by are never waited for: the pool may go on beyond them.
    if (place > m_consumed) {
        // Dropping passed results frees their memory, and moving m_consumed on opens the window to
        // more workers.
        for (size_t p = m_consumed; p < place; ++p)
            m_ready[m_order[p]].reset();
        m_consumed = place;
        m_changed.notify_all();
    }
    // No deadline: only the entry becoming ready or a stop ends this wait.
    if (!WaitUntil(guard, std::chrono::steady_clock::time_point::max(),
                   [&] { return m_ready[i].has_value(); }))
        return std::nullopt;
    std::optional<PreparedImage> taken = std::move(m_ready[i]);
    // Moving out leaves the optional holding a moved-from picture; the reset drops it.
    m_ready[i].reset();
    m_consumed = place + 1;
    m_changed.notify_all();
    return taken;
}
