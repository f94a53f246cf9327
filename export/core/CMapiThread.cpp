/*
 * Runs a mail session's send on the worker: Stop cancels the session before the base stop, the
 * destructor kills the thread, and Run calls the done callback only for a send that was not
 * cancelled.
 */
#include "export/core/CMapiThread.h"

#include "platform/CMapiSession.h"

CMapiThread::~CMapiThread() {
    Kill();
}

int CMapiThread::Stop() {
    if (m_session != nullptr)
        m_session->Cancel();
    return STDThread::Stop();
}

int CMapiThread::Run() {
    if (m_session == nullptr)
        return 0;
    m_session->SendMail();
    if (m_done && !m_session->IsCancelled())
        m_done(*m_session);
    return 1;
}
