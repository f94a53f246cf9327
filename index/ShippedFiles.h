#pragma once

#include <string>
#include <vector>

// Files the program ships (start pictures, default tag templates) are looked up beside the
// executable, then in share/plumavista of the installation (the folder above the executable's),
// then in plumavista/ of each folder of XDG_DATA_DIRS. Every folder ends in '/'.
std::vector<std::string> ShippedFileFolders();

// The first existing file of that name in the folders above; empty when there is none.
std::string FindShippedFile(const std::string& name);

// Replaces the folders looked in (a portable installation, tests); an empty list restores them.
void SetShippedFileFolders(std::vector<std::string> folders);
