/*
 * Runs a subclass's Run on a std::thread: Start creates the thread on ThreadProc, which records
 * its own id, calls Run and then, under m_lock, stores the exit code, clears m_running and wakes
 * m_ended. m_lock guards the flags and the worker id, while m_joinLock serializes Start, Join and
 * the destructor around m_thread. Stop only sets a flag; Wait and Join do the waiting, and
 * IsWorkerThread keeps the worker from ever joining itself.
 */
#include "annotation/STDThread.h"

#include <chrono>
#include <system_error>

STDThread::STDThread() = default;

STDThread::~STDThread() {
    // The stop request comes first, so a Run that checks IsStopRequested can return and the Join
    // below ends.
    RequestStop();
    if (IsWorkerThread()) {
        // Destroyed by its own Run: a thread cannot join itself, so let it finish on its own.
        std::lock_guard join(m_joinLock);
        if (m_thread.joinable())
            m_thread.detach();
        return;
    }
    Join();
}

bool STDThread::Start() {
    std::lock_guard join(m_joinLock);
    {
        std::lock_guard lock(m_lock);
        if (m_running)
            return false;
    }
    // A previous run has returned; collect its thread before starting the next one.
    if (m_thread.joinable()) {
        if (IsWorkerThread())
            return false;
        m_thread.join();
    }
    {
        std::lock_guard lock(m_lock);
        m_running = true;
        // State is reset before the thread exists, because the new thread may finish and clear
        // m_running before Start reaches any later step.
        m_stopRequested = false;
        m_exitCode = 0;
    }
    try {
        m_thread = std::thread(&STDThread::ThreadProc, this);
    } catch (const std::system_error&) {
        // No thread was made, so m_running goes back to false and waiters are woken, and a Wait
        // does not sit out its whole time-out.
        std::lock_guard lock(m_lock);
        m_running = false;
        m_ended.notify_all();
        return false;
    }
    std::lock_guard lock(m_lock);
    m_workerId = m_thread.get_id();
    return true;
}

int STDThread::Stop() {
    RequestStop();
    return 0;
}

void STDThread::ThreadProc(STDThread* self) {
    if (self == nullptr)
        return;
    {
        std::lock_guard lock(self->m_lock);
        self->m_workerId = std::this_thread::get_id();
    }
    int exitCode = 0;
    try {
        exitCode = self->Run();
    } catch (...) {
        exitCode = 0;
    }
    // Last touch of the object on this thread: the owner may destroy it once it has joined.
    std::lock_guard lock(self->m_lock);
    self->m_exitCode = exitCode;
    self->m_running = false;
    self->m_ended.notify_all();
}

bool STDThread::Wait(unsigned timeoutMs) {
    if (IsWorkerThread())
        return false;
    bool ended = false;
    try {
        std::unique_lock lock(m_lock);
        // The predicate holds at once when no run is going, so an object that was never started
        // goes straight to Join, which finds nothing to join and returns true.
        ended = m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_running; });
    } catch (...) {
        ended = false;
    }
    if (ended)
        return Join();
    try {
        Stop();
    } catch (...) {
    }
    return false;
}

bool STDThread::Join() {
    if (IsWorkerThread())
        return false;
    std::lock_guard join(m_joinLock);
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_lock);
    // Cleared after the join, so a later thread that is given the same id is not taken for the
    // worker.
    m_workerId = std::thread::id();
    return true;
}

void STDThread::Kill() {
    Stop();
    Join();
}

void STDThread::RequestStop() {
    std::lock_guard lock(m_lock);
    m_stopRequested = true;
}

bool STDThread::IsStopRequested() const {
    std::lock_guard lock(m_lock);
    return m_stopRequested;
}

bool STDThread::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

int STDThread::ExitCode() const {
    std::lock_guard lock(m_lock);
    return m_exitCode;
}

bool STDThread::IsWorkerThread() const {
    std::lock_guard lock(m_lock);
    return m_workerId == std::this_thread::get_id();
}
