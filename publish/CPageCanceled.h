#pragma once

#include <QWizardPage>

class QLabel;

// The page a cancelled upload ends on.
class CPageCanceled : public QWizardPage {
    Q_OBJECT
public:
    enum { IDD = 166, IDC_HEAD = 1047 };

    CPageCanceled();

    void initializePage() override;
    int nextId() const override { return -1; }

    QLabel* m_pHead = nullptr;
};
