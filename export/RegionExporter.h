#pragma once

#include <string>
#include <vector>

// Writes the tag regions of the picture open in the editor as JPEG crops ("Region_%d.jpg") into a
// folder ending in '/': asks before replacing a file unless overwrite is set, appends the path of
// every crop written, and reports the user's last overwrite answer (IDC_OVERWRITE_ALL when
// "Overwrite All" was chosen). Returns the number of crops written. The editor view provides it;
// the region run calls it on the user-interface thread.
class RegionExporter {
public:
    virtual ~RegionExporter() = default;
    virtual int ExportRegions(const std::string& folder, bool overwrite, std::vector<std::string>& written,
                              int& lastAnswer) = 0;
};
