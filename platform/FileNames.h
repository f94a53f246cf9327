#pragma once

#include <QString>
#include <QUrl>

#include <string>
#include <string_view>

namespace platform {

// Paths cross between the file system's bytes and Qt's text here, byte for byte both ways. Valid
// UTF-8 reads as its characters; each byte that is not part of valid UTF-8 (a Latin-1 name from an
// old archive) reads as U+DC80 + the byte, a lone low surrogate that valid text never holds, and
// turns back into that byte. Qt's own QFile::encodeName and decodeName replace such bytes with
// U+FFFD, and QDir and QFileInfo cannot name such files at all: a path that may hold them is
// examined and opened through its bytes.
QString PathText(std::string_view bytes);
std::string PathBytes(const QString& text);

// A local file's URL and back, byte for byte (its bytes percent-encoded, as other programs expect).
QUrl UrlOfPath(const std::string& path);
// The path of a local file's URL; empty for any other URL.
std::string PathOfUrl(const QUrl& url);

// True when the bytes are valid UTF-8 (so Qt's own file classes can name them).
bool IsUtf8Name(std::string_view bytes);

// File-system questions on a path given as text, links followed.
bool IsFileAt(const QString& path);   // a regular file
bool IsFileAt(const std::string& path); // the same, for a path's bytes
bool IsFolderAt(const QString& path); // a folder
bool ExistsAt(const QString& path);   // anything, a dangling link included

// The path without the slashes it ends in; "/" stays "/".
std::string WithoutTrailingSlashes(std::string path);

} // namespace platform
