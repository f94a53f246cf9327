/*
 * Exports the open document's picture as a copy plus an HTML page built from the export template,
 * driven by one modal dialog. ExportImageToHtml shows the dialog and hands off to the regions
 * wizard when region pages are chosen. Otherwise it checks both targets, renders the page text,
 * writes the copy and the page, and shows the result. WriteHtmlPage renders that page from the
 * document's note and the view's style. The chosen folder is stored back in the document, where
 * the next export starts.
 */
#include "export/SinglePictureExport.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/ReadOnlyFile.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "export/CExportDlg.h"
#include "export/CExportRegionsWizard.h"
#include "export/GalleryPageWriter.h"
#include "export/GalleryTemplates.h"
#include "export/PageFragments.h"
#include "export/RegionExporter.h"
#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/OutputFolder.h"

#include <QFile>
#include <QUrl>

namespace {

// Result codes written with each history row: done once the result has been shown, cancelled when
// the dialog is closed without accepting.
constexpr int kResultDone = 0;
constexpr int kResultCancelled = 4;
constexpr int kHistoryFlags = 16;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Copies the view's fonts, colours, matte colour and both transparency switches into one PageStyle
// for the page fragments.
PageStyle ViewStyle(const CQuillonEditView& view) {
    PageStyle s;
    s.tagFont = view.TagFont();
    s.captionFont = view.CaptionFont();
    s.tagBack = view.TagBackColor();
    s.tagText = view.TagTextColor();
    s.captionBack = view.CaptionBackColor();
    s.captionText = view.CaptionTextColor();
    s.callout = view.CalloutColor();
    s.matte = view.m_matte.m_crColor;
    s.transparentTags = view.TransparentTags();
    s.transparentCaption = view.TransparentCaption();
    return s;
}

// Adds one history row for this picture and folder; the picture path goes through
// QFile::encodeName, so it is stored in the local 8-bit file name encoding.
void RecordHistory(const QString& picture, const QString& folder, int result) {
    GetFilesDB().AddHistory(QFile::encodeName(picture).toStdString(), "Export To Html", "Html",
                            folder.toStdString(), {}, {}, result, kHistoryFlags, 0, 0);
}

// The 61285 question for an existing target; false when the user keeps the file.
bool MayReplace(QWidget* owner, const QString& path, bool overwrite) {
    // With overwrite set, or with nothing at the path, no question is asked; otherwise only a Yes
    // answer lets the export go on.
    if (overwrite || !platform::OutputExists(QFile::encodeName(path).toStdString()))
        return true;
    return ShowPrompt(owner, FormatString(IDS_EXPORT_EXISTS, path), LoadString(IDS_EXPORT_EXISTS_CAPTION),
                      PromptButtons::YesNo) == IDYES;
}

// The detail, when given, goes on its own line under the general failure text.
void ReportFailed(QWidget* owner, const QString& detail) {
    QString text = LoadString(IDS_EXPORT_FAILED);
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    ShowPrompt(owner, text, LoadString(IDS_EXPORT_FAILED_CAPTION), PromptButtons::Ok);
}

// The wizard gets the source picture, the dialog's folder and overwrite choice and the caller's
// exporter, and runs modally.
void RunRegionsWizard(QWidget* owner, const CExportDlg& dlg, const QString& picture, RegionExporter* regions) {
    CExportRegionsWizard wizard(LoadString(IDS_EXPORT_REGIONS_CAPTION), owner);
    wizard.m_strSourceImage = picture.toStdString();
    wizard.m_settings.DestinationFolder = dlg.m_strFolder.toStdString();
    wizard.m_settings.OverwriteFlag = dlg.m_bOverwrite;
    wizard.m_pExporter = regions;
    wizard.exec();
}

} // namespace

bool WriteHtmlPage(const CQuillonEditDoc& doc, const CQuillonEditView* view, const std::string& picturePath,
                   std::string& page, std::string& templatePath) {
    // The page is cleared first, so a false return from a missing template always leaves it empty.
    page.clear();
    GalleryTemplates templates;
    TemplateProblem problem;
    if (!templates.LoadPage(GalleryTemplates::Export, problem, templatePath))
        return false;
    const PageStyle style = view ? ViewStyle(*view) : PageStyle::FromNote(doc.m_note);
    PageFragments f;
    PageFragments::FromNote(doc.m_note, doc.m_nOutWidth, doc.m_nOutHeight, style, true, f);
    // Only the part after the last '/' reaches the page writer: "/pics/beach.jpg" gives
    // "beach.jpg", and a path without '/' is used whole.
    const std::size_t slash = picturePath.find_last_of('/');
    const std::string name = slash == std::string::npos ? picturePath : picturePath.substr(slash + 1);
    page = GalleryPageWriter::ExportPageText(templates, f, name);
    // An empty rendering also counts as failure; templatePath then holds what LoadPage set.
    return !page.empty();
}

void ExportImageToHtml(CQuillonEditDoc& doc, CQuillonEditView* view, RegionExporter* regions, bool fromOrganizer) {
    doc.DocumentPrologue();
    const QString picture = doc.m_strPath;
    // Prompts are parented to the window of the document's view, or to no window when the document
    // has no view.
    QWidget* owner = doc.View() ? doc.View()->window() : nullptr;

    // 2. The dialog, prepared from the picture's name and the last export folder.
    const QString title = Q(GetTitlePart(picture.toStdString()));
    CExportDlg dlg(owner);
    dlg.m_strImageName = title + QStringLiteral(".jpg");
    dlg.m_strHtmlName = title + QStringLiteral(".htm");
    // A first export proposes a folder under the documents folder named after the picture's title.
    if (doc.m_strExportFolder.isEmpty())
        doc.m_strExportFolder = Q(GetDocumentsFolder()) + QStringLiteral("Plumavista Pictures/") + title;
    dlg.m_strFolder = doc.m_strExportFolder;
    // Region options are offered only when a view and a region exporter are both present and the
    // view reports regions; m_nRegions is 1 or 0, never a count.
    dlg.m_nRegions = view && regions && view->HasRegions(true) ? 1 : 0;
    dlg.m_bFromOrganizer = fromOrganizer;
    // A cancel records the folder the document had before the dialog, which is left unchanged.
    if (dlg.exec() != QDialog::Accepted) {
        RecordHistory(picture, doc.m_strExportFolder, kResultCancelled);
        return;
    }
    // Stored before anything is written, so the next export proposes this folder even when this
    // one fails.
    doc.m_strExportFolder = dlg.m_strFolder;
    const QString folder = dlg.m_strFolder;

    // 5. The regions as pages instead of the picture's page.
    if (dlg.m_bRegionsHtml && dlg.m_nRegions > 0) {
        RunRegionsWizard(owner, dlg, picture, regions);
        return;
    }

    // 6. The targets; the picture itself is never replaced.
    const QString jpg = folder + dlg.m_strImageName;
    const QString htm = folder + dlg.m_strHtmlName;
    // A copy onto the picture's own path is skipped rather than refused; only the page may not
    // land on the picture.
    const bool copyIsPicture = IsSameFile(jpg, picture);
    if (IsSameFile(htm, picture)) {
        ReportFailed(owner, FormatString(IDS_EXPORT_WOULD_REPLACE_PICTURE, htm));
        return;
    }
    // Short-circuit order: a refused copy target skips the page question, and a copy onto the
    // picture itself is never asked about.
    if ((!copyIsPicture && !MayReplace(owner, jpg, dlg.m_bOverwrite)) || !MayReplace(owner, htm, dlg.m_bOverwrite))
        return;

    // 7. The page first, so a missing template writes nothing; then the copy and the page.
    std::string page;
    std::string templatePath;
    // The page is rendered from the copy's target path, whose file name is what the page writer
    // gets.
    if (!WriteHtmlPage(doc, view, jpg.toStdString(), page, templatePath)) {
        ReportFailed(owner, FormatString(IDS_EXPORT_TEMPLATE_PROBLEM, Q(templatePath)));
        return;
    }
    // The page is written only after the copy succeeds, so a failed copy writes no page.
    if ((!copyIsPicture && !platform::CopyToOutputFile(picture.toStdString(), jpg.toStdString())) ||
        !platform::WriteOutputFile(htm.toStdString(), page)) {
        ReportFailed(owner, {});
        return;
    }

    // 8. Region images besides, then where the user looks at the result.
    if (dlg.m_bRegionsImages && dlg.m_nRegions > 0 && view)
        view->ExportRegions(folder, dlg.m_bOverwrite, nullptr, nullptr);
    // Without an application object or main frame, the page opens through the desktop even when
    // the organizer was chosen.
    CMainFrame* frame = AfxGetApp() ? AfxGetApp()->MainFrame() : nullptr;
    if (dlg.m_bOpenInOrganizer && frame)
        frame->ShowFolderInOrganizer(&folder);
    else
        OpenWithDesktop(QUrl::fromLocalFile(htm));
    // Reached only after both files were written and the result was shown.
    RecordHistory(picture, folder, kResultDone);
}
