#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Export to HTML": where the current picture's copy and page go, and whether its regions are
// exported instead (as pages) or besides (as images). The caller fills the members, runs it, and on
// OK reads them; OK creates the folder and stores the overwrite choice, nothing else is written.
class CExportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CExportDlg(QWidget* parent = nullptr);

    int exec() override;
    void accept() override;
    // Shows the members and applies the enabling rules (exec does it first).
    void OnInitDialog();

    // Replaces the folder chooser (tests): the chosen folder, empty when cancelled.
    static void SetFolderChooser(QString (*chooser)(QWidget* parent, const QString& title));

    QString m_strFolder;                 // 1056
    QString m_strHtmlName = QStringLiteral("page.htm"); // 1128
    QString m_strImageName;              // 1034
    bool m_bOverwrite = false;           // 1084, from "Overwrite"
    bool m_bRegionsHtml = false;         // 1117
    bool m_bRegionsImages = false;       // 1115
    bool m_bOpenInOrganizer = false;     // 1116
    int m_nRegions = 0;
    bool m_bFromOrganizer = false;

    QLineEdit* m_pFolder = nullptr;
    QPushButton* m_pBrowse = nullptr;    // 1004
    QLineEdit* m_pHtmlName = nullptr;
    QLineEdit* m_pImageName = nullptr;
    QCheckBox* m_pOverwrite = nullptr;
    QCheckBox* m_pRegionsHtml = nullptr;
    QCheckBox* m_pRegionsImages = nullptr;
    QCheckBox* m_pOpenInOrganizer = nullptr;

private:
    void ReadControls();
    void ShowMembers();
    void OnBrowse();
    void OnOtherOptions();
    void OnRegionsHtml();
    bool Refuse(const QString& text, const QString& caption);
};

// A name typed for a file the export creates: not empty, ".", "..", nor holding '*', '\' or '/'.
bool IsExportFileName(const QString& name);
