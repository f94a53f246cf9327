/*
 * Keeps every template file operation inside the data folder's "TagTemplates/" folder by resolving
 * the target with realpath and checking that it lies strictly below the resolved folder before
 * anything is opened, written or removed. Reads take at most kTemplateFileLimit bytes, and a file
 * that is longer is either refused or cut. New files get the first free numbered name, created
 * exclusively. Replacing a file goes through the platform's private-file writer, and removing one
 * is a plain unlink, both done only after the same check.
 */
#include "index/TemplateFiles.h"

#include "index/CFilesDB.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper bound of the numbered names tried: n runs from 1 to this count, so at most this many opens
// are made.
constexpr int kNumberedNames = 10000;

// realpath removes ".", ".." and symbolic links; the result is empty when the path does not exist
// or cannot be resolved, so a caller treats it as outside.
std::string Resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// write may take fewer bytes than asked, so the loop continues from where it stopped. EINTR is
// retried, and a zero-byte write counts as failure so the loop cannot spin forever. fsync makes
// success mean the bytes reached the disk.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return ::fsync(fd) == 0;
}

} // namespace

std::string TemplateFolderPath() {
    const std::string& data = GetFilesDB().GetDataFolder();
    if (data.empty())
        return {};
    // Example: a data folder "/d" or "/d/" both give "/d/TagTemplates/".
    return data + (data.back() == '/' ? "" : "/") + "TagTemplates/";
}

namespace {

// path as it resolves: the entry itself when it exists (a link followed), else its resolved folder
// and its name; empty when neither resolves.
std::string ResolvedEntry(const std::string& path, bool followEntry) {
    // lstat sees the entry even when it is a link, so realpath then follows it; a link whose
    // target is missing resolves to empty and counts as outside.
    struct stat st {};
    if (followEntry && ::lstat(path.c_str(), &st) == 0)
        return Resolved(path);
    // When the entry is not followed or does not exist, only the parent folder is resolved and the
    // name is appended as written; "." and ".." are refused because they would name the parent or
    // above unresolved.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    const std::string parent = Resolved(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    return parent.empty() ? std::string() : parent + "/" + name;
}

bool Inside(const std::string& path, bool followEntry) {
    const std::string folder = TemplateFolderPath();
    if (path.empty() || folder.empty())
        return false;
    const std::string root = Resolved(folder);
    const std::string real = ResolvedEntry(path, followEntry);
    // Example: root "/d/TagTemplates" accepts "/d/TagTemplates/a.xml". It rejects
    // "/d/TagTemplatesX/a.xml" at the '/' test, and rejects the root itself by the size test,
    // which needs at least one character after the slash.
    return !root.empty() && real.size() > root.size() + 1 && real.compare(0, root.size(), root) == 0 &&
           real[root.size()] == '/';
}

} // namespace

bool IsInsideTemplateFolder(const std::string& path) {
    return Inside(path, true);
}

int ReadTemplateFile(const std::string& path, std::string& text, bool refuseLonger) {
    text.clear();
    if (path.empty())
        return kTemplateFileNoPath;
    struct stat st {};
    // stat runs before the folder check so that a missing file reports kTemplateFileMissing rather
    // than kTemplateFileOutside.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? kTemplateFileMissing : kTemplateFileUnreadable;
    if (!IsInsideTemplateFolder(path))
        return kTemplateFileOutside;
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return kTemplateFileUnreadable;
    // One byte more than the limit is read, so a longer file is recognised by filling the buffer
    // without asking its size.
    std::string bytes(kTemplateFileLimit + 1, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return kTemplateFileUnreadable;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (got > kTemplateFileLimit) {
        if (refuseLonger)
            return kTemplateFileTooLong;
        got = kTemplateFileLimit;
    }
    bytes.resize(got);
    // The text ends at its first zero byte, as the packet does.
    if (const size_t nul = bytes.find('\0'); nul != std::string::npos)
        bytes.resize(nul);
    text = std::move(bytes);
    return kTemplateFileRead;
}

std::string CreateNumberedTemplateFile(const std::string& prefix, const std::string& bytes) {
    for (int n = 1; n <= kNumberedNames; ++n) {
        const std::string path = prefix + std::to_string(n) + ".xml";
        // the new entry's folder must be inside; whatever has the name already is skipped, a link too
        if (!Inside(path, false))
            return {};
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        const bool written = WriteAll(fd, bytes);
        // A failed close counts as a failed write; the partly written file is unlinked so that no
        // file is left behind on failure.
        if (::close(fd) != 0 || !written) {
            ::unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

bool WriteTemplateFile(const std::string& path, const std::string& bytes) {
    // The folder check comes first, so a path outside is never written.
    return IsInsideTemplateFolder(path) && platform::WritePrivateFile(path, bytes);
}

bool RemoveTemplateFile(const std::string& path) {
    return IsInsideTemplateFolder(path) && ::unlink(path.c_str()) == 0;
}
