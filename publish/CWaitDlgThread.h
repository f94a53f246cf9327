#pragma once

#include "annotation/STDThread.h"

class CWaitDlg;

// Runs the wait dialog's one query of the service and hands the result back to the dialog by a
// queued call (WM_WAIT_DLG_DONE).
class CWaitDlgThread : public STDThread {
public:
    CWaitDlgThread() = default;
    ~CWaitDlgThread() override;

    int Run() override;

    CWaitDlg* m_pOwner = nullptr;
};
