#pragma once

#include <QString>

// Moves a file into the desktop's trash (the freedesktop.org layout): the home trash under the data
// folder when the file lives on the same device, else the ".Trash-<uid>" folder at the top of the
// file's own device. The file is renamed, never copied; when no trash can take it the file stays where
// it is and the result is false.
bool MoveFileToTrash(const QString& path);

// The trash folder MoveFileToTrash would use for path; empty when none.
QString TrashFolderFor(const QString& path);
