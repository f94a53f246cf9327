#pragma once

#include <cstdint>
#include <string>

struct stat;

namespace platform {

// What tells a file apart from another one that later took its name, or from itself after another
// program rewrote it: device, inode, size and modification time. An empty identity (no file) equals
// no file's identity.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st);
// The identity of the file at path, a symbolic link followed; empty when there is none.
FileIdentity IdentityOfFile(const std::string& path);

} // namespace platform
