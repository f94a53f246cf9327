/*
 * Saves files by writing a hidden temporary in the target's folder and renaming it over the target
 * on Commit, so the path holds either the old file or the whole new one. Open picks the target
 * (the link itself or what it points to), checks write permission and records mode and owner;
 * Write and CopyFrom append while counting m_size; Commit applies mode, owner and optional flushes
 * before the rename. Every failure goes through Fail, which keeps the first error, records it per
 * thread and removes the temporary. The remaining helpers read whole regular files and remove
 * stale temporaries.
 */
#include "platform/AtomicFile.h"

#include "platform/FileIdentity.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Leftovers are recognized by this prefix followed by exactly six letters or digits, the count of
// X that mkostemp replaces.
constexpr std::string_view kTempPrefix = ".pv-save-";
constexpr std::size_t kTempRandomChars = 6;

thread_local int t_lastWriteError = 0;
thread_local const ReadOnlyReplacement* t_readOnlyReplacement = nullptr;

// Example: "a.jpg" gives ".", "/a.jpg" gives "/", and "/p/a.jpg" gives "/p".
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string ResolveLink(const std::string& path) {
    struct stat st {};
    // Only a symlink is resolved; anything else, or a failing realpath, keeps the path as given.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

} // namespace

// Pushes this scope onto the thread's chain; the destructor restores the previous top, so scopes
// must end in reverse order.
ReadOnlyReplacement::ReadOnlyReplacement(const std::string& path) : m_outer(t_readOnlyReplacement) {
    struct stat st {};
    // Only a regular file owned by the effective user is recorded; otherwise the scope exists but
    // matches nothing.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        m_valid = true;
        m_device = static_cast<std::uint64_t>(st.st_dev);
        m_inode = static_cast<std::uint64_t>(st.st_ino);
    }
    t_readOnlyReplacement = this;
}

ReadOnlyReplacement::~ReadOnlyReplacement() {
    t_readOnlyReplacement = m_outer;
}

AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {}

bool AtomicFile::MayReplaceReadOnly(const struct stat& st) {
    // Walks every scope on this thread and matches by device and inode, not by path.
    for (const ReadOnlyReplacement* r = t_readOnlyReplacement; r; r = r->m_outer)
        if (r->m_valid && r->m_device == static_cast<std::uint64_t>(st.st_dev) &&
            r->m_inode == static_cast<std::uint64_t>(st.st_ino))
            return true;
    return false;
}

AtomicFile::~AtomicFile() {
    Abort();
}

bool AtomicFile::Fail(int error) {
    // The first error sticks, and a zero error becomes EIO, so a failure never reads as success.
    if (m_error == 0)
        m_error = error ? error : EIO;
    t_lastWriteError = m_error;
    Abort();
    return false;
}

bool AtomicFile::Open() {
    t_lastWriteError = 0;
    // A second Open on an open file, or an empty path, fails with EINVAL.
    if (m_fd >= 0 || m_path.empty())
        return Fail(EINVAL);
    m_target = m_replaceLink ? m_path : ResolveLink(m_path);
    struct stat st {};
    const int found = m_replaceLink ? ::lstat(m_target.c_str(), &st) : ::stat(m_target.c_str(), &st);
    // With the replace policy, lstat sees a symlink, which falls through to the umask branch
    // below: the link is replaced by a regular file with the default mode, and no owner is
    // recorded.
    if (found == 0 && !S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode))
            return Fail(EISDIR);
        // The system's own reason is told: a read-only file system is not a permission problem.
        int denied = (st.st_mode & S_IWUSR) == 0 ? EACCES : 0;
        if (!denied && ::access(m_target.c_str(), W_OK) != 0)
            denied = errno ? errno : EACCES;
        // Example: a file with mode 0444 gives EACCES, and a writable file on a read-only mount
        // gives the access error; either one passes only when a ReadOnlyReplacement names that
        // file.
        if (denied && !MayReplaceReadOnly(st))
            return Fail(denied);
        if (!m_modeFixed)
            m_mode = st.st_mode & 07777;
        // Owner recorded so Commit can restore it; fchown there runs only for root.
        m_keepOwner = true;
        m_uid = st.st_uid;
        m_gid = st.st_gid;
    } else if (found != 0 && errno != ENOENT) {
        // Any stat error other than a missing file fails; a missing file gets a new mode.
        return Fail(errno);
    } else if (!m_modeFixed) {
        // umask can only be read by setting it, so it is set to 0 and put back at once. Example: a
        // mask of 022 gives mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        m_mode = 0666 & ~mask;
    }
    std::string tmpl =
        FolderOf(m_target) + "/" + std::string(kTempPrefix) + std::string(kTempRandomChars, 'X');
    // The temporary sits in the target's folder, so the later rename stays on one file system.
    m_fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (m_fd < 0)
        return Fail(errno);
    m_temp = tmpl;
    m_size = 0;
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Short writes advance p and loop until every byte is written; EINTR retries.
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        m_size += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool AtomicFile::CopyFrom(int fd, std::uint64_t offset, std::uint64_t length) {
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    // The kernel copies whole pages only when source and target bytes sit at the same place in
    // their pages; otherwise it writes each page in two pieces, which is slower to copy and to
    // flush than the same bytes written from memory in large blocks. A packet that changed size
    // moves the picture data after it that way.
    static const std::uint64_t page = std::uint64_t(std::max(::sysconf(_SC_PAGESIZE), 1L));
    // Example with 4096-byte pages: offset 8192 and m_size 100 leave remainders 0 and 100, so the
    // copy goes through memory.
    if (offset % page != m_size % page)
        return CopyThroughMemory(fd, offset, length);
    auto in = static_cast<off_t>(offset);
    while (length > 0) {
        // in advances with each copy, so a fallback continues where the kernel copy stopped.
        const ssize_t n = ::copy_file_range(fd, &in, m_fd, nullptr, length, 0);
        if (n > 0) {
            length -= static_cast<std::uint64_t>(n);
            m_size += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0)
            return Fail(EIO); // the source ended early
        if (errno == EINTR)
            continue;
        // These errors mean the kernel cannot copy between these descriptors; any other error
        // fails the save.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return Fail(errno);
        // No kernel copy between these files.
        return CopyThroughMemory(fd, static_cast<std::uint64_t>(in), length);
    }
    return true;
}

bool AtomicFile::CopyThroughMemory(int fd, std::uint64_t offset, std::uint64_t length) {
    // Large blocks: small writes make the flush slower too. Without the memory, a small block will do.
    constexpr std::size_t kLarge = std::size_t(1) << 20;
    char small[1 << 16];
    // Example: a 10 MiB copy asks for a 1 MiB block; a 40 KiB copy fits the stack buffer and
    // allocates nothing.
    std::size_t size = std::size_t(std::min<std::uint64_t>(length, kLarge));
    // The nothrow allocation leaves large null on failure, and size then falls back to the 64 KiB
    // stack buffer.
    std::unique_ptr<char[]> large(size > sizeof small ? new (std::nothrow) char[size] : nullptr);
    char* buffer = large ? large.get() : small;
    if (!large)
        size = std::min(size, sizeof small);
    auto in = static_cast<off_t>(offset);
    while (length > 0) {
        const ssize_t r = ::pread(fd, buffer, std::min<std::uint64_t>(length, size), in);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return Fail(r == 0 ? EIO : errno); // 0: the source ended early
        // Write adds to m_size, and on failure it has already called Fail.
        if (!Write(buffer, static_cast<std::size_t>(r)))
            return false;
        in += r;
        length -= static_cast<std::uint64_t>(r);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    if (::fchmod(m_fd, m_mode) != 0)
        return Fail(errno);
    // Only root can hand the file to another owner, so everyone else skips fchown.
    if (m_keepOwner && ::geteuid() == 0 && ::fchown(m_fd, m_uid, m_gid) != 0)
        return Fail(errno);
    if (m_flush && ::fsync(m_fd) != 0)
        return Fail(errno);
    const int fd = m_fd;
    // Cleared before close, so Abort, run from Fail, does not close the descriptor a second time.
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return Fail(errno);
    // Cleared after the rename, so Abort, run by the destructor, no longer unlinks by that name.
    m_temp.clear();
    if (!m_flush)
        return true;
    // Flushing the folder makes the rename itself durable; a failure to open or flush it does not
    // fail the save.
    const int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

int TakeLastWriteError() {
    // Returns the error and resets it to 0, so each failure is reported once.
    return std::exchange(t_lastWriteError, 0);
}

bool IsSaveTempName(std::string_view name) {
    // Example: ".pv-save-a1B2c3" matches; a name of any other length, or with a non-alphanumeric
    // tail, does not.
    if (name.size() != kTempPrefix.size() + kTempRandomChars ||
        name.substr(0, kTempPrefix.size()) != kTempPrefix)
        return false;
    return std::all_of(name.begin() + kTempPrefix.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

int RemoveStaleSaveFiles(const std::string& folder, long minAgeSeconds) {
    // An empty folder means the current directory.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return 0;
    const int dirFd = ::dirfd(dir);
    const uid_t me = ::geteuid();
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    // A file is removed only if its name has the temporary pattern, it is a regular file owned by
    // the effective user and it is at least minAgeSeconds old; younger files are kept.
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsSaveTempName(entry->d_name))
            continue;
        struct stat st {};
        // Measured without following links, and removed relative to the same open folder.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != me || now - st.st_mtime < minAgeSeconds)
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, int* error, bool flush) {
    AtomicFile file(path);
    file.SetFlush(flush);
    // Each step runs only if the previous one succeeded; a failed step has already removed the
    // temporary.
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (error)
        *error = file.Error();
    return ok;
}

bool CopyToOutputFile(const std::string& source, const std::string& path) {
    const int fd = OpenRegularFile(source);
    if (fd < 0)
        return false;
    struct stat st {};
    AtomicFile out(path);
    // An output file replaces a link at the path instead of writing through it.
    out.SetLinkPolicy(LinkPolicy::Replace);
    // fstat gives the length to copy; a source that shrinks meanwhile makes CopyFrom fail with
    // EIO.
    const bool ok = ::fstat(fd, &st) == 0 && out.Open() &&
                    out.CopyFrom(fd, 0, static_cast<std::uint64_t>(st.st_size)) && out.Commit();
    ::close(fd);
    return ok;
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, int* error) {
    AtomicFile file(path);
    file.SetLinkPolicy(LinkPolicy::Replace);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (error)
        *error = file.Error();
    return ok;
}

namespace {

// Reads until size bytes are in or the file ends; -1 with errno on failure.
ssize_t ReadFully(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // At end of file, fewer than size bytes are returned.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Only regular files are read: a FIFO or a device could block or never end, a directory has no
// bytes. The file is opened without blocking, so a FIFO with no writer cannot hold the caller.
int OpenRegular(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0) {
        // errno is saved around close, which may change it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    return fd;
}

bool ReadOpenFile(int fd, std::size_t knownSize, std::string& bytes) {
    std::string data;
    // One read of the size the file has now; a file that grew meanwhile is read to its end.
    data.resize(knownSize);
    // Example: a 10000-byte file is read in one request of 10000 bytes; a 4096-byte read then
    // returns 0 and ends the loop.
    const ssize_t got = ReadFully(fd, data.data(), knownSize);
    if (got < 0)
        return false;
    data.resize(static_cast<std::size_t>(got));
    char more[4096];
    for (;;) {
        const ssize_t n = ReadFully(fd, more, sizeof more);
        if (n < 0)
            return false;
        data.append(more, static_cast<std::size_t>(n));
        // A short read means the end of the file was reached.
        if (static_cast<std::size_t>(n) < sizeof more)
            break;
    }
    bytes.swap(data);
    return true;
}

} // namespace

int OpenRegularFile(const std::string& path, int* error) {
    struct stat st {};
    // errno is cleared, so a failure that sets no errno is reported as EIO rather than as a stale
    // value.
    errno = 0;
    const int fd = OpenRegular(path, st);
    if (error)
        *error = fd < 0 ? (errno ? errno : EIO) : 0;
    return fd;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, int* error, FileIdentity* identity) {
    if (error)
        *error = 0;
    struct stat st {};
    errno = 0;
    const int fd = OpenRegular(path, st);
    if (fd < 0) {
        if (error)
            *error = errno ? errno : EIO;
        return false;
    }
    bool ok = false;
    try {
        errno = 0;
        ok = ReadOpenFile(fd, static_cast<std::size_t>(st.st_size), bytes);
        // As it was before the read: a file rewritten meanwhile does not pass for the one read.
        if (ok && identity)
            *identity = IdentityOf(st);
    } catch (const std::bad_alloc&) {
        // A file too large to hold in memory reports ENOMEM instead of throwing.
        errno = ENOMEM;
    }
    if (!ok && error)
        *error = errno ? errno : EIO;
    ::close(fd);
    return ok;
}

} // namespace platform
