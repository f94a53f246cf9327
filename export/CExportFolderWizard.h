#pragma once

#include "export/GalleryWizard.h"

#include <string>
#include <vector>

class CHtmlExportFolderPage;
class CHtmlExportImagePage;

// The HTML gallery wizard for a folder or a list of pictures: folder page, image page (left out
// with SkipFlag), progress, complete and cancel. Loads the settings when built and saves all of them
// when destroyed, however it was closed.
class CExportFolderWizard : public GalleryWizard {
    Q_OBJECT
public:
    explicit CExportFolderWizard(const QString& title, QWidget* parent = nullptr);
    ~CExportFolderWizard() override;

    // The pictures to export instead of a folder (the list stays the caller's and must outlive the
    // wizard), the organizer's name for them and its view mode + 1.
    void SetFileList(const std::vector<std::string>* files, const std::string& label, int kind);
    void LoadSettings();
    void SaveSettings() const;

    bool RunExport(GalleryReporter& reporter) override;
    bool IsRegions() const override { return false; }
    std::string GetDestination(bool recompute) override { return m_settings.GetDestination(recompute); }
    std::string GetResetDestination() const;
    void SetDestination(const std::string& folder) { m_settings.SetDestination(folder); }
    // True when the source folder yields a picture; otherwise shows why (owned by parent).
    bool ValidateSourceFolder(QWidget* parent);
    bool HasFileList() const { return m_settings.fileList && !m_settings.fileList->empty(); }

    CHtmlExportFolderPage* m_pFolderPage = nullptr;
    CHtmlExportImagePage* m_pImagePage = nullptr;
};
