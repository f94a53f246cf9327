/*
 * Moves attachment files into new private folders under the user's cache and later deletes the old
 * folders. MoveToMailCache accepts only a regular file, makes the Plumavista and mail folders the
 * user's own private directories, creates a unique subfolder with mkdtemp and moves the file into
 * it, removing that subfolder on failure. CleanMailCache removes mail subfolders by their
 * modification time.
 */
#include "platform/MailCache.h"

#include "platform/FolderTree.h"
#include "platform/PrivateFiles.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A real folder (not a link) of ours, made 0700 when missing.
bool EnsurePrivateFolder(const std::string& path) {
    // A new folder gets 0700 (less the umask); an existing entry passes only as a real directory
    // (lstat does not follow links) owned by the effective user.
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// rename, or copy and remove across file systems.
bool MoveFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    std::error_code ec;
    // copy_file with default options refuses an existing target; a failed or partial copy is
    // unlinked so the source stays the only copy.
    if (!std::filesystem::copy_file(from, to, ec) || ::chmod(to.c_str(), 0600) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

} // namespace

std::string MailCacheFolder() {
    std::string cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    while (cache.size() > 1 && cache.back() == '/')
        cache.pop_back();
    return cache.empty() ? std::string() : cache + "/Plumavista/mail";
}

std::string MoveToMailCache(const std::string& file) {
    struct stat st {};
    const std::string name = FileName(file);
    const std::string mail = MailCacheFolder();
    if (mail.empty() || name.empty() || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // Drops "/mail" (five characters) to get the Plumavista folder, which MakePrivateFolder
    // creates with any missing parents before both levels are checked as real directories of this
    // user.
    const std::string plumavista = mail.substr(0, mail.size() - 5);
    if (!MakePrivateFolder(plumavista) || !EnsurePrivateFolder(plumavista) || !EnsurePrivateFolder(mail))
        return {};
    std::string folder = mail + "/XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return {};
    const std::string target = folder + "/" + name;
    if (::chmod(file.c_str(), 0600) != 0 || !MoveFile(file, target)) {
        RemoveFolderTree(folder);
        return {};
    }
    return target;
}

int CleanMailCache(std::chrono::seconds maxAge) {
    const std::string mail = MailCacheFolder();
    std::error_code ec;
    if (mail.empty() || !std::filesystem::is_directory(std::filesystem::symlink_status(mail, ec)))
        return 0;
    // With maxAge 86400 s at time T, folders whose mtime is before T - 86400 are removed.
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(maxAge.count());
    int removed = 0;
    // Never throws: a folder that vanishes meanwhile only ends the walk.
    for (std::filesystem::directory_iterator it(mail, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        const std::string path = it->path().string();
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_mtime < cutoff &&
            RemoveFolderTree(path))
            ++removed;
    }
    return removed;
}

} // namespace platform
