#include "app/document/MailSend.h"

#include "app/shell/StringTable.h"
#include "export/core/MailResult.h"
#include "platform/FileNames.h"
#include "platform/FolderTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>

QEvent::Type MailDoneEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

MailSend::MailSend(CMailMessage message, std::string cacheCopy, QObject* receiver)
    : m_message(std::move(message)), m_cacheCopy(std::move(cacheCopy)) {
    m_session.SetMessage(&m_message);
    m_thread.SetSession(&m_session);
    // The receiver owns this send, so it is alive until the worker has been joined.
    m_thread.SetDoneCallback([receiver](CMapiSession&) {
        QCoreApplication::postEvent(receiver, new QEvent(MailDoneEventType()));
    });
}

MailSend::~MailSend() {
    m_thread.Kill();
}

bool MailSend::Start() {
    return m_thread.Start();
}

void MailSend::Finish() {
    m_thread.Join();
    const CMapiSession::Outcome outcome = m_session.GetOutcome();
    const bool unread = outcome == CMapiSession::Outcome::None ||
                        outcome == CMapiSession::Outcome::NoMailProgram ||
                        outcome == CMapiSession::Outcome::BadAttachment;
    if (unread && !m_cacheCopy.empty())
        platform::RemoveFolderTree(m_cacheCopy.substr(0, m_cacheCopy.find_last_of('/')));
}

QString MailSend::ResultText() const {
    const unsigned id = MailResultStringId(m_session.GetOutcome());
    switch (id) {
    case 0:
        return {};
    case IDS_MAIL_SEND_ERROR:
        return LoadString(id).replace(QLatin1String("%x"), QString::number(m_session.GetLastResult(), 16));
    case IDS_MAIL_BAD_ATTACHMENT:
        return LoadString(id).arg(platform::PathText(m_session.GetRefusedAttachment()));
    default:
        return LoadString(id);
    }
}
