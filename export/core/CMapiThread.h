#pragma once

#include "annotation/STDThread.h"

#include <functional>

class CMapiSession;

// Runs one send of a CMapiSession and waits for the mail program on its own thread, so the UI
// thread never waits for it. The session belongs to the caller and must outlive the thread. When
// the send ends (and was not stopped) the done callback runs on the worker with the session; it
// should only hand the result over to the UI thread. Stop ends the wait at once; the mail program
// keeps running.
class CMapiThread : public STDThread {
public:
    using DoneCallback = std::function<void(CMapiSession&)>;

    CMapiThread() = default;
    ~CMapiThread() override;

    void SetSession(CMapiSession* session) { m_session = session; }
    void SetDoneCallback(DoneCallback done) { m_done = std::move(done); }

    int Stop() override;
    // 1 when a send ran, 0 without a session.
    int Run() override;

private:
    CMapiSession* m_session = nullptr; // set before Start, not changed while running
    DoneCallback m_done;
};
