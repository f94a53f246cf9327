#pragma once

#include <string>
#include <vector>

namespace platform {

// Local file paths the clipboard offers (a file list copied in a file manager), in order. Empty
// when there is no user-interface application or when called off its thread.
std::vector<std::string> ClipboardFilePaths();

} // namespace platform
