#include "export/GalleryRunners.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/ShareHooks.h"
#include "export/CExportFolderWizard.h"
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
    outcome.end = wizard.exec() == QDialog::Accepted ? ShareOutcome::End::Finished : ShareOutcome::End::Cancelled;
    return outcome;
}

CQuillonEditDoc* CurrentDocument() {
    if (g_pEditView)
        return g_pEditView->GetDocument();
    CQuillonEditApp* app = AfxGetApp();
    return app ? dynamic_cast<CQuillonEditDoc*>(app->Document()) : nullptr;
}

ShareOutcome RunImagePage(const ShareRequest& request) {
    if (CQuillonEditDoc* doc = CurrentDocument())
        ExportImageToHtml(*doc, g_pEditView, nullptr, request.fromOrganizer);
    return {};
}

} // namespace

void InstallGalleryRunners() {
    SetShareRunner(ShareWizard::Gallery, RunFolderWizard);
    SetShareRunner(ShareWizard::ImageHtml, RunImagePage);
}
