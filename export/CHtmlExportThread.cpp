#include "export/CHtmlExportThread.h"

#include "export/CExportFolderWizard.h"
#include "export/CExportRegionsWizard.h"
#include "export/CHtmlExportProgressPage.h"

CHtmlExportThread::~CHtmlExportThread() {
    Kill();
}

int CHtmlExportThread::Run() {
    GalleryWizard* wizard = m_pFolderWizard ? static_cast<GalleryWizard*>(m_pFolderWizard)
                                            : static_cast<GalleryWizard*>(m_pRegionsWizard);
    if (wizard && m_pPage) {
        try {
            wizard->RunExport(*m_pPage);
        } catch (...) {
            // The run reports its own failures; anything else still ends on the cancel page.
        }
    }
    if (m_pPage)
        m_pPage->OnRunEnded();
    return 0;
}
