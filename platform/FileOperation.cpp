#include "platform/FileOperation.h"

#include "platform/FileNames.h"
#include "platform/FolderTree.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Deeper trees than this are refused rather than risk running out of descriptors or stack.
constexpr int kMaxCopyDepth = 512;
// Copy names tried before a copy gives up with Exists.
constexpr int kMaxCopyNames = 10000;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    void Reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the close's own failure (a delayed write error shows here).
    int Close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

FileOpResult Fail(FileOpResult::Code code, int error = 0) {
    FileOpResult result;
    result.code = code;
    result.error = error;
    return result;
}

FileOpResult FailErrno(int error) {
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return Fail(FileOpResult::Exists, error);
    case ENOENT:
    case ENOTDIR:
        return Fail(FileOpResult::Missing, error);
    case ENOTSUP:
        return Fail(FileOpResult::Unsupported, error);
    default:
        return Fail(FileOpResult::Failed, error);
    }
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Splits a path into its folder and its last component; false when there is no last component.
bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::string clean = WithoutTrailingSlashes(path);
    const std::size_t slash = clean.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = clean;
    } else {
        folder = slash == 0 ? "/" : clean.substr(0, slash);
        name = clean.substr(slash + 1);
    }
    return IsValidFileName(name);
}

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when folder (open as folderFd) is node itself or lies anywhere below it. Walks the real
// ancestors through "..", so links and bind mounts on the way cannot hide the relation.
bool IsSameOrBelow(int folderFd, const struct stat& node) {
    Fd current(::dup(folderFd));
    for (int depth = 0; current.ok() && depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(current.get(), &here) != 0)
            return true; // unknown: refuse rather than risk copying a tree into itself
        if (SameNode(here, node))
            return true;
        Fd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat up {};
        if (!parent.ok() || ::fstat(parent.get(), &up) != 0)
            return true;
        if (SameNode(up, here))
            return false; // reached "/"
        current.Reset(::dup(parent.get()));
    }
    return true;
}

// Lists the names in an open folder; false on a read error.
bool EntriesOf(int dirFd, std::vector<std::string>& names) {
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Copies one open file into another; errno of the failure or 0.
int CopyBytes(int in, int out) {
    bool ranges = true;
    char buffer[1 << 16];
    for (;;) {
        if (ranges) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 20, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return errno;
            ranges = false;
        }
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR)
                return errno;
            if (put > 0)
                done += put;
        }
    }
}

struct CopyJob {
    bool flush = false; // fsync every file and folder made (moves across file systems)
};

int CopyEntry(const CopyJob& job, int srcDir, const std::string& srcName, int dstDir,
              const std::string& dstName, int depth, bool& created);

int CopyLink(int srcDir, const std::string& srcName, const struct stat& st, int dstDir,
             const std::string& dstName, bool& created) {
    std::vector<char> target(static_cast<size_t>(st.st_size) + 2);
    const ssize_t n = ::readlinkat(srcDir, srcName.c_str(), target.data(), target.size());
    if (n < 0)
        return errno;
    if (static_cast<size_t>(n) >= target.size() - 1)
        return EOVERFLOW; // the link changed under us
    target[static_cast<size_t>(n)] = '\0';
    if (::symlinkat(target.data(), dstDir, dstName.c_str()) != 0)
        return errno;
    created = true;
    return 0;
}

int CopyFile(const CopyJob& job, int srcDir, const std::string& srcName, const struct stat& st, int dstDir,
             const std::string& dstName, bool& created) {
    Fd in(::openat(srcDir, srcName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.ok())
        return errno;
    Fd out(::openat(dstDir, dstName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.ok())
        return errno;
    created = true;
    if (const int error = CopyBytes(in.get(), out.get()))
        return error;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    if (::fchmod(out.get(), st.st_mode & 0777) != 0)
        return errno;
    if (job.flush && ::fsync(out.get()) != 0)
        return errno;
    return out.Close();
}

int CopyFolder(const CopyJob& job, int srcDir, const std::string& srcName, const struct stat& st, int dstDir,
               const std::string& dstName, int depth, bool& created) {
    if (depth >= kMaxCopyDepth)
        return ELOOP;
    Fd from(::openat(srcDir, srcName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.ok())
        return errno;
    if (::mkdirat(dstDir, dstName.c_str(), 0700) != 0)
        return errno;
    created = true;
    Fd to(::openat(dstDir, dstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!to.ok())
        return errno;
    std::vector<std::string> names;
    if (!EntriesOf(from.get(), names))
        return errno ? errno : EIO;
    for (const std::string& name : names) {
        bool made = false;
        if (const int error = CopyEntry(job, from.get(), name, to.get(), name, depth + 1, made))
            return error;
    }
    if (::fchmod(to.get(), st.st_mode & 0777) != 0)
        return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(to.get(), times);
    if (job.flush && ::fsync(to.get()) != 0)
        return errno;
    return 0;
}

// Copies srcName in srcDir to dstName in dstDir, creating every target exclusively. created tells
// whether dstName was made (and so is ours to remove after a failure).
int CopyEntry(const CopyJob& job, int srcDir, const std::string& srcName, int dstDir,
              const std::string& dstName, int depth, bool& created) {
    struct stat st {};
    if (::fstatat(srcDir, srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return CopyLink(srcDir, srcName, st, dstDir, dstName, created);
    if (S_ISREG(st.st_mode))
        return CopyFile(job, srcDir, srcName, st, dstDir, dstName, created);
    if (S_ISDIR(st.st_mode))
        return CopyFolder(job, srcDir, srcName, st, dstDir, dstName, depth, created);
    return ENOTSUP; // devices, pipes and sockets are not pictures
}

// The two ends of an operation, opened and checked.
struct Ends {
    std::string srcFolder;
    std::string srcName;
    std::string dstFolder;
    Fd srcDir;
    Fd dstDir;
    struct stat source {};
};

FileOpResult OpenEnds(const std::string& source, const std::string& destFolder, Ends& ends) {
    if (!SplitPath(source, ends.srcFolder, ends.srcName))
        return Fail(FileOpResult::BadName);
    ends.dstFolder = WithoutTrailingSlashes(destFolder);
    ends.srcDir.Reset(OpenFolder(ends.srcFolder));
    if (!ends.srcDir.ok())
        return FailErrno(errno);
    if (::fstatat(ends.srcDir.get(), ends.srcName.c_str(), &ends.source, AT_SYMLINK_NOFOLLOW) != 0)
        return FailErrno(errno);
    ends.dstDir.Reset(OpenFolder(ends.dstFolder));
    if (!ends.dstDir.ok())
        return FailErrno(errno);
    if (S_ISDIR(ends.source.st_mode) && IsSameOrBelow(ends.dstDir.get(), ends.source))
        return Fail(FileOpResult::IntoItself);
    return {};
}

// Copies under name exactly; a failure removes what was made.
FileOpResult CopyExactly(const CopyJob& job, Ends& ends, const std::string& name) {
    bool created = false;
    const int error = CopyEntry(job, ends.srcDir.get(), ends.srcName, ends.dstDir.get(), name, 0, created);
    if (error != 0) {
        if (!created)
            return FailErrno(error);
        RemoveFolderTree(Join(ends.dstFolder, name));
        // Only a clash on the name itself means "take another name".
        return Fail(error == EEXIST ? FileOpResult::Failed : FailErrno(error).code, error);
    }
    FileOpResult result;
    result.target = Join(ends.dstFolder, name);
    return result;
}

FileOpResult MoveAcrossDevices(Ends& ends, const std::string& name) {
    CopyJob job;
    job.flush = true;
    FileOpResult result = CopyExactly(job, ends, name);
    if (!result)
        return result;
    if (::fsync(ends.dstDir.get()) != 0) {
        const int error = errno;
        RemoveFolderTree(result.target);
        return Fail(FileOpResult::Failed, error);
    }
    if (!RemoveFolderTree(Join(ends.srcFolder, ends.srcName))) {
        // Everything is safe at the target; only part of the source could be removed.
        result.code = FileOpResult::Failed;
        result.error = EIO;
    }
    return result;
}

// The move itself for when the file system knows no "no replace" rename: a file is linked under
// the new name (which fails when it exists) and unlinked under the old one; a folder is refused.
FileOpResult MoveByLink(Ends& ends, const std::string& name) {
    if (S_ISDIR(ends.source.st_mode))
        return Fail(FileOpResult::Unsupported, ENOSYS);
    if (::linkat(ends.srcDir.get(), ends.srcName.c_str(), ends.dstDir.get(), name.c_str(), 0) != 0) {
        if (errno == EXDEV)
            return MoveAcrossDevices(ends, name);
        if (errno == EPERM || errno == EOPNOTSUPP)
            return Fail(FileOpResult::Unsupported, errno);
        return FailErrno(errno);
    }
    FileOpResult result;
    result.target = Join(ends.dstFolder, name);
    if (::unlinkat(ends.srcDir.get(), ends.srcName.c_str(), 0) != 0) {
        const int error = errno;
        ::unlinkat(ends.dstDir.get(), name.c_str(), 0);
        return FailErrno(error);
    }
    return result;
}

FileOpResult MoveTo(Ends& ends, const std::string& name) {
    if (::renameat2(ends.srcDir.get(), ends.srcName.c_str(), ends.dstDir.get(), name.c_str(),
                    RENAME_NOREPLACE) == 0) {
        FileOpResult result;
        result.target = Join(ends.dstFolder, name);
        return result;
    }
    if (errno == EXDEV)
        return MoveAcrossDevices(ends, name);
    if (errno == ENOSYS || errno == EINVAL)
        return MoveByLink(ends, name);
    return FailErrno(errno);
}

} // namespace

bool IsValidFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string CopyName(const std::string& name, int n) {
    if (n <= 1)
        return "Copy of " + name;
    return "Copy (" + std::to_string(n) + ") of " + name;
}

FileOpResult CopyItem(const std::string& source, const std::string& destFolder) {
    Ends ends;
    if (FileOpResult opened = OpenEnds(source, destFolder, ends); !opened)
        return opened;
    const CopyJob job;
    for (int n = 0; n < kMaxCopyNames; ++n) {
        const std::string name = n == 0 ? ends.srcName : CopyName(ends.srcName, n);
        FileOpResult result = CopyExactly(job, ends, name);
        if (result.code != FileOpResult::Exists)
            return result;
    }
    return Fail(FileOpResult::Exists, EEXIST);
}

FileOpResult MoveItem(const std::string& source, const std::string& destFolder) {
    Ends ends;
    if (FileOpResult opened = OpenEnds(source, destFolder, ends); !opened)
        return opened;
    return MoveTo(ends, ends.srcName);
}

FileOpResult RenameItem(const std::string& path, const std::string& newName) {
    if (!IsValidFileName(newName))
        return Fail(FileOpResult::BadName);
    std::string folder;
    std::string name;
    if (!SplitPath(path, folder, name))
        return Fail(FileOpResult::BadName);
    Ends ends;
    if (FileOpResult opened = OpenEnds(path, folder, ends); !opened)
        return opened;
    if (newName == name) {
        FileOpResult same;
        same.target = Join(ends.dstFolder, name);
        return same;
    }
    return MoveTo(ends, newName);
}

} // namespace platform
