/*
 * Connects the share hooks to the gallery commands. Each runner takes a ShareRequest, builds the
 * matching wizard or dialog on the stack, runs it modally and returns a ShareOutcome. The folder
 * wizard is fed either an organizer file list or a source folder. The image page and the region
 * export work on the editor view's current document. InstallGalleryRunners binds the three runners
 * to their wizard kinds.
 */
#include "export/GalleryRunners.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/ShareHooks.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/StringTable.h"
#include "app/widgets/FormatText.h"
#include "export/CDlgExportRegions.h"
#include "export/CExportFolderWizard.h"
#include "export/CExportRegionsWizard.h"
#include "export/EditViewRegionExporter.h"
#include "export/SinglePictureExport.h"

#include <string>
#include <vector>

namespace {

ShareOutcome RunFolderWizard(const ShareRequest& request) {
    std::vector<std::string> files; // outlives the wizard, which keeps a pointer to it
    CExportFolderWizard wizard(request.title, request.parent);
    if (request.hasFileList) {
        for (const QString& file : request.files)
            files.push_back(file.toStdString());
        wizard.SetFileList(&files, request.label.toStdString(), request.kind);
    } else if (!request.folder.isEmpty()) {
        wizard.m_settings.SourceFolder = request.folder.toStdString();
        AddTrailingSlash(wizard.m_settings.SourceFolder);
    }
    ShareOutcome outcome;
    // Only an accepted wizard counts as Finished; closing it any other way reports Cancelled.
    outcome.end = wizard.exec() == QDialog::Accepted ? ShareOutcome::End::Finished : ShareOutcome::End::Cancelled;
    return outcome;
}

// The editor view's document comes first. Without a view, the application's document is used only
// when it is a CQuillonEditDoc, and null results when neither exists.
CQuillonEditDoc* CurrentDocument() {
    if (g_pEditView)
        return g_pEditView->GetDocument();
    CQuillonEditApp* app = AfxGetApp();
    return app ? dynamic_cast<CQuillonEditDoc*>(app->Document()) : nullptr;
}

ShareOutcome RunImagePage(const ShareRequest& request) {
    EditViewRegionExporter regions;
    if (CQuillonEditDoc* doc = CurrentDocument())
        ExportImageToHtml(*doc, g_pEditView, &regions, request.fromOrganizer);
    return {};
}

// The editor's Export Regions after its folder was proposed.
ShareOutcome RunRegionExport(const ShareRequest& request) {
    CQuillonEditView* view = g_pEditView;
    if (!view)
        return {};
    CDlgExportRegions dlg;
    dlg.m_strFolder = request.folder;
    if (dlg.exec() != QDialog::Accepted)
        return {};
    QString folder = dlg.m_strFolder;
    // A folder without a trailing separator gets '/', so "out" becomes "out/", while a folder
    // already ending in '\\' keeps it as it is.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    if (!CreateFolderTree(folder.toStdString())) {
        ShowPrompt(request.parent, LoadString(IDS_FOLDER_NOT_CREATED), folder, PromptButtons::Ok);
        return {};
    }
    // The HTML branch passes the folder and the overwrite choice to the region wizard and ignores
    // its result. The other branch writes the region files directly.
    if (dlg.m_bHtml) {
        EditViewRegionExporter regions;
        CExportRegionsWizard wizard(request.title, request.parent);
        wizard.m_strSourceImage = request.picturePath.toStdString();
        wizard.m_settings.DestinationFolder = folder.toStdString();
        wizard.m_settings.OverwriteFlag = dlg.m_bOverwrite;
        wizard.m_pExporter = &regions;
        wizard.exec();
        return {};
    }
    // ExportRegions returns how many regions were written. Opening the folder in the organizer
    // takes precedence over the count message. With zero regions and no organizer nothing is
    // shown, and n = 1 picks the singular text.
    const int n = view->ExportRegions(folder, dlg.m_bOverwrite, nullptr, nullptr);
    CMainFrame* frame = AfxGetApp() ? AfxGetApp()->MainFrame() : nullptr;
    if (dlg.m_bOpenInOrganizer && frame)
        frame->ShowFolderInOrganizer(&folder);
    else if (n != 0)
        ShowPrompt(request.parent,
                   FormatText(LoadString(n == 1 ? IDS_REGION_SAVED : IDS_REGIONS_SAVED), {QString::number(n), folder}),
                   LoadString(IDS_EXPORT_REGIONS_CAPTION), PromptButtons::Ok);
    return {};
}

} // namespace

void InstallGalleryRunners() {
    SetShareRunner(ShareWizard::Gallery, RunFolderWizard);
    SetShareRunner(ShareWizard::ImageHtml, RunImagePage);
    SetShareRunner(ShareWizard::Regions, RunRegionExport);
}
