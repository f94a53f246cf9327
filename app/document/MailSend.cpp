#include "app/document/MailSend.h"

#include "app/shell/StringTable.h"
#include "export/core/MailResult.h"
#include "platform/FileNames.h"
#include "platform/FolderTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTextBoundaryFinder>

#include <cstring>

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

namespace {

constexpr std::uint32_t kAbnormalEnd = 0xFFFFFFFFu;

// The desktop's own mail program documents its exit codes; another program's codes are its own.
QString ExitMeaning(const std::string& program, std::uint32_t code) {
    if (QFileInfo(QString::fromStdString(program)).fileName() != QLatin1String(CMapiSession::kDefaultProgram))
        return {};
    switch (code) {
    case 1:
        return LoadString(IDS_MAIL_XDG_EXIT_1);
    case 2:
        return LoadString(IDS_MAIL_XDG_EXIT_2);
    case std::uint32_t(CMapiSession::kExitNoMailTool):
        return LoadString(IDS_MAIL_REASON_NO_TOOL);
    case 4:
        return LoadString(IDS_MAIL_XDG_EXIT_4);
    case 5:
        return LoadString(IDS_MAIL_XDG_EXIT_5);
    default:
        return {};
    }
}

// The program's words as a message box can wrap them: its lines stay, and a run of more than
// kRunChars characters without a space is broken into lines of kRunChars (never inside a character),
// so the box keeps its usual width instead of growing to the longest run.
QString BreakLongRuns(const QString& text) {
    constexpr int kRunChars = 40;
    QString broken;
    broken.reserve(text.size() + text.size() / kRunChars);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    int run = 0;
    for (qsizetype next = characters.toNextBoundary(); next != -1; next = characters.toNextBoundary()) {
        const QStringView character = QStringView(text).mid(start, next - start);
        if (character.size() == 1 && character[0].isSpace()) {
            run = 0;
        } else if (++run > kRunChars) {
            broken += QLatin1Char('\n');
            run = 1;
        }
        broken += character;
        start = next;
    }
    return broken;
}

// The program's words as text a box can show: what is not valid UTF-8, and every control character
// but the line break (escape sequences, bells, NULs of binary output), becomes "?".
QString PrintableWords(const std::string& words) {
    const QString decoded = QString::fromUtf8(words.data(), qsizetype(words.size()));
    QString text;
    text.reserve(decoded.size());
    for (const char32_t c : decoded.toUcs4()) {
        if (c == U'\n')
            text += QLatin1Char('\n');
        else if (c == U'\t')
            text += QLatin1Char(' ');
        else if (c == U'\r')
            continue;
        else if (c == QChar::ReplacementCharacter || !QChar::isPrint(c))
            text += QLatin1Char('?');
        else
            text += QString::fromUcs4(&c, 1);
    }
    return text;
}

} // namespace

QString MailSend::ResultText() const {
    const QString program = QString::fromStdString(m_session.GetProgramName());
    const std::uint32_t code = m_session.GetLastResult();
    // The program's own words say most; the meaning of its exit code comes next.
    QString reason = BreakLongRuns(PrintableWords(m_session.GetProgramWords()));
    if (reason.isEmpty())
        reason = ExitMeaning(m_session.GetProgramName(), code);
    if (reason.isEmpty())
        reason = LoadString(IDS_MAIL_REASON_NONE);

    switch (MailResultStringId(m_session.GetOutcome())) {
    case 0:
        return {};
    case IDS_MAIL_BAD_ATTACHMENT:
        return LoadString(IDS_MAIL_BAD_ATTACHMENT).arg(platform::PathText(m_session.GetRefusedAttachment()));
    case IDS_MAIL_NOT_FOUND:
        if (code == std::uint32_t(CMapiSession::kExitNoMailTool))
            break; // it ran and said it found no mail client
        if (const int error = m_session.GetStartError(); error != 0)
            return LoadString(IDS_MAIL_NOT_FOUND).arg(program, QString::fromLocal8Bit(std::strerror(error)));
        return LoadString(IDS_MAIL_NOT_FOUND).arg(program, LoadString(IDS_MAIL_REASON_NOT_FOUND));
    default:
        if (code == kAbnormalEnd)
            return LoadString(IDS_MAIL_ABNORMAL).arg(program);
        break;
    }
    return LoadString(IDS_MAIL_SEND_ERROR).arg(program, QString::number(code), reason);
}
