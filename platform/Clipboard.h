#pragma once

#include <string>
#include <vector>

namespace platform {

// Local file paths the clipboard offers (a file list copied in a file manager), in order. Empty
// when there is no user-interface application or when called off its thread.
std::vector<std::string> ClipboardFilePaths();

// True when the clipboard's file list was cut rather than copied (the marks file managers leave:
// "x-special/gnome-copied-files" starting with "cut", or "application/x-kde-cutselection" "1").
bool ClipboardFilesAreCut();

// Offers paths as a file list (file URLs, the desktop's copied-files mark, and the paths as text).
// Nothing happens without a user-interface application or off its thread.
void SetClipboardFiles(const std::vector<std::string>& paths, bool cut);

} // namespace platform
