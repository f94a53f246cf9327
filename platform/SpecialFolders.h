#pragma once

#include <string>

// The user's special folders, without trailing '/'; empty when unknown.
namespace platform {

// Application data ($XDG_DATA_HOME, ~/.local/share).
std::string AppDataFolder();
// The user's documents folder (XDG documents, ~/Documents).
std::string DocumentsFolder();
// The system's temporary folder ($TMPDIR or /tmp).
std::string TempFolder();
// A folder private to this process (mode 0700) under the temporary folder, made on first use and
// removed with its contents when the process exits; empty when it cannot be made.
std::string PrivateTempFolder();

} // namespace platform
