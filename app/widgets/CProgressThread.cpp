/*
 * Runs the step loop on the worker thread and checks the stop flag before each step, so a stop
 * takes effect between steps. It reports -1 when steps remain.
 */
#include "app/widgets/CProgressThread.h"

CProgressThread::~CProgressThread() {
    Kill();
}

void CProgressThread::RequestStop() {
    m_stop.store(1);
    STDThread::RequestStop();
}

int CProgressThread::Stop() {
    m_stop.store(1);
    return STDThread::Stop();
}

int CProgressThread::Run() {
    if (!m_callback)
        return 0;
    m_nCurrent.store(0);
    while (m_nCurrent.load() < m_nSteps) {
        if (m_stop.load() != 0)
            break;
        m_callback(m_userData, m_nCurrent.load());
        m_nCurrent.fetch_add(1);
    }
    // Example: stopped after steps 0 and 1 of 5, m_nCurrent is 2, so the callback gets -1.
    if (m_nCurrent.load() < m_nSteps)
        m_callback(m_userData, -1);
    return 0;
}
