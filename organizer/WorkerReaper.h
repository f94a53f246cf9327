#pragma once

#include "annotation/STDThread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Joins stopped workers off the user-interface thread and frees each only after its thread has
// ended. One per process; whoever must know that every handed worker has ended calls JoinAll.
class WorkerReaper {
public:
    static WorkerReaper& Instance();

    WorkerReaper() = default;
    ~WorkerReaper();
    WorkerReaper(const WorkerReaper&) = delete;
    WorkerReaper& operator=(const WorkerReaper&) = delete;

    // Takes a worker that was asked to stop; returns at once.
    void Add(std::unique_ptr<STDThread> worker);
    // Blocks until every worker handed so far has ended and been freed.
    void JoinAll();

private:
    void Loop();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<STDThread>> m_queue;
    int m_pending = 0; // handed and not yet freed
    bool m_quit = false;
    std::thread m_thread;
};
