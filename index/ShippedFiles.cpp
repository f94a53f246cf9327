/*
 * Builds the list of folders searched for the program's shipped files and finds a file by name in
 * them, in that order. A list set through SetShippedFileFolders, kept under g_foldersLock, wins
 * whenever it is not empty; otherwise the list is worked out afresh on each call from the
 * executable's path and XDG_DATA_DIRS.
 */
#include "index/ShippedFiles.h"

#include "platform/FileNames.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_foldersLock;
std::vector<std::string> g_overrideFolders;

std::string ExecutableFolder() {
    char buffer[4096];
    // The kernel's link to the running executable; when it cannot be read, only the XDG_DATA_DIRS
    // folders are searched.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    const std::string exe(buffer, static_cast<size_t>(length));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string ParentFolder(const std::string& folder) {
    if (folder.size() < 2)
        return {};
    // Searching from size - 2 skips the folder's own trailing slash: "/opt/pv/bin/" gives
    // "/opt/pv/", and "/" gives no parent.
    const size_t slash = folder.rfind('/', folder.size() - 2);
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

} // namespace

std::vector<std::string> ShippedFileFolders() {
    {
        std::lock_guard<std::mutex> lock(g_foldersLock);
        if (!g_overrideFolders.empty())
            return g_overrideFolders;
    }
    std::vector<std::string> folders;
    const std::string exeFolder = ExecutableFolder();
    if (!exeFolder.empty()) {
        folders.push_back(exeFolder);
        const std::string prefix = ParentFolder(exeFolder);
        if (!prefix.empty())
            folders.push_back(prefix + "share/plumavista/");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty variable falls back to the default the XDG base directory rules give.
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t colon = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty items (from "::" or a trailing colon) and relative paths are skipped; a missing
        // trailing slash is added.
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(dir + (dir.back() == '/' ? "" : "/") + "plumavista/");
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return folders;
}

std::string FindShippedFile(const std::string& name) {
    // A name holding a slash is refused, so only plain names inside the folders are looked up.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    for (const std::string& folder : ShippedFileFolders()) {
        const std::string path = folder + name;
        if (platform::IsFileAt(path))
            return path;
    }
    return {};
}

void SetShippedFileFolders(std::vector<std::string> folders) {
    for (std::string& folder : folders)
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
    std::lock_guard<std::mutex> lock(g_foldersLock);
    g_overrideFolders = std::move(folders);
}
