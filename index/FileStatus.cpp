#include "index/FileStatus.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

SYSTEMTIME LocalDateOf(int64_t seconds) {
    SYSTEMTIME date;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return date;
    date.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    date.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    date.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    date.wDay = static_cast<uint16_t>(local.tm_mday);
    date.wHour = static_cast<uint16_t>(local.tm_hour);
    date.wMinute = static_cast<uint16_t>(local.tm_min);
    date.wSecond = static_cast<uint16_t>(local.tm_sec);
    return date;
}

bool ReadFileStatus(const std::string& path, FileStatus& status) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
        return false;
    status.size = static_cast<int32_t>(static_cast<uint32_t>(st.stx_size & 0xFFFFFFFFu));
    const bool hasBirth = (st.stx_mask & STATX_BTIME) != 0 && st.stx_btime.tv_sec != 0;
    status.date = LocalDateOf(hasBirth ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec);
    return true;
}
