#pragma once

#include <cstdint>
#include <string>

struct stat;

namespace platform {

// What tells a file apart from another one that later took its name, or from itself after another
// program rewrote it: device, inode, size, modification time and status change time. The change
// time is the part no program can set back: a rewrite in place that keeps the size and puts the
// modification time back (touch -r) still moves it. A rename moves it too. An empty identity (no
// file) equals no file's identity.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    std::int64_t ctimeSeconds = 0;
    std::int64_t ctimeNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;

    // The modification and the change time in nanoseconds since the epoch; 0 for an empty identity.
    // Times past the year 2262 wrap around, which keeps them apart as well.
    std::int64_t ModifiedAt() const { return Nanoseconds(mtimeSeconds, mtimeNanoseconds); }
    std::int64_t ChangedAt() const { return Nanoseconds(ctimeSeconds, ctimeNanoseconds); }

private:
    static std::int64_t Nanoseconds(std::int64_t seconds, std::int64_t nanoseconds) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) * 1000000000u +
                                         static_cast<std::uint64_t>(nanoseconds));
    }
};

FileIdentity IdentityOf(const struct stat& st);
// The identity of the file at path, a symbolic link followed; empty when there is none.
FileIdentity IdentityOfFile(const std::string& path);
// The same, and the file's birth time in seconds since the epoch where the file system records
// one, else 0.
FileIdentity IdentityOfFile(const std::string& path, std::int64_t& birthSeconds);

} // namespace platform
