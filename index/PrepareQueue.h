#pragma once

#include "index/PreparedImage.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Prepares the pictures of a list (PrepareImage: decoding and thumbnail making) on a pool of
// threads, ahead of one consumer that takes them in list order. The pool keeps at most a few
// pictures per thread ready beyond the consumer, so memory stays small on any list. Entries not
// wanted are never prepared. The threads end when the queue is stopped or destroyed.
class PrepareQueue {
public:
    // onThreadStart runs first on each pool thread (to lower its priority).
    PrepareQueue(std::vector<std::string> paths, std::vector<bool> wanted, int threads,
                 std::function<void()> onThreadStart = {});
    ~PrepareQueue();
    PrepareQueue(const PrepareQueue&) = delete;
    PrepareQueue& operator=(const PrepareQueue&) = delete;

    // Waits for entry i (a wanted one) and hands it over; nothing once the queue was stopped.
    std::optional<PreparedImage> Take(size_t i);
    // True when entry i is ready by the deadline (or now, for a deadline passed).
    bool WaitReady(size_t i, std::chrono::steady_clock::time_point deadline);
    // Ends the pool: threads finish the picture in hand and stop. Safe from any thread.
    void Stop();

private:
    void Work();

    const std::vector<std::string> m_paths;
    const std::vector<bool> m_wanted;
    const size_t m_window;
    std::function<void()> m_onThreadStart;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::optional<PreparedImage>> m_ready;
    size_t m_next = 0;     // the next entry a thread takes
    size_t m_consumed = 0; // entries before this one were taken
    bool m_stopped = false;
    std::vector<std::thread> m_threads;
};
