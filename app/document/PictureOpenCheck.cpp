/*
 * Turns a failed read, a failed decode or a two-byte header check into an OpenCheck, and an
 * OpenCheck into the text the user sees. CheckPictureType sorts its open failures through
 * ProblemOfRead, as a failed whole-file read does, so a folder or FIFO is named the same way on
 * both paths.
 */
#include "app/document/PictureOpenCheck.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

OpenCheck ProblemOfRead(int readError) {
    // OpenRegularFile names a folder EISDIR and a FIFO, socket or device EINVAL.
    if (readError == EISDIR || readError == EINVAL)
        return {OpenProblem::NotRegular, readError};
    // A failure that carries no errno is reported as EIO, so OpenProblemText always has a code for
    // strerror.
    return {OpenProblem::Unreadable, readError ? readError : EIO};
}

OpenCheck CheckPictureType(const std::string& path) {
    int error = 0;
    const int fd = platform::OpenRegularFile(path, &error);
    if (fd < 0)
        return ProblemOfRead(error);
    unsigned char head[2] = {};
    ssize_t got = 0;
    do
        got = ::read(fd, head, sizeof head);
    while (got < 0 && errno == EINTR);
    // errno is taken before close, which could overwrite it.
    error = got < 0 ? errno : 0;
    ::close(fd);
    if (got < 0)
        return {OpenProblem::Unreadable, error};
    // A file of zero or one byte read without error is NotJpeg, not Unreadable.
    if (got < 2 || head[0] != 0xFF || head[1] != 0xD8)
        return {OpenProblem::NotJpeg, 0};
    return {};
}

OpenCheck ProblemOfDecode(platform::ImageError error) {
    switch (error) {
    case platform::ImageError::None:
        return {};
    case platform::ImageError::OpenFailed:
        return {OpenProblem::Unreadable, EIO};
    case platform::ImageError::Truncated:
        return {OpenProblem::Incomplete, 0};
    case platform::ImageError::TooLarge:
        return {OpenProblem::TooLarge, 0};
    // Every other decode error counts as Damaged.
    default:
        return {OpenProblem::Damaged, 0};
    }
}

QString OpenProblemText(const QString& path, const OpenCheck& check) {
    QString reason;
    switch (check.problem) {
    case OpenProblem::None:
        // None gets the file line alone, with no reason after it.
        return FormatString(IDS_OPEN_FAILED_FILE, path);
    case OpenProblem::Unreadable:
        reason = FormatString(IDS_OPEN_UNREADABLE, QString::fromLocal8Bit(std::strerror(check.error)));
        break;
    case OpenProblem::NotRegular:
        reason = LoadString(IDS_OPEN_NOT_REGULAR);
        break;
    case OpenProblem::NotJpeg:
        reason = LoadString(IDS_NOT_JPEG);
        break;
    case OpenProblem::Damaged:
        reason = LoadString(IDS_OPEN_DAMAGED);
        break;
    case OpenProblem::Incomplete:
        reason = LoadString(IDS_OPEN_INCOMPLETE);
        break;
    case OpenProblem::TooLarge:
        reason = LoadString(IDS_OPEN_TOO_LARGE);
        break;
    }
    return FormatString(IDS_OPEN_FAILED_FILE, path) + QStringLiteral("\n\n") + reason;
}

QString OpenProblemCaption() {
    return LoadString(IDS_NOT_JPEG_CAPTION);
}
