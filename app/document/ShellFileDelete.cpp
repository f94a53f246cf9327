/*
 * Sends a file to the trash through MoveFileToTrash or removes it for good, recording the choice
 * before the empty-path check.
 */
#include "app/document/ShellFileDelete.h"

#include "app/document/TrashFile.h"

#include <QFile>

int ShellFileDelete::Delete(const QString& path, bool forGood) {
    m_bAllowUndo = !forGood;
    if (path.isEmpty())
        return -1;
    const bool done = m_bAllowUndo ? MoveFileToTrash(path) : QFile::remove(path);
    return done ? 0 : -1;
}
