#pragma once

#include <cstdint>
#include <string>

// What one grab object knows between its calls. Texts are UTF-8.
struct GrabState {
    std::int32_t albumId = 0; // 0: the organizer's default album
    std::string albumName = "Default";
    std::int32_t savedAlbumId = 0; // "GrabAlbumId" as read
    std::string savedAlbumName;    // "GrabAlbumName" as read
    std::string filePath;          // the target chosen by ShowGrabDialog; empty until then
    std::string name;              // the picture's name stem
    std::string folder;            // the grabbed-images folder, ending in '/'
    std::string comments;
    std::string refersTo;
    std::string source;
};

// Byte limits of the texts, cut on a character boundary.
constexpr std::size_t kGrabFieldMax = 255;
constexpr std::size_t kGrabAlbumNameMax = 127;
constexpr std::size_t kGrabSavedAlbumNameMax = 63;
