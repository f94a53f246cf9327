#pragma once

#include "export/core/CMapiThread.h"
#include "platform/CMailMessage.h"
#include "platform/CMapiSession.h"

#include <QEvent>
#include <QString>

#include <string>

class QObject;

// The event the mail worker posts to the user-interface thread when the mail program has ended
// (WM_MAIL_DONE).
QEvent::Type MailDoneEventType();

// One send in flight: the message, the session that runs the mail program and the worker that
// waits for it, all owned here rather than by a stack frame. Lives on the user-interface thread.
// When the program ends the worker posts WM_MAIL_DONE to the receiver, which then reads the result
// and destroys the send. Destroying it earlier (at exit) ends the wait at once and joins the
// worker; the mail program runs on.
class MailSend {
public:
    // cacheCopy: this send's own copy under the mail cache (empty: none).
    MailSend(CMailMessage message, std::string cacheCopy, QObject* receiver);
    ~MailSend();
    MailSend(const MailSend&) = delete;
    MailSend& operator=(const MailSend&) = delete;

    // Starts the worker; false when no thread could be made (nothing runs then).
    bool Start();
    // Joins the ended worker; the copy's folder goes when no mail program can have read it.
    void Finish();
    // The message the user gets about the ended send; empty when it needs none.
    QString ResultText() const;

    const CMailMessage& Message() const { return m_message; }

private:
    CMailMessage m_message;
    std::string m_cacheCopy;
    CMapiSession m_session;
    CMapiThread m_thread; // last: stopped and joined before the session and the message go
};
