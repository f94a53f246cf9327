/*
 * Runs the wizard's current-picture upload on this thread and, unless stopped, passes the result
 * to ShowResultPage.
 */
#include "publish/CFlickrWExportFileThread.h"

#include "publish/CFlickrWizard.h"

CFlickrWExportFileThread::~CFlickrWExportFileThread() {
    Kill();
}

int CFlickrWExportFileThread::Run() {
    if (!m_pOwner)
        return 0;
    const int result = m_pOwner->ExportCurrentPhoto();
    if (!IsStopRequested())
        m_pOwner->ShowResultPage(CFlickrWizard::kFileExport, result);
    return result;
}
