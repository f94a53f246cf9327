#pragma once

#include "export/GalleryWizardPage.h"

class CExportFolderWizard;
class CVektLinkCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// First page of the folder wizard: where the pictures come from (a folder, or the organizer's list
// shown read-only), where the gallery goes, and the run's flags.
class CHtmlExportFolderPage : public GalleryWizardPage {
    Q_OBJECT
public:
    CHtmlExportFolderPage();

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;
    bool OnKillActive() override;
    void OnReset() override;

    // Replaces the folder chooser (tests): returns the chosen folder, empty when cancelled.
    static void SetFolderChooser(QString (*chooser)(QWidget* parent, const QString& title));

    QString m_strSource;
    QString m_strDestination;
    bool m_bSubfolders = false;
    bool m_bTagged = false;
    bool m_bOverwrite = false;
    bool m_bMatte = false;
    bool m_bSkip = false;
    bool m_bRemember = false;
    bool m_bListMode = false;

    QLabel* m_pFromLabel = nullptr;       // 1120
    QLineEdit* m_pSource = nullptr;       // 1137
    QPushButton* m_pSourceBrowse = nullptr; // 1086
    CVektLinkCtrl* m_pOpenSource = nullptr; // 1087
    QCheckBox* m_pSubfolders = nullptr;   // 1064
    QLineEdit* m_pDestination = nullptr;  // 1130
    QPushButton* m_pDestinationBrowse = nullptr; // 1144
    QCheckBox* m_pTagged = nullptr;       // 1089
    QCheckBox* m_pOverwrite = nullptr;    // 1084
    QCheckBox* m_pMatte = nullptr;        // 1091
    QCheckBox* m_pSkip = nullptr;         // 1139
    QCheckBox* m_pRemember = nullptr;     // 1103
    QPlainTextEdit* m_pList = nullptr;    // 1145

private:
    CExportFolderWizard* Wizard() const;
    void OnInitDialog();
    void ReadControls();
    void ShowMembers();
    void WriteToSheet();
    void OnBrowseSource();
    void OnBrowseDestination();
    void OnSourceEdited();
    void AutoDestination();
    bool SameFolders() const;

    bool m_bInitialised = false;
};
