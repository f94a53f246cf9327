#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

class CWordVerificationDlg;

// Posted to the bridge when the upload worker has a question for the user.
inline constexpr QEvent::Type WM_BLOG_WORD_VERIFY = QEvent::Type(2051);

// Set by every question: true when the user refused the word (the wizard then stops its retries).
extern std::atomic<bool> g_WordVerificationRefused;

// Carries the web-form client's word-verification question from the upload worker to the
// user-interface thread and the answer back. The upload page owns one and gives it to the blog as
// the confirm callback's user data. The worker waits until the user answers or the upload is
// cancelled; a cancel answers "refused" within about 100 ms and closes an open dialog, and a question
// after the stop is refused without a dialog.
class WordVerificationBridge : public QObject {
    Q_OBJECT
public:
    explicit WordVerificationBridge(QWidget* dialogParent = nullptr);

    // The confirm callback: userData is the bridge; false without one.
    static bool ConfirmWordVerification(void* userData, std::string& prompt, std::string& answer);
    // Worker side: asks and waits; the typed word (also after Cancel) and whether the user pressed OK.
    bool AskWordVerification(const std::string& prompt, std::string& answer);
    // User-interface side: runs the dialog for the pending question.
    int OnWordVerify();

    // The upload's own stop flag, read while a question waits (may be null).
    void SetStopFlag(const std::atomic<bool>* stop) { m_stopFlag = stop; }
    // The upload is being cancelled: the open question and every later one are refused.
    void Stop();
    // A new upload: questions are asked again.
    void Restart();

    // The dialog of the open question; null when none is shown.
    CWordVerificationDlg* OpenDialog() const { return m_dialog; }

protected:
    bool event(QEvent* e) override;

private:
    bool StopRequested() const;

    QPointer<QWidget> m_parent;
    QPointer<CWordVerificationDlg> m_dialog;
    const std::atomic<bool>* m_stopFlag = nullptr;
    mutable std::mutex m_lock;
    std::condition_variable m_answered;
    std::string m_prompt;
    std::string m_answer;
    bool m_ok = false;
    bool m_hasAnswer = false;
    bool m_waiting = false;
    bool m_stopped = false;
    std::uint64_t m_question = 0;
};
