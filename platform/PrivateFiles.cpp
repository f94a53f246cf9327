#include "platform/PrivateFiles.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

bool IsPrivate(const struct stat& st) {
    return (st.st_mode & 077) == 0;
}

// Tightens one entry of an open folder, never through a link; true when it is a folder that was
// not private before (its contents then need tightening too).
bool TightenEntry(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
        return false;
    if (S_ISREG(st.st_mode)) {
        if ((st.st_mode & 07777) != kFileMode)
            ::fchmodat(dirFd, name, kFileMode, 0);
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    if (IsPrivate(st))
        return false;
    ::fchmodat(dirFd, name, kFolderMode, 0);
    return true;
}

// Walks an open folder (and closes it): its files always; a subfolder when it was not private yet,
// or every subfolder when all is set.
void TightenContents(int dirFd, bool all, int depth) {
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const bool loosened = TightenEntry(::dirfd(dir), name.c_str());
        if ((loosened || all) && depth < 64) {
            const int sub =
                ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                TightenContents(sub, true, depth + 1);
        }
    }
    ::closedir(dir);
}

// Makes path and its missing parents 0700; what exists already is left as it is.
bool MakeMissingFolders(const std::string& path, struct stat& st) {
    if (::stat(path.c_str(), &st) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    const std::size_t slash = path.rfind('/');
    struct stat parent {};
    if (slash != std::string::npos && slash > 0 && !MakeMissingFolders(path.substr(0, slash), parent))
        return false;
    return (::mkdir(path.c_str(), kFolderMode) == 0 || errno == EEXIST) && ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool MakePrivateFolder(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st {};
    if (path.empty() || !MakeMissingFolders(path, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return IsPrivate(st) || ::chmod(path.c_str(), kFolderMode) == 0;
}

void MakePrivateTree(const std::string& folder) {
    struct stat before {};
    const bool wasPrivate = ::stat(folder.c_str(), &before) == 0 && IsPrivate(before);
    if (!MakePrivateFolder(folder))
        return;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
        TightenContents(dirFd, !wasPrivate, 0);
}

void MakePrivate(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != kFileMode)
        ::chmod(path.c_str(), kFileMode);
    else if (S_ISDIR(st.st_mode) && !IsPrivate(st))
        ::chmod(path.c_str(), kFolderMode);
}

bool WritePrivateFile(const std::string& path, std::string_view bytes, int* error, bool flush) {
    AtomicFile file(path);
    file.SetFlush(flush);
    file.SetMode(kFileMode);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (error)
        *error = file.Error();
    return ok;
}

} // namespace platform
