#pragma once

#include "export/GalleryWizardPage.h"

class CVektLinkCtrl;
class QLabel;

// The last page after a completed export: the statistics and links to the index page (opened in
// the browser) and to the gallery folder (opened in the file manager).
class CHtmlExportCompletePage : public GalleryWizardPage {
    Q_OBJECT
public:
    explicit CHtmlExportCompletePage(bool regionsMode);

    void initializePage() override;
    int nextId() const override { return -1; }

    bool m_bRegionsMode = false;
    QString m_strStatistics;
    CVektLinkCtrl* m_pIndexLink = nullptr;  // 1098
    CVektLinkCtrl* m_pFolderLink = nullptr; // 1101
    QLabel* m_pStatistics = nullptr;        // 1107
    QLabel* m_pDone = nullptr;
};

// Makes a link that opens a local file or folder with the desktop's program for it.
CVektLinkCtrl* MakeLocalLink(QWidget* parent, const char* objectName);
// Points the link at a local path (address and tool tip) with the given text.
void SetLocalLink(CVektLinkCtrl* link, const QString& path, const QString& text);
