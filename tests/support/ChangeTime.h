#pragma once

// The file system's clock for change times may move in coarse steps (a few milliseconds): a write
// that follows a look at a file within the same step gets the same change time. A test whose
// change must show in the change time first lets that clock pass the file's.

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pvtest {

// Returns once a change made now gets a later change time than the file at path has; false when
// the file or the scratch file beside it cannot be examined.
inline bool PassChangeTimeOf(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return false;
    const std::string probe = path + ".clock";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    bool passed = false;
    // each turn is a change of the probe: its change time is the clock's reading
    for (;;) {
        struct stat now {};
        if (::futimens(fd, nullptr) != 0 || ::fstat(fd, &now) != 0)
            break;
        if (now.st_ctim.tv_sec > file.st_ctim.tv_sec ||
            (now.st_ctim.tv_sec == file.st_ctim.tv_sec && now.st_ctim.tv_nsec > file.st_ctim.tv_nsec)) {
            passed = true;
            break;
        }
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return passed;
}

} // namespace pvtest
