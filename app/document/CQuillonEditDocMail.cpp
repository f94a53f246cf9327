// The mail commands: what a mail carries (subject, body, the picture or its merged copy) and the one
// send in flight, which a worker waits for while the user goes on working.

#include "app/document/CQuillonEditDoc.h"

#include "app/document/DocumentPrompts.h"
#include "app/document/DocumentView.h"
#include "app/document/MailSend.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/FormatText.h"
#include "platform/FileNames.h"
#include "platform/MailCache.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>

namespace {

std::string MailBody(bool merged) {
    QString site = ReadStringWithDefault(setting::ProductSite);
    // Trailing slashes are removed so that both the site and its downloads address are inserted
    // without a doubled slash.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // The merged body takes only the site, and the tagged body takes the downloads address and the
    // site.
    const QString text =
        merged ? FormatText(LoadString(IDS_MAIL_BODY_MERGED), {site})
               : FormatText(LoadString(IDS_MAIL_BODY_TAGGED), {site + QStringLiteral("/downloads"), site});
    return text.toStdString();
}

void ShowMailNotice(QWidget* owner, const QString& text) {
    // Every notice uses the application title as its caption.
    ShowPrompt(owner, text, LoadString(AFX_IDS_APP_TITLE), PromptButtons::Ok);
}

} // namespace

// ---- the commands ---------------------------------------------------------------------------------

void CQuillonEditDoc::OnSendByMail() {
    DocumentPrologue();
    // A running send blocks a new one before the save question is asked.
    if (RefuseWhileMailRuns() || !ConfirmSaveBeforeShare(false))
        return;
    MailCurrentImage();
}

void CQuillonEditDoc::OnMailTagged() {
    DocumentPrologue();
    if (RefuseWhileMailRuns() || !ConfirmSaveBeforeShare(false))
        return;
    // The tagged command mails the file on disk; the merged command below mails a merged copy with
    // the size limit off.
    MailPicture(false, false);
}

void CQuillonEditDoc::OnMailMerged() {
    DocumentPrologue();
    if (RefuseWhileMailRuns() || !ConfirmSaveBeforeShare(false))
        return;
    MailPicture(true, false);
}

void CQuillonEditDoc::MailCurrentImage() {
    DocumentPrologue();
    if (!HasPicture() || RefuseWhileMailRuns())
        return;
    // Without merged copies there is nothing to choose.
    bool merged = false;
    // The size limit applies only when the merged copy is chosen from this prompt; Cancel, or any
    // other answer than Yes or No, sends nothing.
    if (m_pView && m_pView->CanMakeMergedMailCopy()) {
        const int answer = ShowPrompt(Owner(), LoadString(IDS_MAIL_MERGED_QUESTION),
                                      LoadString(IDS_MAIL_MERGED_CAPTION), PromptButtons::YesNoCancel);
        if (answer != IDYES && answer != IDNO)
            return;
        merged = answer == IDYES;
    }
    MailPicture(merged, merged);
}

void CQuillonEditDoc::MailImages(const QStringList& paths) {
    DocumentPrologue();
    if (paths.isEmpty() || RefuseWhileMailRuns())
        return;
    CMailMessage message;
    message.m_subject = LoadString(IDS_MAIL_IMAGES_SUBJECT).toStdString();
    message.m_noteText = MailBody(false);
    // Each attachment is an absolute path, and the empty cache copy tells StartMail there is no
    // merged file to keep.
    for (const QString& path : paths)
        message.m_attachments.push_back(platform::PathBytes(QFileInfo(path).absoluteFilePath()));
    StartMail(std::move(message), {});
}

// ---- what a mail carries --------------------------------------------------------------------------

void CQuillonEditDoc::MailPicture(bool merged, bool limitSize) {
    // Pending tags reach the note first, so the merged copy and the subject reflect them.
    if (m_pView)
        m_pView->CommitTagsToNote();
    std::string attachment;
    if (merged)
        attachment = MergedMailAttachment(limitSize);
    else if (!m_strPath.isEmpty())
        attachment = platform::PathBytes(QFileInfo(m_strPath).absoluteFilePath());
    // An empty attachment means there is nothing to send: a picture without a path, or a merged
    // copy that could not be made or kept.
    if (attachment.empty())
        return;
    CMailMessage message;
    message.m_subject = MailSubject().toStdString();
    message.m_noteText = MailBody(merged);
    message.m_attachments.push_back(attachment);
    // Only a merged copy is passed on as the cache copy.
    StartMail(std::move(message), merged ? attachment : std::string());
}

QString CQuillonEditDoc::MailSubject() const {
    const std::string caption = m_note.GetCapText();
    // An empty caption falls back to the default subject.
    if (caption.empty())
        return LoadString(IDS_MAIL_DEFAULT_SUBJECT);
    return LoadString(IDS_MAIL_CAPTION_SUBJECT).arg(QString::fromStdString(caption));
}

// The mail program reads the copy after the send has returned, so it cannot stay in the temporary
// folder that goes at exit: it moves into a folder of its own under the mail cache.
std::string CQuillonEditDoc::MergedMailAttachment(bool limitSize) {
    const QString copy = m_pView ? m_pView->MergedMailCopy(limitSize) : QString();
    if (copy.isEmpty())
        return {};
    const std::string kept = platform::MoveToMailCache(platform::PathBytes(copy));
    // When the move fails, the copy is removed and the empty result stops MailPicture from
    // sending.
    if (kept.empty()) {
        QFile::remove(copy);
        ShowMailNotice(Owner(),
                       LoadString(IDS_MAIL_COPY_FAILED).arg(platform::PathText(platform::MailCacheFolder())));
    }
    return kept;
}

// ---- the send in flight ---------------------------------------------------------------------------

bool CQuillonEditDoc::RefuseWhileMailRuns() {
    if (!IsMailRunning())
        return false;
    ShowMailNotice(Owner(), LoadString(IDS_MAIL_BUSY));
    return true;
}

void CQuillonEditDoc::StartMail(CMailMessage message, const std::string& cacheCopy) {
    // Any previous send object is replaced; the callers have already refused while a send was
    // running.
    m_pMail = std::make_unique<MailSend>(std::move(message), cacheCopy, this);
    if (!m_pMail->Start()) {
        // Finish is still called after a failed start, before the object is dropped.
        m_pMail->Finish();
        m_pMail.reset();
        ShowMailNotice(Owner(), LoadString(IDS_MAIL_NO_WORKER));
        return;
    }
    // The states are refreshed so the mail commands reflect the send now running.
    UpdateCommandStates();
}

void CQuillonEditDoc::customEvent(QEvent* event) {
    // Other event types go to QObject's default handler.
    if (event->type() == MailDoneEventType())
        OnMailDone();
    else
        QObject::customEvent(event);
}

void CQuillonEditDoc::OnMailDone() {
    // A done notice that arrives with no send in flight is ignored.
    if (!m_pMail)
        return;
    m_pMail->Finish();
    // The result text is read before reset, because it comes from the send object; an empty text
    // shows no notice.
    const QString text = m_pMail->ResultText();
    m_pMail.reset();
    UpdateCommandStates();
    if (!text.isEmpty())
        ShowMailNotice(Owner(), text);
}
