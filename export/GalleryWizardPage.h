#pragma once

#include <QString>
#include <QWizardPage>

class GalleryWizard;
class QLineEdit;
struct GalleryRange;

// A page of a gallery wizard: reads its wizard's settings when it becomes active and writes them
// back when it is left; refusals keep the user on the page.
class GalleryWizardPage : public QWizardPage {
    Q_OBJECT
public:
    using QWizardPage::QWizardPage;

    // Leaving the page (Next or Back): false keeps the user on it.
    virtual bool OnKillActive() { return true; }
    // "Reset to Default Settings" while this page is active.
    virtual void OnReset() {}

protected:
    GalleryWizard* Sheet() const;
    // An OK message owned by the page.
    void Refuse(const QString& text) const;
    // The whole number in the edit when it lies in the range; otherwise refuses naming the field
    // and the range, and gives false.
    bool ReadNumber(const QLineEdit* edit, unsigned labelId, const GalleryRange& range, int& out) const;
};
