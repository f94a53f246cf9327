#pragma once

#include <mutex>

// The process's critical sections: recursive, as a thread may re-enter one it holds.
using CriticalSection = std::recursive_mutex;

// Enters a lock on construction and leaves it when it goes out of scope, on every return path.
// Works with CriticalSection, std::mutex or any other lockable.
template <typename Lockable> class AutoUnlock {
public:
    explicit AutoUnlock(Lockable& lock) : m_lock(lock) { m_lock.lock(); }
    // For a lock the caller already holds: only leaves it.
    AutoUnlock(Lockable& lock, std::adopt_lock_t) : m_lock(lock) {}
    ~AutoUnlock() { m_lock.unlock(); }
    AutoUnlock(const AutoUnlock&) = delete;
    AutoUnlock& operator=(const AutoUnlock&) = delete;

private:
    Lockable& m_lock;
};
