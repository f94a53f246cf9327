#include "index/CleanClose.h"

#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace cleanclose {

namespace {

// Every field that a write, a replacement or a copy over the file changes.
bool Describe(const std::string& dbPath, std::string& text) {
    struct stat st {};
    if (::stat(dbPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "%llu %llu %lld %lld.%09ld %lld.%09ld\n",
                  (unsigned long long)st.st_dev, (unsigned long long)st.st_ino, (long long)st.st_size,
                  (long long)st.st_mtim.tv_sec, long(st.st_mtim.tv_nsec), (long long)st.st_ctim.tv_sec,
                  long(st.st_ctim.tv_nsec));
    text = buffer;
    return true;
}

// A log left behind holds commits the file does not show yet, or belongs to a connection still open.
bool HasLog(const std::string& dbPath) {
    struct stat st {};
    return ::lstat((dbPath + "-wal").c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

std::string StampPath(const std::string& dbPath) {
    return dbPath + ".closed";
}

bool UnchangedSinceClose(const std::string& dbPath) {
    std::string stamp, now;
    return platform::ReadWholeFile(StampPath(dbPath), stamp) && stamp.size() < 200 && !HasLog(dbPath) &&
           Describe(dbPath, now) && stamp == now;
}

bool MarkOpen(const std::string& dbPath) {
    return ::unlink(StampPath(dbPath).c_str()) == 0 || errno == ENOENT;
}

bool MarkClosed(const std::string& dbPath) {
    std::string now;
    if (HasLog(dbPath) || !Describe(dbPath, now))
        return false;
    // Losing the stamp only costs the next start a full check, so it need not wait for the disk.
    return platform::WritePrivateFile(StampPath(dbPath), now, nullptr, false);
}

} // namespace cleanclose
