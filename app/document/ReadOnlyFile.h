#pragma once

#include <QString>

// A file is read-only when its owner may not write it (the owner's write permission bit is clear).

// Nonzero when the file is read-only; 0 when it is writable or its mode cannot be read.
int IsReadOnlyFile(const QString& path);
// Clears every write bit (readOnly nonzero) or gives the owner write permission back; false when the
// mode cannot be read or changed (a missing file, an empty path).
bool SetReadOnlyFile(const QString& path, int readOnly);

// True when both paths name the same file (device and inode), whatever names, links or "./" lead there.
bool IsSameFile(const QString& a, const QString& b);
