#pragma once

#include <QDialog>
#include <QString>

class CVektLinkCtrl;
class QCheckBox;
class QLabel;

// Tells the user that a newer version is available, with a download link.
class CNewVersionDlg : public QDialog {
    Q_OBJECT
public:
    explicit CNewVersionDlg(QWidget* parent = nullptr);

    QString m_strVersion; // set by the caller: digits and dots only
    QString m_strMessage;
    bool m_bDontShowAgain = false;

    int exec() override;
    void accept() override;

    CVektLinkCtrl* Link() const { return m_link; }
    QCheckBox* DontShowAgain() const { return m_check; }
    QLabel* Message() const { return m_label; }

private:
    CVektLinkCtrl* m_link = nullptr;
    QLabel* m_label = nullptr;
    QCheckBox* m_check = nullptr;
};
