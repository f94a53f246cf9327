#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// The work on the word indexes (index/TagIndex.h): their comparison with the rows they index and the
// rebuild of those that disagree (a file written by a program that did not keep them), or their first
// making for a file that has rows but none yet. It runs on a worker with a connection of its own, so
// a large index does not hold the start; the owner scans instead of trusting the indexes until `done`
// has run.
// The comparison only reads, so writes of other threads never wait on it; a rebuild or a first making
// is one write transaction. Destroying it stops a long statement and joins the worker.
class TagIndexCheck {
public:
    enum class Work { Compare, Make };

    // done runs on the worker as its last step, also when stopped. midway, when given, runs once on
    // the worker while the comparison holds its read snapshot, before its first row.
    TagIndexCheck(std::string dbPath, Work work, std::function<void()> done,
                  std::function<void()> midway = {});
    ~TagIndexCheck();
    TagIndexCheck(const TagIndexCheck&) = delete;
    TagIndexCheck& operator=(const TagIndexCheck&) = delete;

    // Blocks until the work ended; the caller owns the object.
    void Wait();
    // Valid after Wait: the index was written now (rebuilt after a disagreement, or made).
    bool Rebuilt() const { return m_rebuilt; }

private:
    void Run();

    std::string m_path;
    Work m_work;
    std::function<void()> m_done;
    std::function<void()> m_midway;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_rebuilt{false};
    std::thread m_thread;
};
