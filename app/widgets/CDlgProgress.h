#pragma once

#include "app/widgets/CProgressThread.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "Operation progress": a modal dialog that runs the caller's step callback on a worker, one call
// per step, and shows the progress the callback reports. Cancel stops the run between steps.
//
// Threads: the worker never touches a widget, nor Qt at all. SetPos, SetStatusText and Close may be
// called from the worker; they queue their call under a lock of our own, and a timer of the
// user-interface thread delivers the queue there, updating the controls and ending the dialog. A step that
// needs the user-interface thread runs its work through RunStepOnUiThread, which waits until that step's own
// work is done, the dialog is cancelled or 10 s passed.
class CDlgProgress : public QDialog {
    Q_OBJECT
public:
    explicit CDlgProgress(QWidget* parent = nullptr);
    ~CDlgProgress() override;

    int exec() override;
    // Fills the controls from the members (exec runs it first).
    void OnInitDialog();
    void reject() override;

    // Any thread.
    void SetPos(int percent);
    void SetStatusText(const QString& text, bool secondLine);
    // Ends the dialog with result 0 once the user-interface thread gets to it.
    void Close();
    bool IsCancelled() const { return m_bCancelled.load(); }

    // The step protocol, on the worker: BeginStep shows the item and the count; RunStepOnUiThread
    // hands work to the user-interface thread and waits for it; EndStep counts the step and closes
    // the dialog after the last one shown. False from RunStepOnUiThread when cancelled or timed out.
    void BeginStep(const QString& itemName);
    bool RunStepOnUiThread(int32_t step, std::function<void()> work, unsigned timeoutMs = 10000);
    void EndStep();

    // Cancel: stops the run, releases a waiting step and ends the dialog with IDCANCEL.
    void OnCancel();

    // Runs the calls queued from other threads; the dialog's timer calls it every few milliseconds.
    void DeliverPosted();

    QProgressBar* ProgressBar() const { return m_progress; }
    QLabel* StatusLine(bool second) const { return second ? m_line2 : m_line1; }

    ProgressStepCallback m_callback = nullptr;
    int32_t m_nSteps = 0;
    int32_t m_nTotalShown = 0;
    std::atomic<int32_t> m_nProcessed{0};
    std::intptr_t m_userData = 0;

private:
    void StopWorker();
    void StepDone(int32_t step);
    // Runs fn on the user-interface thread: at once there, else queued.
    void OnUiThread(std::function<void()> fn);
    void Post(std::function<void()> fn);

    std::atomic<bool> m_bCancelled{false};
    std::mutex m_stepLock; // guards m_nDoneStep
    std::condition_variable m_stepDone;
    int32_t m_nDoneStep = -1;
    std::mutex m_postLock; // guards m_posted
    std::vector<std::function<void()>> m_posted;
    std::thread::id m_uiThread;
    QTimer* m_pump = nullptr;
    std::unique_ptr<CProgressThread> m_pWorker;
    QProgressBar* m_progress = nullptr;
    QLabel* m_line1 = nullptr;
    QLabel* m_line2 = nullptr;
    QPushButton* m_cancel = nullptr;
};
