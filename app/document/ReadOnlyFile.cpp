/*
 * Reads and changes a file's read-only state through stat and chmod; every path goes through
 * StatPath first, so an empty or missing path reads as writable and the setter fails.
 */
#include "app/document/ReadOnlyFile.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool StatPath(const QString& path, struct stat& st) {
    if (path.isEmpty())
        return false;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

int IsReadOnlyFile(const QString& path) {
    struct stat st {};
    if (!StatPath(path, st))
        return 0;
    return (st.st_mode & S_IWUSR) == 0 ? 1 : 0;
}

bool SetReadOnlyFile(const QString& path, int readOnly) {
    struct stat st {};
    if (!StatPath(path, st))
        return false;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits before
    // chmod.
    mode_t mode = st.st_mode & 07777;
    // Making a file writable again restores only the owner's bit; group and other write bits stay
    // cleared.
    mode = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool IsSameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (!StatPath(a, sa) || !StatPath(b, sb))
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
