#pragma once

#include <string>

namespace platform {

// Removes path and, when it is a folder, everything below it. A symbolic link anywhere in the
// tree (the path itself included) is removed as a link; what it points to is never touched.
// True when nothing of the tree is left.
bool RemoveFolderTree(const std::string& path);

} // namespace platform
