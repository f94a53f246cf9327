#pragma once

#include <string>

// What the index file looked like when this program last closed it cleanly: a small file beside it
// holding the file's identity, size and times, written after the last connection closed and removed
// at the next open, before anything writes. A start that finds it, with the file as it describes and
// no write-ahead log left behind, knows that neither a crash nor another program has touched the file
// since; every other start (a crash, another program's writes, a file copied in, the first start)
// has the whole file checked.
namespace cleanclose {

// The stamp's path beside the database file.
std::string StampPath(const std::string& dbPath);

// True when the stamp exists and the file and its log are as the stamp describes.
bool UnchangedSinceClose(const std::string& dbPath);

// Removes the stamp: from now on the file may change. False when a stamp is left behind.
bool MarkOpen(const std::string& dbPath);

// Writes the stamp for the file as it is now; nothing when a write-ahead log is still there (a
// connection of this or another program is still open, so the file may yet change).
bool MarkClosed(const std::string& dbPath);

} // namespace cleanclose
