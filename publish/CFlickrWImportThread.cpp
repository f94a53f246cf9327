/*
 * Runs the wizard's photo download on this thread and, unless stopped, passes the result to
 * ShowResultPage.
 */
#include "publish/CFlickrWImportThread.h"

#include "publish/CFlickrWizard.h"

CFlickrWImportThread::~CFlickrWImportThread() {
    Kill();
}

int CFlickrWImportThread::Run() {
    if (!m_pOwner)
        return 0;
    const int result = m_pOwner->ImportPhotos();
    if (!IsStopRequested())
        m_pOwner->ShowResultPage(CFlickrWizard::kImport, result);
    return result;
}
