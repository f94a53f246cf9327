#pragma once

#include "annotation/STDThread.h"

class CExportFolderWizard;
class CExportRegionsWizard;
class CHtmlExportProgressPage;

// The worker of a gallery export: runs the folder wizard's or the regions wizard's export (exactly
// one of the two pointers is set before Start) and reports through the progress page. It owns
// neither wizard and touches no widget.
class CHtmlExportThread : public STDThread {
public:
    ~CHtmlExportThread() override;

    int Run() override;

    CExportFolderWizard* m_pFolderWizard = nullptr;
    CExportRegionsWizard* m_pRegionsWizard = nullptr;
    CHtmlExportProgressPage* m_pPage = nullptr;
};
