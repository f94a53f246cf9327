#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Export Regions as Separate Images": the folder for the region files, and whether they are
// shown in the organizer afterwards or become an HTML gallery instead (the two exclude each other).
// The caller sets the folder, runs it and on OK reads the members; the folder is taken as typed.
class CDlgExportRegions : public QDialog {
    Q_OBJECT
public:
    explicit CDlgExportRegions(QWidget* parent = nullptr);

    int exec() override;
    void accept() override;
    void OnInitDialog();

    QString m_strFolder;             // 1145
    bool m_bOpenInOrganizer = false; // 1115
    bool m_bOverwrite = false;       // 1116
    bool m_bHtml = false;            // 1117

    QLineEdit* m_pFolder = nullptr;
    QPushButton* m_pBrowse = nullptr; // 1042
    QCheckBox* m_pOpenInOrganizer = nullptr;
    QCheckBox* m_pOverwrite = nullptr;
    QCheckBox* m_pHtml = nullptr;

private:
    void ReadControls();
    void ShowMembers();
    void OnBrowse();
};
