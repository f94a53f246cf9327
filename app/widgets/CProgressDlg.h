#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// A small modeless window without caption: one line of text and a progress bar (0 to 100) that
// its owner updates while it works on the user-interface thread.
class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetPos(int percent);
    QLabel* TextLine() const { return m_text; }
    QProgressBar* ProgressBar() const { return m_progress; }

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_progress = nullptr;
};
