#pragma once

#include "export/GalleryRun.h"

class RegionExporter;

// A gallery of the tag regions of the picture open in the editor: the editor writes the crops, and
// they get thumbnails, pages and an index as the pictures of a folder gallery do. The settings are
// the region wizard's (LoadRegionSettings); nothing is copied or resized but the thumbnails.
class RegionGalleryRun : public GalleryRun {
public:
    RegionGalleryRun(GallerySettings& settings, GalleryReporter& reporter, RegionExporter* exporter)
        : GalleryRun(settings, reporter), m_exporter(exporter) {}

    bool RunExport();

private:
    bool ExportCrops(std::vector<std::string>& crops);

    RegionExporter* m_exporter;
};
