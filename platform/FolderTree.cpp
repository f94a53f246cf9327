#include "platform/FolderTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Deeper trees than this are left alone rather than risk running out of descriptors or stack.
constexpr int kMaxTreeDepth = 512;

std::vector<std::string> EntriesOf(int dirFd) {
    std::vector<std::string> names;
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return names;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes the entry name inside parentFd. O_NOFOLLOW on the open means a link is never entered:
// it fails with ELOOP or ENOTDIR and the link itself is unlinked.
bool RemoveAt(int parentFd, const std::string& name, int depth) {
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
    }
    bool ok = depth < kMaxTreeDepth;
    if (ok) {
        for (const std::string& entry : EntriesOf(fd))
            ok = RemoveAt(fd, entry, depth + 1) && ok;
    }
    ::close(fd);
    return ok && (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

bool RemoveFolderTree(const std::string& path) {
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    const auto slash = clean.rfind('/');
    if (clean.empty() || clean == "/" || slash == std::string::npos)
        return false;
    const std::string parent = slash == 0 ? "/" : clean.substr(0, slash);
    const std::string name = clean.substr(slash + 1);
    if (name == "." || name == "..")
        return false;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return errno == ENOENT;
    const bool ok = RemoveAt(parentFd, name, 0);
    ::close(parentFd);
    return ok;
}

} // namespace platform
