#pragma once

#include "publish/CWaitDlgThread.h"

#include <QDialog>

class CFlickrWizard;
class QPushButton;

// "Please wait..." while one query of the wizard's client runs on the dialog's thread. The dialog
// closes with the query's result once the thread has handed it back; Cancel and Escape end the
// query (the client's exchange stops within ~100 ms) and the dialog then closes with 0. The
// user-interface thread touches neither client nor wizard until the dialog has ended.
class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaitDlg(QWidget* parent = nullptr);
    ~CWaitDlg() override;

    int exec() override;
    void reject() override;
    // WM_WAIT_DLG_DONE: the query ended with result.
    void OnDone(int result);

    int m_nQueryKind = 1;
    CFlickrWizard* m_pWizard = nullptr;
    CWaitDlgThread m_thread;

private:
    QPushButton* m_cancel = nullptr;
    bool m_cancelled = false;
};
