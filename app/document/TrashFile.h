#pragma once

#include <QString>

// Moves a file into the desktop's trash (the freedesktop.org layout): the home trash under the data
// folder when the file lives on the same device, else the trash at the top of the file's own device
// (TopDirTrash). The file is renamed, never copied; when no trash can take it the file stays where it
// is and the result is false, with the message for the user in *refusal when the trash there was
// not safe to use.
bool MoveFileToTrash(const QString& path, QString* refusal = nullptr);

// The trash folder MoveFileToTrash would use for path; empty when none.
QString TrashFolderFor(const QString& path, QString* refusal = nullptr);

// The trash at the top folder of a device, as the freedesktop.org rules say: "top/.Trash/<uid>" when
// "top/.Trash" is a real folder (not a link) with the sticky bit, else "top/.Trash-<uid>". Each is
// used only as a real folder of this user with mode 0700 (made so when missing); one that is not is
// never used, nor changed. Empty, with the message in *refusal, when there is no safe one.
QString TopDirTrash(const QString& top, QString* refusal = nullptr);

// The message for a file or folder that did not reach the trash: the failure, then the refusal
// (the reason the trash there was not used) on its own line when there is one.
QString TrashFailureText(const QString& failed, const QString& refusal);
