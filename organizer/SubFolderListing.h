#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <vector>

// One sub-folder as the folder tree lists it.
struct SubFolderEntry {
    QByteArray rawName;         // the name as the file system holds it
    QString name;               // shown name (replacement characters where rawName is not UTF-8)
    QString pathName;           // the name as paths hold it: rawName byte for byte (platform/FileNames.h)
    bool hasSubFolders = false; // it holds at least one sub-folder that is listed
};

// The sub-folders of folder that the tree lists: folders and links to folders, hidden ones (a
// leading '.') left out, in no particular order. Stops early, returning what it has, once stop is
// set. Blocking; runs on any thread.
std::vector<SubFolderEntry> ListSubFolders(const QString& folder, const std::atomic<bool>& stop);

// True when folder holds a sub-folder the tree would list.
bool HasSubFolders(const QString& folder);
