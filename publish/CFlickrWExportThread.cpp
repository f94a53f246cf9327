/*
 * Runs the wizard's folder or selection upload on this thread and, unless stopped, passes the
 * result to ShowResultPage.
 */
#include "publish/CFlickrWExportThread.h"

#include "publish/CFlickrWizard.h"

CFlickrWExportThread::~CFlickrWExportThread() {
    Kill();
}

int CFlickrWExportThread::Run() {
    if (!m_pOwner)
        return 0;
    const int result = m_pOwner->ExportPhotos();
    if (!IsStopRequested())
        m_pOwner->ShowResultPage(CFlickrWizard::kFolderExport, result);
    return result;
}
