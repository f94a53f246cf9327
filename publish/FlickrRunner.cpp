/*
 * Turns a share request into a modal CFlickrWizard run. It copies the picture path, the optional
 * file list, the folder and the start flags, then runs the wizard. InstallFlickrRunner registers
 * it as the Flickr share runner.
 */
#include "publish/FlickrRunner.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/ShareHooks.h"
#include "publish/CFlickrWizard.h"

namespace {

ShareOutcome RunFlickrWizard(const ShareRequest& request) {
    CFlickrWizard wizard(request.title, request.parent, 0, request.mode);
    wizard.m_strFilePath = request.picturePath.toStdString();
    if (request.hasFileList) {
        for (const QString& file : request.files)
            wizard.m_selection.push_back(file.toStdString());
    }
    if (!request.folder.isEmpty()) {
        wizard.m_strFolder = request.folder.toStdString();
        // The trailing slash lets later code append file names directly.
        AddTrailingSlash(wizard.m_strFolder);
    }
    if (request.importOnly)
        wizard.SetImportOnly();
    if (request.startAtExportParams)
        wizard.StartAtExportParams();
    wizard.exec();
    // The outcome is empty however the wizard ended.
    return {};
}

} // namespace

void InstallFlickrRunner() {
    SetShareRunner(ShareWizard::Flickr, RunFlickrWizard);
}
