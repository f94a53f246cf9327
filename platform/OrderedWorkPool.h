#pragma once

#include "platform/CpuSet.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Runs job(0) .. job(count - 1) on a few threads, at most `window` jobs ahead of the caller, and
// hands the results back in index order. The caller decides everything that must stay in order
// (names, questions, writing); the jobs only compute. Discard drops a result that is no longer
// wanted (a job not yet started then never runs). A job that throws gives Result{}. The destructor
// waits for running jobs and throws their results away.
template <class Result> class OrderedWorkPool {
public:
    OrderedWorkPool(std::size_t count, std::function<Result(std::size_t)> job, unsigned threads)
        : m_job(std::move(job)), m_results(count), m_wanted(count, true),
          m_window(std::max<std::size_t>(2, 2 * std::size_t(std::max(1u, threads)))) {
        const unsigned n =
            std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, count))));
        for (unsigned t = 0; t < n && count > 0; ++t)
            m_threads.emplace_back([this] { Work(); });
    }

    ~OrderedWorkPool() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_cancelled = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    OrderedWorkPool(const OrderedWorkPool&) = delete;
    OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

    // Waits for job i and takes its result; indexes are taken in increasing order.
    Result Take(std::size_t i) {
        std::unique_lock<std::mutex> lock(m_lock);
        Advance(i);
        m_changed.wait(lock, [&] { return m_results[i].has_value() || !m_wanted[i]; });
        if (!m_results[i])
            return Result{};
        Result r = std::move(*m_results[i]);
        m_results[i].reset();
        return r;
    }

    void Discard(std::size_t i) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_wanted[i] = false;
        m_results[i].reset();
        Advance(i);
    }

    static unsigned DefaultThreads() { return platform::UsableCores(); }

private:
    void Advance(std::size_t i) {
        m_taken = std::max(m_taken, i + 1);
        m_changed.notify_all();
    }

    void Work() {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [&] {
                    return m_cancelled || m_next >= m_results.size() || m_next < m_taken + m_window;
                });
                while (m_next < m_results.size() && !m_wanted[m_next])
                    ++m_next;
                if (m_cancelled || m_next >= m_results.size())
                    return;
                index = m_next++;
            }
            Result r{};
            try {
                r = m_job(index);
            } catch (...) {
                // A job that throws (out of memory on a huge picture) gives the empty result.
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_wanted[index] && !m_cancelled)
                    m_results[index] = std::move(r);
            }
            m_changed.notify_all();
        }
    }

    std::function<Result(std::size_t)> m_job;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::optional<Result>> m_results;
    std::vector<bool> m_wanted;
    std::vector<std::thread> m_threads;
    std::size_t m_window;
    std::size_t m_next = 0;
    std::size_t m_taken = 0;
    bool m_cancelled = false;
};
