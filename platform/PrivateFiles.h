#pragma once

#include <string>
#include <string_view>

// The program's own data and cache (the photo index, the albums file, thumbnails, presentation
// scripts, tag templates, the secret store's key, the mail cache) are for the user alone: folders
// 0700, files 0600, also when an older version left them readable by others. Only what this user
// owns is changed, and no symbolic link is followed below the folder named.
namespace platform {

// Makes folder, with any missing parents, each 0700; an existing folder of this user is tightened
// to 0700 (its parents are left as they are). False when the path is no folder, is not this user's,
// or cannot be made.
bool MakePrivateFolder(const std::string& folder);

// Tightens folder to 0700 and the files directly in it to 0600; a subfolder that was not private
// yet is tightened the same way with everything below it (a private one was tightened before, or
// made private, so its contents are not walked again). Links are left as they are.
void MakePrivateTree(const std::string& folder);

// A file of this user becomes 0600 (a folder 0700); anything else is left alone.
void MakePrivate(const std::string& path);

// Replaces path with bytes in one step (see AtomicFile); the file is 0600 whatever it was before.
bool WritePrivateFile(const std::string& path, std::string_view bytes, int* error = nullptr,
                      bool flush = true);

} // namespace platform
