/*
 * Carries a word-verification question from the upload worker to the user-interface thread and
 * brings the answer back. AskWordVerification stores the prompt under m_lock, posts
 * WM_BLOG_WORD_VERIFY to the bridge and waits on m_answered; event hands that event to
 * OnWordVerify, which shows the dialog and stores the answer only if the same question still
 * waits. m_question numbers the questions, so a late dialog result cannot answer an abandoned or
 * newer one. Stop, or the external stop flag, ends a wait; Restart lets questions through again.
 */
#include "publish/WordVerificationBridge.h"

#include "platform/ThreadHandover.h"
#include "publish/CWordVerificationDlg.h"
#include "publish/core/WordVerificationPicture.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

std::atomic<bool> g_WordVerificationRefused{false};

namespace {

constexpr auto kStopPoll = std::chrono::milliseconds(50);

} // namespace

WordVerificationBridge::WordVerificationBridge(QWidget* dialogParent) : m_parent(dialogParent) {}

bool WordVerificationBridge::ConfirmWordVerification(void* userData, std::string& prompt,
                                                     std::string& answer) {
    auto* bridge = static_cast<WordVerificationBridge*>(userData);
    if (!bridge)
        return false;
    const bool ok = bridge->AskWordVerification(prompt, answer);
    // Every question sets the global, so an accepted word clears a refusal left by an earlier
    // question.
    g_WordVerificationRefused = !ok;
    return ok;
}

bool WordVerificationBridge::StopRequested() const {
    // Without a stop flag, m_stopped alone decides.
    return m_stopped || (m_stopFlag && m_stopFlag->load());
}

bool WordVerificationBridge::AskWordVerification(const std::string& prompt, std::string& answer) {
    // The user-interface thread would wait for itself.
    if (QThread::currentThread() == thread())
        return false;
    std::unique_lock<std::mutex> lock(m_lock);
    if (StopRequested())
        return false;
    m_prompt = prompt;
    m_answer.clear();
    m_ok = false;
    m_hasAnswer = false;
    m_waiting = true;
    ++m_question;
    lock.unlock();
    QCoreApplication::postEvent(this, new QEvent(WM_BLOG_WORD_VERIFY));
    lock.lock();
    // The wait runs in 50 ms slices because the external stop flag is set without notifying
    // m_answered; polling notices it within about 50 ms.
    while (!m_hasAnswer && !StopRequested())
        m_answered.wait_for(lock, kStopPoll);
    m_waiting = false;
    if (!m_hasAnswer) {
        ++m_question; // an answer to this question is no longer wanted
        lock.unlock();
        // The dialog is closed on the user-interface thread; OnWordVerify then finds the question
        // number changed and drops the result.
        platform::PostTo(this, [this] {
            if (m_dialog)
                m_dialog->reject();
        });
        return false;
    }
    answer = m_answer;
    return m_ok;
}

int WordVerificationBridge::OnWordVerify() {
    std::uint64_t question = 0;
    QString prompt;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Nothing waiting, or a dialog already open, means the event is ignored, so a repeated
        // event never shows a second dialog.
        if (!m_waiting || m_dialog)
            return 0;
        question = m_question;
        prompt = QString::fromStdString(m_prompt);
    }
    // The dialog runs without the lock, so the worker can keep checking for a stop and give up
    // meanwhile.
    CWordVerificationDlg dialog(m_parent);
    dialog.m_strPrompt = prompt;
    dialog.m_strPicture = QString::fromStdString(GetWordVerificationPicture());
    m_dialog = &dialog;
    const bool ok = dialog.DoModal() == QDialog::Accepted;
    m_dialog = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // If question 5 was shown but the worker gave up and moved the count to 6, the result is
        // discarded here.
        if (m_waiting && question == m_question) {
            m_answer = dialog.m_strWord.toStdString();
            m_ok = ok;
            m_hasAnswer = true;
        }
    }
    // Notified even when the result was discarded; a waiting worker just checks its conditions
    // again.
    m_answered.notify_all();
    return 0;
}

void WordVerificationBridge::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock so a worker between its stop check and its wait cannot miss it.
        m_stopped = true;
    }
    m_answered.notify_all();
}

void WordVerificationBridge::Restart() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = false;
}

bool WordVerificationBridge::event(QEvent* e) {
    if (e->type() == WM_BLOG_WORD_VERIFY) {
        OnWordVerify();
        return true;
    }
    return QObject::event(e);
}

#include "moc_WordVerificationBridge.cpp"
