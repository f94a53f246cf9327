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
// wanted are never prepared and take no room in that window, however many there are. The threads
// end when the queue is stopped or destroyed.
class PrepareQueue {
public:
    // onThreadStart runs first on each pool thread (to lower its priority). stopping, when given,
    // is asked while the consumer waits: once it says true the queue stops.
    PrepareQueue(std::vector<std::string> paths, std::vector<bool> wanted, int threads,
                 std::function<void()> onThreadStart = {}, std::function<bool()> stopping = {});
    ~PrepareQueue();
    PrepareQueue(const PrepareQueue&) = delete;
    PrepareQueue& operator=(const PrepareQueue&) = delete;

    // Waits for entry i and hands it over; nothing for an entry not wanted, one handed over
    // already, or once the queue was stopped. Entries before i that were not taken are dropped.
    std::optional<PreparedImage> Take(size_t i);
    // True when entry i is ready by the deadline (or now, for a deadline passed).
    bool WaitReady(size_t i, std::chrono::steady_clock::time_point deadline);
    // Ends the pool: threads finish the picture in hand and stop. Safe from any thread.
    void Stop();

private:
    void Work();
    // The place of entry i among the wanted ones; the count of wanted entries when i is not one.
    size_t OrderOf(size_t i) const;
    // Waits on m_changed until ready() or the deadline, waking now and then to ask m_stopping.
    template <typename Ready>
    bool WaitUntil(std::unique_lock<std::mutex>& guard, std::chrono::steady_clock::time_point deadline,
                   Ready ready);

    const std::vector<std::string> m_paths;
    const std::vector<bool> m_wanted;
    std::vector<size_t> m_order; // the wanted entries, in list order
    const size_t m_window;
    std::function<void()> m_onThreadStart;
    std::function<bool()> m_stopping;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::optional<PreparedImage>> m_ready;
    size_t m_next = 0;     // the place in m_order a thread takes next
    size_t m_consumed = 0; // places in m_order before this one were taken or passed
    bool m_stopped = false;
    std::vector<std::thread> m_threads;
};
