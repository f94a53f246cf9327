#pragma once

#include "publish/CWordVerificationDlg.h"
#include "publish/UploadThread.h"
#include "publish/WordVerificationBridge.h"

#include <QWizardPage>

#include <functional>
#include <string>

class CBlogUploadWizard;
struct BlogUploadCopies;
class QLabel;
class QProgressBar;

// The page the upload runs behind: starts the worker when it becomes active (also after Retry) and
// takes its reports. The worker's calls are safe from any thread; they reach the widgets as queued
// calls, and the page change is made on the user-interface thread once the worker has ended.
class CPageUpload : public QWizardPage {
    Q_OBJECT
public:
    enum { IDD = 159, IDC_PROGRESS = 1039, IDC_STATUS = 1043, IDC_DETAILS = 1049 };

    explicit CPageUpload(CBlogUploadWizard* sheet);
    ~CPageUpload() override;

    void initializePage() override;
    bool isComplete() const override;
    int nextId() const override;

    // Starts a run (activation and Retry).
    void StartRun();
    // Cancel: stops the worker, refuses an open word question and waits for the worker while events
    // are processed.
    void StopAndWait();
    bool IsRunOpen() const { return m_runOpen; }

    // --- worker side -----------------------------------------------------------------------------
    void SetStatusText(const std::string& text);
    void SetDetailsText(const std::string& text);
    void SetProgress(int position);
    // Chooses the last page from the error kind (0 finished, 14 cancelled, else error).
    void ShowResultPage(int errorKind);
    // The post's pictures, made on the user-interface thread; empty when the wizard is closing.
    BlogUploadCopies MakeCopies();
    // Shows the client's notice in a message box on the user-interface thread and returns once the
    // user closed it; nothing when the wizard is closing.
    void ShowNotice(const std::string& title, const std::string& text);
    WordVerificationBridge& Bridge() { return m_bridge; }

    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pDetails = nullptr;
    UploadThread m_thread;

private:
    // Runs show on the user-interface thread unless the page is closing by then.
    void Report(std::function<void()> show);
    void OnRunEnded(int errorKind);

    CBlogUploadWizard* m_sheet;
    WordVerificationBridge m_bridge;
    std::atomic<bool> m_closing{false};
    bool m_runOpen = false;
    int m_endPage = -1;
    unsigned m_run = 0;
};
