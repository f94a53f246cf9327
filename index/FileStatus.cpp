/*
 * Turns what platform::IdentityOfFile reports of a file into the FileStatus a database row stores,
 * and compares such a status with a row's stored size and times.
 */
#include "index/FileStatus.h"

#include "platform/FileIdentity.h"

#include <ctime>

SYSTEMTIME LocalDateOf(int64_t seconds) {
    SYSTEMTIME date;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // When localtime_r fails, the date is returned with every field zero.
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
    int64_t birth = 0;
    const platform::FileIdentity id = platform::IdentityOfFile(path, birth);
    if (!id.known)
        return false;
    // Only the low 32 bits are kept and then read as a signed value: a 5 GiB file (0x140000000
    // bytes) is stored as 0x40000000, and sizes from 2 GiB upward can come out negative.
    status.size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(id.size) & 0xFFFFFFFFu));
    // A birth time of 0 means none was reported, so the modification time is used for the date.
    status.date = LocalDateOf(birth != 0 ? birth : id.mtimeSeconds);
    status.modified = id.ModifiedAt();
    status.changed = id.ChangedAt();
    return true;
}

bool StatusMatches(const FileStatus& status, int32_t size, int64_t modified, int64_t changed) {
    // changed is the row's stored change time; 0 never matches, whatever the other values.
    return changed != 0 && status.size == size && status.modified == modified && status.changed == changed;
}
