#pragma once

#include <QString>

// Deletes one file, to the desktop's trash or for good. The choice made by the last call holds
// for later calls on the same object until it is made again.
class ShellFileDelete {
public:
    // 0 when the file is gone from its place, -1 otherwise.
    int Delete(const QString& path, bool forGood);
    bool AllowsUndo() const { return m_bAllowUndo; }

private:
    bool m_bAllowUndo = false;
};
