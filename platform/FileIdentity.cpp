/*
 * Builds FileIdentity values from stat or statx results for the file at a path. Both forms fill
 * the same fields from the same sources, so identities taken either way compare equal. A failed
 * call gives the empty identity.
 */
#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.known = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.mtimeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    id.ctimeSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    id.ctimeNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return id;
}

FileIdentity IdentityOfFile(const std::string& path) {
    struct stat st {};
    // An empty path or a failed stat gives the empty identity, whose fields are all zero.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return IdentityOf(st);
}

FileIdentity IdentityOfFile(const std::string& path, std::int64_t& birthSeconds) {
    birthSeconds = 0;
    struct statx st {};
    // Flags 0 makes statx follow a final symbolic link, as stat does.
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return {};
    // the same values stat gives, so identities of both kinds compare equal
    FileIdentity id;
    id.known = true;
    // makedev joins the major and minor numbers into the same value that stat reports in st_dev.
    id.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    id.inode = static_cast<std::uint64_t>(st.stx_ino);
    id.size = static_cast<std::int64_t>(st.stx_size);
    id.mtimeSeconds = static_cast<std::int64_t>(st.stx_mtime.tv_sec);
    id.mtimeNanoseconds = static_cast<std::int64_t>(st.stx_mtime.tv_nsec);
    id.ctimeSeconds = static_cast<std::int64_t>(st.stx_ctime.tv_sec);
    id.ctimeNanoseconds = static_cast<std::int64_t>(st.stx_ctime.tv_nsec);
    // Some file systems report no birth time; then birthSeconds stays 0.
    if ((st.stx_mask & STATX_BTIME) != 0)
        birthSeconds = static_cast<std::int64_t>(st.stx_btime.tv_sec);
    return id;
}

} // namespace platform
