#pragma once

#include <cstdint>
#include <string>

// One picture of the organizer's item list. The list belongs to the organizer view; the grid and its
// thumbnail thread read it under the grid model's lock.
struct OrganizerItem {
    int32_t imageId = 0;  // photo index row id; 0 when not known
    int32_t reserved = 0; // always 0
    int32_t flags = 0;    // album items: the index flags; kItemThumbnailShown once the grid showed it
    std::string path;     // full path, byte for byte as found
    std::string displayName;
};

constexpr int32_t kItemThumbnailShown = 0x1000;

// The file-name part of a path: the text after its last '/'.
inline std::string FileNamePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
