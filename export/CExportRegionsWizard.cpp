/*
 * Builds the regions gallery wizard with one image page and the shared run pages, reading the
 * stored region settings when built and saving none of them.
 */
#include "export/CExportRegionsWizard.h"

#include "export/CRegionsExportImagePage.h"
#include "export/RegionGalleryRun.h"

CExportRegionsWizard::CExportRegionsWizard(const QString& title, QWidget* parent) : GalleryWizard(title, parent) {
    setObjectName(QStringLiteral("CExportRegionsWizard"));
    m_pImagePage = new CRegionsExportImagePage;
    setPage(0, m_pImagePage);
    AddRunPages();
    setStartId(0);
    m_settings.LoadRegionSettings();
}

CExportRegionsWizard::~CExportRegionsWizard() {
    StopRun();
}

bool CExportRegionsWizard::RunExport(GalleryReporter& reporter) {
    // Hands over m_pExporter as it is; when it is null, the run writes no crops.
    RegionGalleryRun run(m_settings, reporter, m_pExporter);
    return run.RunExport();
}

#include "moc_CExportRegionsWizard.cpp"
#include "moc_CRegionsExportImagePage.cpp"
