#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

// A Yes/No/Cancel question with "Don't show this message again". exec() gives IDOK for Yes,
// IDNO_MESSAGEBOX (10) for No and IDCANCEL for Cancel; m_bDontShow holds the box as last clicked.
class CDlgMessageBox : public QDialog {
    Q_OBJECT
public:
    // Kinds with their own caption and text; any other kind shows m_strText with no caption.
    enum Kind { ZoomedImage = 1, TagsOutsideMat = 2 };

    explicit CDlgMessageBox(QWidget* parent = nullptr);

    int m_bDontShow = 0;
    QString m_strText;
    int m_nKind = 0;

    int exec() override;
    void reject() override;

    QCheckBox* CheckBox() const { return m_check; }
    QPushButton* Button(int result) const;

private:
    void Prepare();
    void TakeControls();

    QLabel* m_label = nullptr;
    QCheckBox* m_check = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QPushButton* m_cancel = nullptr;
};
