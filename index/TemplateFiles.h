#pragma once

#include <cstddef>
#include <string>

// Tag template files. Every read, write and removal stays inside the data folder's "TagTemplates/"
// (paths resolved, so neither ".." nor a symbolic link leads out of it); a path elsewhere is refused.

// The most of a template file that is taken.
constexpr size_t kTemplateFileLimit = 61440;

enum TemplateFileResult {
    kTemplateFileRead = 1,
    kTemplateFileNoPath = -1,
    kTemplateFileMissing = -3,
    kTemplateFileUnreadable = -4,
    kTemplateFileTooLong = -5,
    kTemplateFileOutside = -6,
};

// The index's data folder + "TagTemplates/"; empty without a data folder.
std::string TemplateFolderPath();
// True when path, resolved, names an entry of the templates folder (or below it); a path that does
// not exist yet counts by its resolved parent folder.
bool IsInsideTemplateFolder(const std::string& path);
// Reads a template file into text, up to its first zero byte. A file longer than kTemplateFileLimit
// is refused with kTemplateFileTooLong when refuseLonger is set, else cut there. text is left empty
// on failure.
int ReadTemplateFile(const std::string& path, std::string& text, bool refuseLonger);
// Creates prefix + n + ".xml" for the first n from 1 to 10000 whose name is free, exclusively (an
// existing file is never replaced), holding bytes. The new path, empty on failure (nothing left
// behind) or when the file would lie outside the templates folder.
std::string CreateNumberedTemplateFile(const std::string& prefix, const std::string& bytes);
// Replaces a template file atomically; false, with the file untouched, on failure or outside.
bool WriteTemplateFile(const std::string& path, const std::string& bytes);
// Removes a template file; false when it lies outside (it stays) or cannot be removed.
bool RemoveTemplateFile(const std::string& path);
