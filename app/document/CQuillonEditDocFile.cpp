/*
 * Handles the editor document's file commands: moving the open picture to the trash, a round trip
 * through the desktop's default JPEG program, the comment dialog and the help links, plus the
 * command dispatcher and the rules that enable menu actions. OnCommand sends each command id to
 * its handler and then calls UpdateCommandStates. UpdateCommandStates walks a fixed list of ids
 * and asks CommandEnabled for each action's state. CommandEnabled returns true only when the
 * document decides a command; false leaves that action to other code, such as the editor view.
 * Handlers that change the file on disk then bring the files index, the note and the view in line
 * with the disk.
 */
#include "app/document/CQuillonEditDoc.h"

#include "app/document/CDlgComments.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/DocumentView.h"
#include "app/document/ReadOnlyFile.h"
#include "app/document/TrashFile.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/InstallSteps.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>
#include <initializer_list>

namespace {

// Where the help links point when the settings name nothing else.
constexpr const char* kGalleriesSiteSetting = "GalleriesSite";
constexpr const char* kFeedbackMailSetting = "FeedbackMail";
constexpr const char* kDefaultGalleriesSite = "https://galleries.plumavista.example";
constexpr const char* kDefaultFeedbackMail = "feedback@plumavista.example";

// A site setting, used only when it is an https address.
QUrl SiteUrl(const QString& site, const char* path) {
    // Trailing slashes are stripped because every appended path starts with a slash, so a site
    // given with one or several trailing slashes never yields a doubled slash before the path.
    QString base = site;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Strict parsing plus the scheme and host checks turn anything but an https address with a
    // host into an empty, invalid QUrl, which OpenLink then drops, so a bad setting opens nothing.
    const QUrl url(base + QLatin1String(path), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

// An empty stored setting counts as unset, so the built-in default is used.
QString SettingOr(const char* name, const char* fallback) {
    const QString value = ReadSettingString(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// Invalid URLs, including the empty one SiteUrl returns when it rejects a setting, are dropped
// without any message.
void OpenLink(const QUrl& url) {
    if (url.isValid())
        OpenWithDesktop(url);
}

// True when the desktop entry would hand a JPEG picture back to this program.
bool IsOwnDesktopEntry(const QString& entry) {
    // Matches the file name of this program's own desktop entry, and also any entry whose name
    // starts with the fixed prefix in any letter case.
    return entry == QFileInfo(DesktopEntryPath()).fileName() ||
           entry.startsWith(QLatin1String("plumavista"), Qt::CaseInsensitive);
}

} // namespace

// ---- delete ---------------------------------------------------------------------------------------

void CQuillonEditDoc::OnDeleteImage() {
    DocumentPrologue();
    // An empty path means a picture with no file behind it, so there is nothing to delete.
    if (m_strPath.isEmpty())
        return;
    const QString caption = LoadString(IDS_DELETE_CAPTION);
    if (ShowPrompt(nullptr, FormatString(IDS_DELETE_QUESTION, m_strPath), caption, PromptButtons::YesNo) !=
        IDYES)
        return;
    // A read-only file needs a second, separate confirmation; answering No to either prompt leaves
    // the file untouched.
    if (IsReadOnlyFile(m_strPath) && ShowPrompt(nullptr, FormatString(IDS_DELETE_READ_ONLY, m_strPath),
                                                caption, PromptButtons::YesNo) != IDYES)
        return;
    // Nothing else goes unless the file really reached the trash.
    QString refusal;
    if (!MoveFileToTrash(m_strPath, &refusal)) {
        // The failure message is combined with the refusal text that MoveFileToTrash filled in.
        ShowPrompt(Owner(), TrashFailureText(FormatString(IDS_DELETE_FAILED, m_strPath), refusal), caption,
                   PromptButtons::Ok);
        return;
    }
    // These steps run only after the move succeeded: the index entry is removed, the image in
    // memory is emptied and all three change flags are cleared, so no later save prompt can write
    // the deleted picture back.
    GetFilesDB().RemoveImage(platform::PathBytes(m_strPath));
    m_image = platform::Image();
    m_bModified = false;
    m_bHiddenChanges = false;
    m_bPixelsChanged = false;
    if (m_pView)
        m_pView->ShowNoPicture();
    Changed();
}

// ---- external editor ------------------------------------------------------------------------------

void CQuillonEditDoc::OnEditInExternalEditor() {
    DocumentPrologue();
    // Needs an open picture; a path alone is not enough.
    if (!HasPicture())
        return;
    const QString caption = LoadString(IDS_EXTERNAL_EDITOR_CAPTION);
    // Without a default program the desktop would start nothing, yet report success.
    const QString editor = DefaultJpegApplication();
    if (editor.isEmpty()) {
        ShowPrompt(Owner(), FormatString(IDS_EXTERNAL_EDITOR_NONE, m_strPath), caption, PromptButtons::Ok);
        return;
    }
    // If the default program is this one, opening the file would only bring it back here, so the
    // user is told instead.
    if (IsOwnDesktopEntry(editor)) {
        ShowPrompt(Owner(), LoadString(IDS_EXTERNAL_EDITOR_IS_SELF), caption, PromptButtons::Ok);
        return;
    }
    // Tags still pending in the view are written into the note first, so the save question and the
    // packet captured below include them.
    if (m_pView)
        m_pView->CommitTagsToNote();
    // When ConfirmSaveBeforeShare returns false, the round trip stops before anything is opened.
    if (m_bModified && !ConfirmSaveBeforeShare(false))
        return;

    // The display size, pixel size and annotation packet are captured before the other program
    // runs, because afterwards the file may hold different pixels and the note is rebuilt from
    // these saved values.
    int32_t dw = 0, dh = 0;
    m_note.GetDisplaySize(dw, dh);
    const int w0 = m_image.Width();
    const int h0 = m_image.Height();
    const std::string packet = m_note.GetPacketText();
    const QString path = m_strPath;

    // OpenWithDesktop only reports whether the start worked; it does not wait for the other
    // program to finish.
    if (!OpenWithDesktop(QUrl::fromLocalFile(path))) {
        ShowPrompt(Owner(), FormatString(IDS_EXTERNAL_EDITOR_FAILED, path), caption, PromptButtons::Ok);
        return;
    }
    // This Yes/No prompt is what waits for the user to finish editing; any answer but Yes leaves
    // the file as the other program left it and writes nothing back.
    if (ShowPrompt(Owner(), LoadString(IDS_EXTERNAL_EDITOR_TEXT), caption, PromptButtons::YesNo) != IDYES)
        return;

    // The captured packet goes back into the note, and the edited file is decoded only for its
    // dimensions; a file that fails to decode keeps the old size and so takes the same-size path.
    m_note.SetPacketText(packet);
    platform::Image edited;
    const bool decoded = edited.Load(platform::PathBytes(path));
    const int w1 = decoded ? edited.Width() : w0;
    const int h1 = decoded ? edited.Height() : h0;
    m_note.SetDisplaySize(dw, dh);
    bool saved = false;
    {
        // The replacement object lives only for this block: it gets the path when the file is
        // read-only and an empty string otherwise, and it covers just the saves below.
        const platform::ReadOnlyReplacement agreed(IsReadOnlyFile(path) ? platform::PathBytes(path)
                                                                        : std::string());
        // Example: a 1600×1200 picture that comes back as 1600×1200 keeps its matte and is saved
        // with the last flag false.
        if (w1 == w0 && h1 == h0) {
            saved = m_note.SaveToFile(platform::PathBytes(path), platform::PathBytes(path), false);
        } else {
            // The other program resized the picture: positions follow it, the mat covers it.
            m_note.SetImageSize(w0, h0);
            m_note.SetDisplaySize(w1, h1);
            if (m_pView)
                m_pView->ResetMatteToPicture(w1, h1);
            m_note.SetMatte(0, 0, w1, h1, false);
            saved = m_note.SaveToFile(platform::PathBytes(path), platform::PathBytes(path), true);
        }
    }
    // A failed save is reported, yet the document is still reloaded below so that it shows what is
    // on disk.
    if (!saved)
        ReportSaveFailed(path);
    if (m_pView)
        m_pView->OnReload();
    else
        ReloadFromFile();
    // The index takes the picture as the other program left it, with the annotation written back.
    if (saved && HasPicture()) {
        // The index receives a separate note object built from the reloaded note, plus an image
        // built from the reloaded pixels; the width and height passed come from that image.
        CQuillNote indexed(m_note);
        const platform::Image pixels(m_image.Pixels());
        GetFilesDB().AddImageWithNote(platform::PathBytes(path), pixels.Width(), pixels.Height(), &indexed,
                                      true, &pixels);
    }
}

// ---- save failures and their leftovers ------------------------------------------------------------

void CQuillonEditDoc::ReportSaveFailed(const QString& path) {
    QString text = LoadString(IDS_SAVE_FAILED) + QStringLiteral("\n\n") + path;
    // A system error text is appended only when TakeLastWriteError returns nonzero; a zero result
    // leaves the message as the fixed text and the path.
    if (const int error = platform::TakeLastWriteError())
        text += QStringLiteral("\n") + QString::fromLocal8Bit(std::strerror(error));
    ShowPrompt(Owner(), text, LoadString(IDS_SAVE_FAILED_CAPTION), PromptButtons::Ok);
}

void CQuillonEditDoc::RemoveSaveLeftovers(const QString& path) {
    const QFileInfo file(path);
    // Stale save files are cleared for the whole folder that holds path, not for this one file;
    // absolutePath gives that folder even when path is relative.
    platform::RemoveStaleSaveFiles(platform::PathBytes(file.absolutePath()));
}

// ---- comment --------------------------------------------------------------------------------------

void CQuillonEditDoc::OnEditComment() {
    DocumentPrologue();
    if (m_strPath.isEmpty())
        return;
    // The dialog is modal and gets this document; its result is not used here.
    CDlgComments dialog(this, Owner());
    dialog.exec();
}

// ---- help links -----------------------------------------------------------------------------------

void CQuillonEditDoc::OnHelpHome() {
    // The home, feedback-form and forum links all derive from the product site setting, and a site
    // that is not https opens nothing.
    OpenLink(SiteUrl(ReadStringWithDefault(setting::ProductSite), "/"));
}

void CQuillonEditDoc::OnHelpFeedbackForm() {
    OpenLink(SiteUrl(ReadStringWithDefault(setting::ProductSite), "/feedback1.php"));
}

void CQuillonEditDoc::OnHelpFeedbackEmail() {
    const QString address = SettingOr(kFeedbackMailSetting, kDefaultFeedbackMail);
    // One plain address: nothing that could add headers or recipients.
    if (address.contains(QLatin1Char('?')) || address.contains(QLatin1Char('&')) ||
        address.contains(QLatin1Char(',')) || address.count(QLatin1Char('@')) != 1)
        return;
    // The address becomes the mailto path rather than a query, so nothing is added after it.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    OpenLink(url);
}

void CQuillonEditDoc::OnHelpForum() {
    OpenLink(SiteUrl(ReadStringWithDefault(setting::ProductSite), "/forum"));
}

void CQuillonEditDoc::OnHelpOnlineGalleries() {
    // The galleries link has its own setting and falls back to the built-in default.
    OpenLink(SiteUrl(SettingOr(kGalleriesSiteSetting, kDefaultGalleriesSite), "/"));
}

// ---- commands -------------------------------------------------------------------------------------

bool CQuillonEditDoc::OnCommand(int id) {
    // Outside edit mode, organize-mode file commands are reported as not handled.
    if (IsOrganizeModeFileCommand(id) && m_pFrame && !m_pFrame->IsEditMode())
        return false;
    bool enabled = true;
    // A command the document knows to be disabled is consumed: it returns true, and no handler
    // runs.
    if (CommandEnabled(id, enabled) && !enabled)
        return true;
    // Sharing commands are tried before the switch, and a handled one still refreshes the action
    // states.
    if (OnShareCommand(id)) {
        UpdateCommandStates();
        return true;
    }
    switch (id) {
    case ID_NEXT_IMAGE:
        OnNextImage();
        break;
    case ID_PREV_IMAGE:
        OnPrevImage();
        break;
    case ID_FOLDER_PRESENTATION:
        OnFolderPresentation();
        break;
    case ID_DELETE_IMAGE:
        OnDeleteImage();
        break;
    case ID_EXTERNAL_EDITOR:
        OnEditInExternalEditor();
        break;
    case ID_EDIT_COMMENT:
        OnEditComment();
        break;
    case ID_SEND_BY_MAIL:
        OnSendByMail();
        break;
    case ID_MAIL_TAGGED:
        OnMailTagged();
        break;
    case ID_MAIL_MERGED:
        OnMailMerged();
        break;
    case ID_FILE_CLOSE:
        OnFileClose();
        break;
    case ID_FILE_SAVE:
        // Save and save-as get DocumentPrologue here, before DoFileSave and DoFileSaveAs, as the
        // delete, editor and comment handlers do at their own start.
        DocumentPrologue();
        DoFileSave();
        break;
    case ID_FILE_SAVE_AS:
        DocumentPrologue();
        DoFileSaveAs();
        break;
    case ID_HELP_HOME:
        OnHelpHome();
        break;
    case ID_HELP_FEEDBACK_FORM:
        OnHelpFeedbackForm();
        break;
    case ID_HELP_FEEDBACK_EMAIL:
        OnHelpFeedbackEmail();
        break;
    case ID_HELP_FORUM:
        OnHelpForum();
        break;
    case ID_HELP_ONLINE_GALLERIES:
        OnHelpOnlineGalleries();
        break;
    default:
        return false;
    }
    // A handled command may change the picture, the folder position or the mail state, so every
    // listed action's enabled state is computed again.
    UpdateCommandStates();
    return true;
}

namespace {

// The editor's command that stops the presentations.
constexpr int kStopShows = 32818;

// Picture commands that the editor view enables itself once it exists.
bool IsViewDecided(int id) {
    switch (id) {
    case ID_VIEW_REAL_SIZE:
    case ID_VIEW_FIT_TO_SCREEN:
    case ID_SHOW_TAGS:
    case ID_SAVE_MERGED:
    case ID_RESIZE_IMAGE:
    case ID_EXPORT_TAGS_XML:
    case ID_IMPORT_TAGS_XML:
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
        return true;
    default:
        return false;
    }
}

// Commands enabled exactly when a picture is open.
bool NeedsPicture(int id) {
    switch (id) {
    case ID_VIEW_REAL_SIZE:
    case ID_VIEW_FIT_TO_SCREEN:
    case ID_ADD_TAG:
    case ID_DELETE_TAG:
    case ID_DELETE_KEY:
    case ID_DELETE_ALL:
    case ID_SHOW_TAGS:
    case ID_SAVE_MERGED:
    case ID_FIT_OR_REAL_SIZE:
    case ID_RESIZE_IMAGE:
    case ID_INNER_DATA:
    case ID_DELETE_IMAGE:
    case kStopShows:
    case ID_EXPORT_TAGS_XML:
    case ID_IMPORT_TAGS_XML:
    case ID_SEND_BY_MAIL:
    case ID_EXPORT_IMAGE_HTML:
    case ID_EXPORT_IMAGE_FLICKR:
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
    case ID_EXTERNAL_EDITOR:
    case ID_MAIL_TAGGED:
    case ID_MAIL_MERGED:
    case ID_FILE_CLOSE:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
        return true;
    default:
        return false;
    }
}

// Sharing commands whose wizards are not part of the program yet; a wizard's commands become
// available once its runner is installed.
bool IsUnavailableShare(int id) {
    // Only commands that belong to a share wizard can be unavailable, and they are unavailable
    // exactly while that wizard's runner is missing.
    if (const auto wizard = ShareWizardOf(id))
        return !HasShareRunner(*wizard);
    return false;
}

} // namespace

// Returns true when the document decides the command, with enabled set; false means it has no say
// and leaves enabled as passed. Checks run in this order: missing share wizards, other sharing
// commands, the named cases, then commands that need a picture.
bool CQuillonEditDoc::CommandEnabled(int id, bool& enabled) {
    if (IsUnavailableShare(id)) {
        enabled = false;
        return true;
    }
    if (ShareWizardOf(id)) {
        enabled = ShareCommandEnabled(id);
        return true;
    }
    switch (id) {
    case ID_NEXT_IMAGE:
    case ID_FOLDER_PRESENTATION:
        // CanStepNext lists the folder, so this check reads the disk. Folder presentation stays
        // enabled while it runs, even at the last file, so the show can still be stopped.
        enabled = CanStepNext() || (id == ID_FOLDER_PRESENTATION && m_bFolderSlideShow);
        return true;
    case ID_PREV_IMAGE:
        enabled = CanStepPrev();
        return true;
    case ID_EDIT_COMMENT:
    case ID_DELETE_IMAGE: // a pasted picture has no file to delete
        enabled = !m_strPath.isEmpty() && HasPicture();
        return true;
    case ID_SEND_BY_MAIL:
    case ID_MAIL_TAGGED:
    case ID_MAIL_MERGED:
        // Mail needs a picture and no send in flight; the merged variant also needs a view that
        // can make a merged copy.
        enabled = HasPicture() && !IsMailRunning() &&
                  (id != ID_MAIL_MERGED || (m_pView && m_pView->CanMakeMergedMailCopy()));
        return true;
    default:
        break;
    }
    // Ids outside NeedsPicture are not the document's to decide.
    if (!NeedsPicture(id))
        return false;
    // Once a view exists and a view factory is registered, the view sets these itself, so the
    // document returns false.
    if (IsViewDecided(id) && m_pView && GetEditViewFactory())
        return false;
    enabled = HasPicture();
    return true;
}

void CQuillonEditDoc::UpdateCommandStates() {
    // Without a frame there are no actions to update.
    if (!m_pFrame)
        return;
    // Ids missing from this list keep whatever state was last set on their action.
    for (int id : std::initializer_list<int>{ID_NEXT_IMAGE,
                                             ID_PREV_IMAGE,
                                             ID_FOLDER_PRESENTATION,
                                             ID_EDIT_COMMENT,
                                             ID_VIEW_REAL_SIZE,
                                             ID_VIEW_FIT_TO_SCREEN,
                                             ID_ADD_TAG,
                                             ID_DELETE_TAG,
                                             ID_DELETE_KEY,
                                             ID_DELETE_ALL,
                                             ID_SHOW_TAGS,
                                             ID_SAVE_MERGED,
                                             ID_FIT_OR_REAL_SIZE,
                                             ID_RESIZE_IMAGE,
                                             ID_INNER_DATA,
                                             ID_DELETE_IMAGE,
                                             kStopShows,
                                             ID_EXPORT_TAGS_XML,
                                             ID_IMPORT_TAGS_XML,
                                             ID_SEND_BY_MAIL,
                                             ID_EXPORT_IMAGE_HTML,
                                             ID_EXPORT_IMAGE_FLICKR,
                                             ID_ZOOM_IN,
                                             ID_ZOOM_OUT,
                                             ID_EXTERNAL_EDITOR,
                                             ID_MAIL_TAGGED,
                                             ID_MAIL_MERGED,
                                             ID_FILE_CLOSE,
                                             ID_FILE_SAVE,
                                             ID_FILE_SAVE_AS,
                                             ID_FILE_PRINT,
                                             ID_FILE_PRINT_PREVIEW,
                                             ID_PUBLISH_TO_BLOG,
                                             ID_FLICKR,
                                             ID_EXPORT_FOLDER_FLICKR,
                                             ID_IMPORT_FROM_FLICKR,
                                             ID_EXPORT_FOLDER_HTML}) {
        QAction* action = m_pFrame->Action(id);
        bool enabled = true;
        // Organize-mode file commands are skipped outside edit mode, matching OnCommand.
        if (IsOrganizeModeFileCommand(id) && !m_pFrame->IsEditMode())
            continue;
        // An action is changed only when it exists and CommandEnabled decides it; otherwise its
        // state is left as it was.
        if (action && CommandEnabled(id, enabled))
            action->setEnabled(enabled);
    }
}
