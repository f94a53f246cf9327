#pragma once

#include "organizer/CShellPidl.h"

#include <QByteArray>
#include <QString>

// The name the folder tree shows for an item: "Computer" for the root, "Home" for the home folder,
// "File System" for "/", a volume's label (else its folder name) for a mount point, and the folder's
// own name for the rest. A name given as raw bytes that are not valid UTF-8 shows with replacement
// characters and is marked so; such a name cannot be turned back into the path.
class CShellString {
public:
    // Kinds of display names.
    enum Kind {
        kInFolder, // the item's own name inside its folder
        kTopLevel, // the name an item gets at the top of the tree
    };

    CShellString() = default;
    // The display name of item.
    CShellString(const CShellPidl& item, Kind kind);
    // The display name of a folder entry's raw name.
    static CShellString FromRawName(const QByteArray& raw);

    const QString& GetText() const { return m_text; }
    bool IsValidName() const { return m_valid; }

private:
    QString m_text;
    bool m_valid = true;
};
