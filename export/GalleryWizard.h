#pragma once

#include "export/GallerySettings.h"

#include <QWizard>

#include <string>

class CHtmlExportProgressPage;
class GalleryReporter;

// What the two gallery wizards share: the settings record their pages edit, the run the progress
// page starts on its worker, the page buttons, and the rule that Cancel, Escape and the close
// button only ask a running export to stop (the wizard stays until the run shows its last page).
// The pages find their wizard through this class.
class GalleryWizard : public QWizard {
    Q_OBJECT
public:
    GalleryWizard(const QString& title, QWidget* parent);
    ~GalleryWizard() override;

    // The export itself, on the worker; true when the gallery was completed. The run reports
    // through the progress page and ends by showing the complete or cancel page.
    virtual bool RunExport(GalleryReporter& reporter) = 0;
    virtual bool IsRegions() const = 0;
    // The gallery folder the last pages link to.
    virtual std::string GetDestination(bool recompute) = 0;
    std::string GetIndexPath() const { return m_settings.GetIndexPath(); }

    int ProgressPageId() const { return IsRegions() ? 1 : 2; }
    int CompletePageId() const { return ProgressPageId() + 1; }
    int CancelPageId() const { return ProgressPageId() + 2; }

    // "Reset to Default Settings" (custom button 1, object name "1088"); the folder wizard's pages
    // show it on the first two pages only.
    void ShowResetButton(bool show);
    CHtmlExportProgressPage* ProgressPage() const { return m_progress; }

    void reject() override;
    void setVisible(bool visible) override;

    GallerySettings m_settings;

protected:
    // Adds the progress, complete and cancel pages after the caller's first pages.
    void AddRunPages();
    // Stops a running export and waits for its worker; every subclass calls it first in its
    // destructor, while the settings the worker reads still exist.
    void StopRun();

private:
    void UpdateButtons(int id);
    void OnBack();
    void OnReset();

    CHtmlExportProgressPage* m_progress = nullptr;
    bool m_resetVisible = false;
};
