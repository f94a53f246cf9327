#pragma once

#include "export/GalleryWizard.h"

#include <string>

class CRegionsExportImagePage;
class RegionExporter;

// The HTML gallery of the tag regions of the picture open in the editor: the regions image page,
// progress, complete and cancel. Reads the stored gallery settings when built and saves nothing, so
// its page's changes last for one run.
class CExportRegionsWizard : public GalleryWizard {
    Q_OBJECT
public:
    explicit CExportRegionsWizard(const QString& title, QWidget* parent = nullptr);
    ~CExportRegionsWizard() override;

    bool RunExport(GalleryReporter& reporter) override;
    bool IsRegions() const override { return true; }
    std::string GetDestination(bool) override { return m_settings.DestinationFolder; }

    std::string m_strSourceImage;
    // Writes the crops on the user-interface thread; null: nothing is written.
    RegionExporter* m_pExporter = nullptr;
    CRegionsExportImagePage* m_pImagePage = nullptr;
};
