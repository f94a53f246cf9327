/*
 * A process-wide reaper: Add queues stopped workers and lazily starts one thread that joins and
 * frees them in order; m_pending counts workers not yet freed, so JoinAll can wait for zero.
 */
#include "organizer/WorkerReaper.h"

WorkerReaper& WorkerReaper::Instance() {
    static WorkerReaper reaper;
    return reaper;
}

WorkerReaper::~WorkerReaper() {
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // whatever was still queued is joined here, as the program ends
    m_queue.clear();
}

void WorkerReaper::Add(std::unique_ptr<STDThread> worker) {
    if (!worker)
        return;
    std::lock_guard lock(m_lock);
    m_queue.push_back(std::move(worker));
    ++m_pending;
    if (!m_thread.joinable())
        m_thread = std::thread(&WorkerReaper::Loop, this);
    m_changed.notify_all();
}

void WorkerReaper::JoinAll() {
    std::unique_lock lock(m_lock);
    // Also returns once the reaper is quitting.
    m_changed.wait(lock, [this] { return m_pending == 0 || m_quit; });
}

void WorkerReaper::Loop() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_quit; });
        if (m_queue.empty())
            return;
        std::unique_ptr<STDThread> worker = std::move(m_queue.front());
        m_queue.pop_front();
        // Unlocked during Join, so a slow worker does not block Add or JoinAll.
        lock.unlock();
        worker->Join();
        worker.reset();
        lock.lock();
        // Decremented only after the worker is freed.
        --m_pending;
        m_changed.notify_all();
    }
}
