#pragma once

#include "export/GalleryWizardPage.h"

class CVektLinkCtrl;

// The last page after a cancelled or failed export: what was left behind, and a link to the
// gallery folder to clean it up.
class CHtmlExportCancelPage : public GalleryWizardPage {
    Q_OBJECT
public:
    explicit CHtmlExportCancelPage(bool regionsMode);

    void initializePage() override;
    int nextId() const override { return -1; }

    bool m_bRegionsMode = false;
    CVektLinkCtrl* m_pFolderLink = nullptr; // 1101
};
