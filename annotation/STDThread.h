#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// Base of every background worker. A subclass puts its job in Run and reads IsStopRequested
// between its steps. Stop only asks; Join (or Kill) waits for the end; nothing ever joins from the
// worker's own thread. Every subclass calls Kill() in its own destructor, so the thread has ended
// before the subclass (and the Run it dispatches to) goes away; the base destructor then only
// finds an ended thread, and stops and joins as a last resort.
class STDThread {
public:
    STDThread();
    virtual ~STDThread();
    STDThread(const STDThread&) = delete;
    STDThread& operator=(const STDThread&) = delete;

    // Starts a thread running Run. False when a thread of this object still runs or none could be
    // made (the object stays idle).
    virtual bool Start();
    // Asks the worker to stop and returns at once. Overrides set their own stop state first, then
    // call this.
    virtual int Stop();
    // The job; its result becomes the exit code. An exception leaving it ends the thread quietly
    // with exit code 0.
    virtual int Run() = 0;

    // Waits up to the time-out for the thread to end. True (and joined) when it ended or never
    // ran; on time-out calls Stop() and returns false, leaving the thread joinable.
    bool Wait(unsigned timeoutMs);
    // Blocks until the thread has ended and joins it. False when called from the worker itself
    // (which never joins itself); true otherwise.
    bool Join();
    // Stop, then Join: the thread has ended afterwards (unless called from the worker itself).
    void Kill();

    void RequestStop();
    bool IsStopRequested() const;
    // True from Start until Run has returned or thrown; turns false by itself.
    bool IsRunning() const;
    // Run's result of the last finished run (0 after an exception or before any run).
    int ExitCode() const;
    // True when called on this object's worker thread.
    bool IsWorkerThread() const;

private:
    static void ThreadProc(STDThread* self);

    mutable std::mutex m_lock; // guards the fields below
    std::condition_variable m_ended;
    bool m_running = false;
    bool m_stopRequested = false;
    int m_exitCode = 0;
    std::thread::id m_workerId;

    std::mutex m_joinLock; // guards m_thread; never taken by the worker
    std::thread m_thread;
};
