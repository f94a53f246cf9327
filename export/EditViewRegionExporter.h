#pragma once

#include "export/RegionExporter.h"

// The region exporter of a region gallery: the editor view open at the time of the call
// (g_pEditView), which writes the crops and asks the overwrite questions. Nothing is written while no
// editor view exists. User-interface thread only, like the view.
class EditViewRegionExporter : public RegionExporter {
public:
    // After a cancelled overwrite question the list stays empty, so the run stops instead of making
    // pages of whatever was written before the cancel.
    int ExportRegions(const std::string& folder, bool overwrite, std::vector<std::string>& written,
                      int& lastAnswer) override;
};
