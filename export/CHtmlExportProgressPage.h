#pragma once

#include "export/CHtmlExportThread.h"
#include "export/GalleryReporter.h"
#include "export/GalleryWizardPage.h"

#include <atomic>

class QLabel;
class QProgressBar;

// The page a gallery export runs behind: starts the worker when it becomes active and is the run's
// reporter. Everything the worker reports reaches the widgets as queued calls; questions and
// messages go through the user-interface thread while the worker waits for the answer. After a stop
// every question answers Cancel.
class CHtmlExportProgressPage : public GalleryWizardPage, public GalleryReporter {
    Q_OBJECT
public:
    explicit CHtmlExportProgressPage(bool regionsMode);
    ~CHtmlExportProgressPage() override;

    void initializePage() override;
    bool isComplete() const override;
    int nextId() const override;

    // Cancel while the run works: asks the worker to stop and closes an open question.
    void OnQueryCancel();
    // Stops the worker and waits for it while events are processed; nothing is shown afterwards.
    void StopAndWait();
    // From the start of the run until its last page is shown.
    bool IsRunOpen() const { return m_runOpen; }
    // Worker: the run returned; shows the cancel page when the run did not choose one.
    void OnRunEnded();

    // --- GalleryReporter (worker thread) ---------------------------------------------------------
    void SetStatusText(const std::string& text) override;
    void SetProgress(int position) override;
    int AskOverwrite(const std::string& path, const std::string& question) override;
    bool AskContinue(const std::string& text, const std::string& caption) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowEndPage(GalleryEndPage page) override;
    bool IsStopRequested() override;
    int RunOnUiThread(const std::function<int()>& fn) override;

    bool m_bRegionsMode = false;
    QProgressBar* m_pBar = nullptr; // 1060
    QLabel* m_pStatus = nullptr;    // 1104
    CHtmlExportThread m_thread;

private:
    void CloseQuestion();

    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_endShown{false};
    bool m_runOpen = false;
    bool m_inQuestion = false;
    int m_endPage = -1;
};
