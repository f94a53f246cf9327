#pragma once

#include <string>
#include <string_view>

// Small file-system questions of the organizer's listings.

// Longer than 4 characters and ending in ".jpg" or ".jpeg", case ignored (ASCII).
bool IsJpegName(std::string_view name);
// True for a regular file, following a symbolic link; false for folders, FIFOs, devices, sockets.
// A FIFO named like a picture would block any reader, so nothing else is ever opened.
bool IsRegularFile(const std::string& path);
// A picture file the clipboard and album commands take: a JPEG name on a regular file that is not
// a symbolic link.
bool IsPlainJpegFile(const std::string& path);
// The JPEG-named regular files of a folder, counted up to limit; 0 when it cannot be read.
int CountJpegFiles(const std::string& folder, int limit);
