#pragma once

#include "index/DbDate.h"

#include <cstdint>
#include <string>

// What the index records of a picture file.
struct FileStatus {
    int32_t size = 0; // low 32 bits of the size in bytes
    SYSTEMTIME date;  // local time of the file's birth where the file system records one, else of
                      // its last modification
};

// False (and the status left at zero) when the file cannot be examined.
bool ReadFileStatus(const std::string& path, FileStatus& status);

// The local calendar time of seconds since the epoch.
SYSTEMTIME LocalDateOf(int64_t seconds);
