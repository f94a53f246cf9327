#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// Asks whether an existing file may be overwritten (or, in mode 3, a read-only file deleted), for this
// file or for all following ones. exec() gives IDC_OVERWRITE, IDC_OVERWRITE_ALL, IDC_SKIP, IDC_SKIP_ALL
// or IDCANCEL (also for Escape and the close box).
class COverwriteDlg : public QDialog {
    Q_OBJECT
public:
    explicit COverwriteDlg(QWidget* parent = nullptr);

    int m_nMode = 0;   // 2: Yes/No labels; 3: the same and the caption "Delete files"
    QString m_strText; // the question, filled by the caller

    int exec() override;
    void reject() override;

    QPushButton* Button(int id) const;

private:
    void Prepare();

    QLabel* m_label = nullptr;
    QPushButton* m_buttons[5] = {};
};
