#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// The start-up comparison of the word index with the rows it indexes, and its rebuild when they
// disagree (a file written by a program that did not keep the index). It runs on a worker with a
// connection of its own, so a large index does not hold the start; the owner scans instead of
// trusting the index until `done` has run. Destroying it stops a long statement and joins the worker.
class TagIndexCheck {
public:
    // done runs on the worker as its last step, also when stopped.
    TagIndexCheck(std::string dbPath, std::function<void()> done);
    ~TagIndexCheck();
    TagIndexCheck(const TagIndexCheck&) = delete;
    TagIndexCheck& operator=(const TagIndexCheck&) = delete;

    // Blocks until the check (and any rebuild) ended; the caller owns the object.
    void Wait();
    // Valid after Wait: the index disagreed with its rows and was rebuilt.
    bool Rebuilt() const { return m_rebuilt; }

private:
    void Run();

    std::string m_path;
    std::function<void()> m_done;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rebuilt{false};
    std::thread m_thread;
};
