#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// What a folder entry names, a symbolic link followed to its end.
enum class EntryKind {
    File,    // a regular file
    Folder,  // a folder
    Other,   // a FIFO, device or socket: never opened, as reading one may block for good
    Missing, // a dangling link, a link loop, or an entry gone since it was read
};

struct FolderEntry {
    std::string name; // the bytes the file system holds, whatever their encoding
    EntryKind kind = EntryKind::Missing;
    bool link = false; // the entry itself is a symbolic link
};

// The one order in which the program lists a folder: names compared without regard to case
// (folded as platform::FoldCase folds them), then byte for byte, so the order is total and a name
// keeps its place whatever else the folder holds.
bool ListedBefore(std::string_view a, std::string_view b);
void SortNames(std::vector<std::string>& names);

// The entries of folder other than "." and "..", in the listing order. False when the folder cannot
// be read. stopping, when given, is asked between entries; once it says true the listing ends with
// what it has.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                const std::function<bool()>& stopping = {});

// The folders a walk has entered, by device and inode: a folder met again, through a link or a loop
// of links, is not entered twice.
class VisitedFolders {
public:
    // True the first time the folder (links followed) is met; false when it was met before or
    // cannot be examined.
    bool Enter(const std::string& folder);

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_seen;
};

// Walks folder (ending in '/') in the listing order and, with subfolders, every folder below it that
// is not hidden, links to folders followed and each folder entered once. found gets the path and name
// of each regular file (links followed) and ends the walk by returning false. False when it was
// ended so; a folder that cannot be read is passed over.
bool WalkFiles(const std::string& folder, bool subfolders,
               const std::function<bool(const std::string& path, const std::string& name)>& found);

} // namespace platform
