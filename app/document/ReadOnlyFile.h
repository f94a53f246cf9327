#pragma once

#include <QString>

#include <sys/types.h>

// A file is read-only when its owner may not write it (the owner's write permission bit is clear).

// Nonzero when the file is read-only; 0 when it is writable or its mode cannot be read.
int IsReadOnlyFile(const QString& path);
// Clears every write bit (readOnly nonzero) or gives the owner write permission back; false when the
// mode cannot be read or changed (a missing file, an empty path).
bool SetReadOnlyFile(const QString& path, int readOnly);

// True when both paths name the same file (device and inode), whatever names, links or "./" lead there.
bool IsSameFile(const QString& a, const QString& b);

// Makes a read-only file writable for the owner while it lives and puts the exact old mode back
// afterwards, whether the write in between succeeded or not.
class WritableWhileSaving {
public:
    explicit WritableWhileSaving(const QString& path);
    ~WritableWhileSaving();
    WritableWhileSaving(const WritableWhileSaving&) = delete;
    WritableWhileSaving& operator=(const WritableWhileSaving&) = delete;

    bool WasReadOnly() const { return m_changed; }

private:
    QString m_path;
    mode_t m_mode = 0;
    bool m_changed = false;
};
