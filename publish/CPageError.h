#pragma once

#include <QString>
#include <QWizardPage>

class CBlogUploadWizard;
class CVektLinkCtrl;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The error page: the report of the last error (reason, details, code and stage of the publication),
// Retry, and a link to the service's status page. The details are a service's answer and are shown
// as plain text only.
class CPageError : public QWizardPage {
    Q_OBJECT
public:
    enum { IDD = 164, IDC_HEAD = 1047, IDC_REPORT = 1046, IDC_RETRY = 1050, IDC_STATUS_LINK = 1055 };

    explicit CPageError(CBlogUploadWizard* sheet);

    void initializePage() override;
    int nextId() const override { return -1; }

    // The text of an error stage; empty for a stage without one.
    static QString StageText(int stage);
    // The reason of an error kind; empty for a kind without one.
    static QString ReasonText(int kind);
    void OnRetry();

    QLabel* m_pHead = nullptr;
    QPlainTextEdit* m_pReport = nullptr;
    QPushButton* m_pRetry = nullptr;
    CVektLinkCtrl* m_pStatusLink = nullptr;
    QString m_strReason;
    QString m_strStage;
    QString m_strDetails;
    QString m_strReport;

private:
    CBlogUploadWizard* m_sheet;
};
