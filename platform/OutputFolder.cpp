/*
 * Creates output folders and names outputs. MakeOutputFolder makes root, following links, then
 * each part of sub checked with lstat, returning the path where a link or ".." stops it.
 * OutputTitle takes the file name without its last extension, and SafeOutputTitle keeps usable
 * titles, otherwise dropping leading dots and cutting on a UTF-8 boundary to fit a numeric suffix.
 */
#include "platform/OutputFolder.h"

#include "platform/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace platform {

namespace {

// Makes path and its missing parents; existing links on the way are followed.
bool MakeFolderTree(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder; slash > 0 stops the recursion
    // at "/".
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolderTree(path.substr(0, slash)))
        return false;
    // EEXIST covers a folder made meanwhile; the last stat confirms a directory is there.
    return (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) && ::stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

} // namespace

OutputFolderResult MakeOutputFolder(const std::string& root, const std::string& sub) {
    std::string folder = WithoutTrailingSlashes(root);
    if (folder.empty() || !MakeFolderTree(folder))
        return {OutputFolderResult::Failed, folder};
    for (std::size_t start = 0; start < sub.size();) {
        std::size_t end = sub.find('/', start);
        if (end == std::string::npos)
            end = sub.size();
        const std::string part = sub.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        folder += "/" + part;
        struct stat st {};
        // An existing link is reported as Link before mkdir could follow it; ".." is refused
        // because it would climb out of root.
        if (part == ".." || (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
            return {part == ".." ? OutputFolderResult::Failed : OutputFolderResult::Link, folder};
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return {OutputFolderResult::Failed, folder};
        // mkdir may have hit EEXIST on a file or link; lstat tells which.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {S_ISLNK(st.st_mode) ? OutputFolderResult::Link : OutputFolderResult::Failed, folder};
    }
    return {};
}

bool OutputExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string OutputTitle(const std::string& path, int number) {
    const std::size_t slash = path.rfind('/');
    std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = title.rfind('.');
    if (dot != std::string::npos)
        title.resize(dot);
    return SafeOutputTitle(std::move(title), number);
}

std::string SafeOutputTitle(std::string title, int number) {
    if (!title.empty() && title[0] != '.' && title.size() <= kMaxOutputTitleBytes)
        return title;
    const std::size_t visible = title.find_first_not_of('.');
    title.erase(0, visible == std::string::npos ? title.size() : visible);
    const std::string suffix = "_" + std::to_string(number);
    // With number 7 the suffix is "_7", so at most 198 title bytes are kept.
    std::size_t cut = std::min(title.size(), kMaxOutputTitleBytes - suffix.size());
    // never half a UTF-8 character
    while (cut > 0 && cut < title.size() && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
        --cut;
    title.resize(cut);
    return (title.empty() ? std::string("picture") : title) + suffix;
}

} // namespace platform
