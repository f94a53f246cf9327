// The document's share launchers: each makes the picture on disk current, then hands its wizard the
// input through the runner main() installed (app/shell/ShareHooks.h). The blog run leaves its
// outcome in the sharing history.

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/DocumentView.h"
#include "app/shell/CommandIds.h"
#include "app/shell/ShareHooks.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/FileNames.h"

#include <QFile>

namespace {

// PublishToBlog asks before going on when either output side is over this; for example 1200×800
// asks, while 1024×1024 goes straight to the wizard.
constexpr int kMaxBlogSide = 1024;
// Passed unchanged as the flags argument of every blog history row RecordBlogOutcome writes.
constexpr int kHistoryFlags = 2;
// The result value of a blog history row whose wizard finished; kResultFailed is used for any
// other end that is not a cancel.
constexpr int kResultFinished = 0;
constexpr int kResultFailed = 4;

// QString::toStdString gives UTF-8 bytes, the form the history database calls here take.
std::string Native(const QString& text) {
    return text.toStdString();
}

} // namespace

// Fills only the wizard, the parent window and a title; callers then set the picture, folder, file
// list or flags they need. Blog, Flickr and Gallery get fixed titles, and ImageHtml and Regions
// take theirs from the string table.
ShareRequest CQuillonEditDoc::MakeShareRequest(ShareWizard wizard) const {
    ShareRequest request;
    request.wizard = wizard;
    request.parent = Owner();
    switch (wizard) {
    case ShareWizard::Blog:
        request.title = QStringLiteral("Blog Upload");
        break;
    case ShareWizard::Flickr:
        request.title = QStringLiteral("Flickr Wizard");
        break;
    case ShareWizard::Gallery:
        request.title = QStringLiteral("Export Wizard");
        break;
    case ShareWizard::ImageHtml:
        request.title = LoadString(IDS_EXPORT_DLG_TITLE);
        break;
    case ShareWizard::Regions:
        request.title = LoadString(IDS_EXPORT_REGIONS_CAPTION);
        break;
    }
    return request;
}

// Only the three single-picture commands need a loaded picture that has a path on disk, because
// they hand the wizard that file; folder exports and import stay enabled without one.
bool CQuillonEditDoc::ShareCommandEnabled(int id) const {
    switch (id) {
    case ID_PUBLISH_TO_BLOG:
    case ID_EXPORT_IMAGE_FLICKR:
    case ID_EXPORT_IMAGE_HTML:
        return HasPicture() && !m_strPath.isEmpty();
    default:
        return true;
    }
}

// True when the id is a share command run here; false lets the caller route the id elsewhere.
bool CQuillonEditDoc::OnShareCommand(int id) {
    switch (id) {
    case ID_PUBLISH_TO_BLOG:
        OnPublishToBlog();
        return true;
    case ID_FLICKR:
        OnFlickrExportImport();
        return true;
    case ID_IMPORT_FROM_FLICKR:
        OnImportFromFlickr();
        return true;
    case ID_EXPORT_IMAGE_FLICKR:
        OnExportImageToFlickr();
        return true;
    case ID_EXPORT_FOLDER_FLICKR:
        OnExportFolderToFlickr();
        return true;
    case ID_EXPORT_FOLDER_HTML:
        OnExportFolderToHtml();
        return true;
    case ID_EXPORT_IMAGE_HTML:
        OnExportImageToHtml();
        return true;
    default:
        return false;
    }
}

// ---- blog ------------------------------------------------------------------------------------------

void CQuillonEditDoc::OnPublishToBlog() {
    DocumentPrologue();
    // With false, an unchanged picture goes on without the mat check; a modified one is first
    // confirmed and saved, and an untitled one passes through Save As. A cancel or a failed save
    // stops the upload.
    if (!ConfirmSaveBeforeShare(false))
        return;
    PublishToBlog();
}

void CQuillonEditDoc::PublishToBlog() {
    // Runs the prologue itself as well, so it also works when called directly without the save
    // question.
    DocumentPrologue();
    if (m_nOutWidth > kMaxBlogSide || m_nOutHeight > kMaxBlogSide) {
        if (ShowPrompt(Owner(), LoadString(IDS_TOO_LARGE_FOR_BLOG),
                       LoadString(IDS_TOO_LARGE_FOR_BLOG_CAPTION), PromptButtons::YesNo) != IDYES)
            return;
    }
    ShareRequest request = MakeShareRequest(ShareWizard::Blog);
    // The wizard reads the file on disk, which the save step above made current, not the pixels in
    // memory.
    request.picturePath = m_strPath;
    RecordBlogOutcome(RunShareWizard(request));
}

// A cancelled run leaves no row. A finished run stores the service and URL with empty error text
// and zero context and code. Any other end stores the error text, context and code with the failed
// result.
void CQuillonEditDoc::RecordBlogOutcome(const ShareOutcome& outcome) {
    if (outcome.end == ShareOutcome::End::Cancelled)
        return;
    const bool finished = outcome.end == ShareOutcome::End::Finished;
    GetFilesDB().AddHistory(platform::PathBytes(m_strPath), "Publication To Blogs", Native(outcome.service),
                            Native(outcome.url), {}, finished ? std::string() : Native(outcome.errorText),
                            finished ? kResultFinished : kResultFailed, kHistoryFlags,
                            finished ? 0 : outcome.errorContext, finished ? 0 : outcome.errorCode);
}

// ---- photo-sharing service -------------------------------------------------------------------------

void CQuillonEditDoc::OnFlickrExportImport() {
    DocumentPrologue();
    // With true, even an unchanged picture must pass the view's tags-inside-mat check, and a
    // refusal there stops the wizard.
    if (!ConfirmSaveBeforeShare(true))
        return;
    ShareRequest request = MakeShareRequest(ShareWizard::Flickr);
    request.picturePath = m_strPath;
    RunShareWizard(request);
}

void CQuillonEditDoc::OnImportFromFlickr() {
    DocumentPrologue();
    if (!ConfirmSaveBeforeShare(true))
        return;
    ShareRequest request = MakeShareRequest(ShareWizard::Flickr);
    request.picturePath = m_strPath;
    // The same Flickr wizard is opened on the current picture, with the request limited to import.
    request.importOnly = true;
    RunShareWizard(request);
}

void CQuillonEditDoc::OnExportImageToFlickr() {
    DocumentPrologue();
    if (!ConfirmSaveBeforeShare(true))
        return;
    ExportImageToFlickr();
}

// Skips the save question, so the caller must already have made the file on disk current; mode 1
// is passed to the wizard as it stands.
void CQuillonEditDoc::ExportImageToFlickr() {
    DocumentPrologue();
    ShareRequest request = MakeShareRequest(ShareWizard::Flickr);
    request.mode = 1;
    request.picturePath = m_strPath;
    // The wizard's workers record each upload themselves.
    RunShareWizard(request);
}

void CQuillonEditDoc::OnExportFolderToFlickr() {
    DocumentPrologue();
    if (!ConfirmSaveBeforeShare(true))
        return;
    // An empty folder is passed, so the wizard gets no folder from the document.
    RunFlickrWizardForFolder(QString());
}

void CQuillonEditDoc::RunFlickrWizardForFolder(const QString& folder) {
    DocumentPrologue();
    ShareRequest request = MakeShareRequest(ShareWizard::Flickr);
    request.folder = folder;
    // The wizard is asked to open at its export parameters rather than its first page.
    request.startAtExportParams = true;
    RunShareWizard(request);
}

void CQuillonEditDoc::RunFlickrWizardForSelection(const QStringList* files) {
    DocumentPrologue();
    ShareRequest request = MakeShareRequest(ShareWizard::Flickr);
    // Without a list, hasFileList and files are not set here, so the wizard gets only the
    // export-parameters start.
    if (files) {
        request.hasFileList = true;
        request.files = *files;
    }
    request.startAtExportParams = true;
    RunShareWizard(request);
}

// ---- HTML gallery ----------------------------------------------------------------------------------

void CQuillonEditDoc::OnExportFolderToHtml() {
    DocumentPrologue();
    // The view's tags go into the note before the save question, so a save it leads to writes
    // them; no mat check follows, since false is passed.
    if (m_pView)
        m_pView->CommitTagsToNote();
    if (!ConfirmSaveBeforeShare(false))
        return;
    ExportFolderToHtml(nullptr);
}

void CQuillonEditDoc::ExportFolderToHtml(const QString* folder) {
    DocumentPrologue();
    ShareRequest request = MakeShareRequest(ShareWizard::Gallery);
    // A null folder leaves the request's folder unset.
    if (folder)
        request.folder = *folder;
    RunShareWizard(request);
}

void CQuillonEditDoc::OnExportImageToHtml() {
    DocumentPrologue();
    if (!ConfirmSaveBeforeShare(true))
        return;
    ExportImageToHtml(false);
}

void CQuillonEditDoc::ExportImageToHtml(bool fromOrganizer) {
    DocumentPrologue();
    // Checked again here because this entry is also reached without OnExportImageToHtml, for
    // example from the organizer, where no save question ran.
    if (!HasPicture() || m_strPath.isEmpty())
        return;
    ShareRequest request = MakeShareRequest(ShareWizard::ImageHtml);
    request.picturePath = m_strPath;
    request.fromOrganizer = fromOrganizer;
    // The runner records the export in the sharing history itself.
    RunShareWizard(request);
}

void CQuillonEditDoc::ExportSelectionToHtml(const QStringList* files, const QString& label, int kind) {
    DocumentPrologue();
    // A null list ends the call without opening the gallery wizard.
    if (!files)
        return;
    ShareRequest request = MakeShareRequest(ShareWizard::Gallery);
    request.hasFileList = true;
    request.files = *files;
    request.label = label;
    request.kind = kind;
    RunShareWizard(request);
}
