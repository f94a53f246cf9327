#include "organizer/FolderEntries.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size())
        return false;
    const std::string_view end = text.substr(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = end[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

} // namespace

bool IsJpegName(std::string_view name) {
    return name.size() > 4 && (EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg"));
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int CountJpegFiles(const std::string& folder, int limit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int count = 0;
    while (count < limit) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (IsJpegName(entry->d_name) && IsRegularFile(folder + entry->d_name))
            ++count;
    }
    ::closedir(dir);
    return count;
}

bool IsPlainJpegFile(const std::string& path) {
    struct stat st {};
    const size_t slash = path.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    return IsJpegName(name) && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
