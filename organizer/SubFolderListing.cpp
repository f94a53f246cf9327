/*
 * Lists the sub-folders of a folder with POSIX directory calls, for each one noting whether it has
 * sub-folders of its own.
 */
#include "organizer/SubFolderListing.h"

#include "organizer/CShellString.h"

#include "platform/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsListedFolder(int dirFd, const dirent* entry) {
    // Also drops "." and "..".
    if (entry->d_name[0] == '.')
        return false;
    if (entry->d_type == DT_DIR)
        return true;
    // When the entry type is unknown or is a link, fstatat decides; with flags 0 it follows links,
    // so a link to a folder counts.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    struct stat st {};
    return ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Calls visit for every listed sub-folder of the open folder until it returns false.
template <typename Visit> void ForEachSubFolder(int dirFd, Visit visit) {
    // fdopendir takes over its descriptor and closedir closes it. Listing a duplicate keeps dirFd
    // open for the fstatat and openat calls made during the listing.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsListedFolder(dirFd, entry) && !visit(entry->d_name))
            break;
    }
    ::closedir(dir);
}

bool HasSubFoldersAt(int parentFd, const char* name) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool found = false;
    ForEachSubFolder(fd, [&](const char*) {
        // Returning false stops at the first sub-folder found.
        found = true;
        return false;
    });
    ::close(fd);
    return found;
}

} // namespace

std::vector<SubFolderEntry> ListSubFolders(const QString& folder, const std::atomic<bool>& stop) {
    std::vector<SubFolderEntry> entries;
    const int fd = ::open(platform::PathBytes(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    ForEachSubFolder(fd, [&](const char* name) {
        SubFolderEntry entry;
        entry.rawName = name;
        entry.name = CShellString::FromRawName(entry.rawName).GetText();
        entry.pathName = platform::PathText(name);
        entry.hasSubFolders = HasSubFoldersAt(fd, name);
        entries.push_back(std::move(entry));
        // stop is checked after each entry is stored, so the entry being handled is always kept.
        return !stop.load();
    });
    ::close(fd);
    return entries;
}

bool HasSubFolders(const QString& folder) {
    // With AT_FDCWD a relative folder is resolved against the current directory, as open would do.
    return HasSubFoldersAt(AT_FDCWD, platform::PathBytes(folder).c_str());
}
