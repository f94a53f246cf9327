#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Paths use '/' only; '\' and ':' are ordinary characters in a name. Folder results end in '/'.

// ---- Operating-system questions and small conversions
bool IsWin9x();        // always false here
bool IsWindowsVista(); // always false here
// True when a file or folder of that path exists.
bool FileExists(const std::string& path);
// Exchanges the lowest and third bytes; the top byte of the result is 0.
std::uint32_t SwapRedBlue(std::uint32_t color);
std::string IntToText(std::int32_t value);
// The program's version as "major.minor.patch.build".
std::string GetModuleVersion();
// Appends the local file paths the clipboard offers, in order; nothing when it offers none or when
// called off the user-interface thread.
void GetClipboardFiles(std::vector<std::string>& files);

// ---- Folder names
// The per-user data folder: application data + "Plumavista/"; empty when unknown. Not created.
std::string GetAppDataFolder();
// The user's documents folder with a trailing '/'; empty when unknown.
std::string GetDocumentsFolder();
// Documents + "Plumavista Pictures/Grabbed_Images/"; empty (or the buffer untouched) when unknown.
std::string GetGrabbedImagesFolder();
void GetGrabbedImagesFolder(std::string& buffer);
// Data folder + "Merges/", created when missing; empty when the data folder is unknown.
std::string GetMergesFolder();
// base + "thumbs/" + id as "%.7di.tb" (base defaults to the data folder); the thumbs folder is made
// when missing. Empty for an id of 0 or below, or when no base is known.
std::string GetThumbCachePath(std::int32_t imageId, const std::string& baseFolder = {});
// Data folder + "thumbs/" + id as "%.7di.scp"; empty for an id of 0 or below.
std::string GetThumbScriptPath(std::int32_t imageId);
// Browsers here keep no virtualised copies: 0 (no copy, path untouched), -1 for an empty path.
int GetVirtualizedCachePath(std::string& path);

// ---- Path parts (new strings; the argument is left alone)
// Up to and including the last '/'; the whole path when it has none.
std::string GetFolderPart(const std::string& path);
// The last component up to its first '.'; a path ending in '/' gives the last folder name with its
// '/'; a path without '/' is returned whole.
std::string GetTitlePart(const std::string& path);
// The last component without trailing '/'; "" for "/".
std::string GetLastPathPart(const std::string& path);
// The text after the last '.' of the whole path; empty when there is none.
std::string GetExtension(const std::string& path);
// Appends '/' unless the text is empty or already ends in '/'.
void AddTrailingSlash(std::string& path);
// False when the name holds '*' or a zero byte; with rejectSeparators also for '/', "." and "..".
bool IsValidFileName(const std::string& name, bool rejectSeparators);

// ---- Files
// Size of a regular file; 0 when it cannot be opened.
std::uint64_t GetFileSizeByName(const std::string& path);
// The whole file, each 10000-byte block kept up to its first zero byte; empty when not readable.
std::string ReadTextFile(const std::string& path);
// Replaces the file with the text's bytes through a temporary file in the same folder; false (and
// the old file as it was) on any failure, a short write or a failed close included.
bool WriteTextFile(const std::string& text, const std::string& path);
// Total size of the files below the folder; hidden subfolders are not entered, links not followed.
std::uint64_t GetFolderSize(const std::string& folder);
// Creates the folder and every missing parent; true when it is a folder afterwards. False for an
// empty path or one without '/'.
bool CreateFolderTree(const std::string& path);
// Deletes everything below the folder and the folder itself, never following a symbolic link.
// 0 for an empty, relative or root path, or when something could not be removed; 1 when done.
int DeleteFolderTree(const std::string& folder);
// A new empty file (mode 0600) in the process's private temporary folder, with a name no other call
// of the process returns; empty when none could be made.
std::string MakeTempFileName();
// A new empty file (mode 0600) named like the path's last component, in the private temporary
// folder; MakeTempFileName() when the path has no '/' or no usable last component.
std::string MakeTempPathFor(const std::string& path);
