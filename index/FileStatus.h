#pragma once

#include "index/DbDate.h"

#include <cstdint>
#include <string>

// What the index records of a picture file. The date is what the user is shown; whether the file
// changed is told by the size and the two times beside it (platform/FileIdentity.h).
struct FileStatus {
    int32_t size = 0; // low 32 bits of the size in bytes
    SYSTEMTIME date;  // local time of the file's birth where the file system records one, else of
                      // its last modification
    int64_t modified = 0; // nanoseconds since the epoch of the last modification
    int64_t changed = 0;  // nanoseconds since the epoch of the last status change
};

// False (and the status left at zero) when the file cannot be examined.
bool ReadFileStatus(const std::string& path, FileStatus& status);

// Whether the file still has the size and times a row recorded of it. A row without a change time
// (written before the index recorded one) never matches: its file is read once more.
bool StatusMatches(const FileStatus& status, int32_t size, int64_t modified, int64_t changed);

// The local calendar time of seconds since the epoch.
SYSTEMTIME LocalDateOf(int64_t seconds);
