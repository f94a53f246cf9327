#pragma once

#include <QIcon>
#include <QString>

// An item of the folder tree named by its path. The tree's root, "Computer", has no path. Paths are
// absolute, "/"-separated and clean (no trailing '/' except for "/" itself).
//
// Icons come from the desktop's icon provider and are kept in one process-wide list; an item's
// icon is an index into it. UI thread only.
class CShellPidl {
public:
    // Icon flags.
    enum { kSmallIcon = 0x1, kOpenIcon = 0x2 };

    CShellPidl() = default; // "Computer"
    explicit CShellPidl(const QString& path);

    // The child's path below parent; a child that is itself absolute (or a null parent) stands alone.
    static CShellPidl Concat(const CShellPidl& parent, const QString& child);

    bool IsNull() const { return m_path.isEmpty(); }
    // The path; empty for "Computer".
    const QString& GetPath() const { return m_path; }
    // The last component ("/" for the root folder; empty for "Computer").
    QString LastId() const;
    // The folder holding the item; null for "/" and "Computer".
    CShellPidl Parent() const;
    // True when path is this item or lies below it.
    bool Holds(const QString& path) const;

    // Index of the item's icon in the shared icon list.
    int GetIconIndex(int flags) const;
    // The icon at index (a null icon for an index not handed out).
    static QIcon IconAt(int index);

    bool operator==(const CShellPidl& other) const = default;

private:
    QString m_path;
};
