#pragma once

#include "export/GalleryWizardPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// Second page of the folder wizard: sizes, quality, labels, the index and the slide show. The
// regions wizard's first page is the same without the resize and quality rows.
class CHtmlExportImagePage : public GalleryWizardPage {
    Q_OBJECT
public:
    CHtmlExportImagePage();

    void initializePage() override;
    bool validatePage() override { return OnKillActive(); }
    int nextId() const override;
    bool OnKillActive() override;
    void OnReset() override;

    int m_nResize = 0;
    int m_nMaxSize = 0;
    int m_nQuality = 0;
    QString m_strSubfolder;
    bool m_bImageCaption = false;
    bool m_bImageFile = false;
    bool m_bImageDate = false;
    int m_nThumbnailSize = 0;
    int m_nColumns = 0;
    QString m_strIndexName;
    QString m_strIndexTitle;
    bool m_bThumbCaption = false;
    bool m_bThumbFile = false;
    bool m_bThumbDate = false;
    int m_nDelay = 0;

    QComboBox* m_pResize = nullptr;      // 1079
    QLabel* m_pMaxSizeLabel = nullptr;   // 1090
    QLineEdit* m_pMaxSize = nullptr;     // 1138
    QLineEdit* m_pQuality = nullptr;     // 1024
    QLineEdit* m_pSubfolder = nullptr;   // 1122
    QCheckBox* m_pImageCaption = nullptr; // 1092
    QCheckBox* m_pImageFile = nullptr;   // 1093
    QCheckBox* m_pImageDate = nullptr;   // 1094
    QLineEdit* m_pThumbnailSize = nullptr; // 1099
    QLineEdit* m_pColumns = nullptr;     // 1142
    QLineEdit* m_pIndexName = nullptr;   // 1005
    QLineEdit* m_pIndexTitle = nullptr;  // 1006
    QCheckBox* m_pThumbCaption = nullptr; // 1095
    QCheckBox* m_pThumbFile = nullptr;   // 1121
    QCheckBox* m_pThumbDate = nullptr;   // 1097
    QLineEdit* m_pDelay = nullptr;       // 1102

protected:
    // regions: the regions wizard's page, without resize and quality.
    explicit CHtmlExportImagePage(bool regions);

private:
    bool ReadControls();
    void ShowMembers();
    void LoadFromSheet();
    void WriteToSheet();
    void ApplySizeRule();

    bool m_bRegions = false;
};
