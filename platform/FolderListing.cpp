/*
 * Lists a folder's entries with their kinds, sorted by case-folded name and then by raw bytes.
 * ListFolder reads the entries, lets Classify settle each kind, and sorts them with SortListed.
 * WalkFiles recurses through WalkTree and shares one VisitedFolders set of device and inode pairs,
 * so no folder is entered twice.
 */
#include "platform/FolderListing.h"

#include "platform/CaseFold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

// The kind from the entry's type where it tells enough; links and unknown types are examined.
void Classify(int dirFd, const dirent* entry, FolderEntry& out) {
    // Trusting d_type saves a system call per entry. DT_LNK and DT_UNKNOWN, which some file
    // systems report for every entry, fall through to fstatat.
    switch (entry->d_type) {
    case DT_REG:
        out.kind = EntryKind::File;
        return;
    case DT_DIR:
        out.kind = EntryKind::Folder;
        return;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
        out.kind = EntryKind::Other;
        return;
    default:
        break;
    }
    struct stat st {};
    if (entry->d_type == DT_LNK) {
        out.link = true;
    } else if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        out.link = S_ISLNK(st.st_mode);
        if (!out.link) {
            out.kind = KindOfMode(st.st_mode);
            return;
        }
    } else {
        out.kind = EntryKind::Missing;
        return;
    }
    // Links are resolved with a following fstatat. A dangling link or a loop fails and reads as
    // Missing, while a link to a folder reads as Folder.
    out.kind = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 ? KindOfMode(st.st_mode) : EntryKind::Missing;
}

// Sorts items in the listing order of their names; each name is folded once.
template <typename T, typename NameOf> void SortListed(std::vector<T>& items, NameOf nameOf) {
    struct Keyed {
        std::string key;
        size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(items.size());
    // Each name is folded once here, instead of refolding both names in every comparison as
    // ListedBefore does.
    for (size_t i = 0; i < items.size(); ++i)
        keys.push_back({FoldCase(nameOf(items[i])), i});
    std::sort(keys.begin(), keys.end(), [&](const Keyed& a, const Keyed& b) {
        // Equal folded keys fall back to raw bytes, so "A.jpg" and "a.jpg" still have a fixed
        // order.
        return a.key != b.key ? a.key < b.key : nameOf(items[a.index]) < nameOf(items[b.index]);
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keys)
        sorted.push_back(std::move(items[k.index]));
    items.swap(sorted);
}

} // namespace

bool ListedBefore(std::string_view a, std::string_view b) {
    const std::string foldedA = FoldCase(a), foldedB = FoldCase(b);
    if (foldedA != foldedB)
        return foldedA < foldedB;
    return a < b;
}

void SortNames(std::vector<std::string>& names) {
    SortListed(names, [](const std::string& name) -> const std::string& { return name; });
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                const std::function<bool()>& stopping) {
    if (folder.empty())
        return false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    std::vector<FolderEntry> found;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry item;
        item.name = name;
        Classify(fd, entry, item);
        found.push_back(std::move(item));
        // A stop keeps what was found so far: those entries are still sorted, appended after
        // whatever entries already held, and reported as success.
        if (stopping && stopping())
            break;
    }
    ::closedir(dir);
    SortListed(found, [](const FolderEntry& e) -> const std::string& { return e.name; });
    entries.reserve(entries.size() + found.size());
    for (FolderEntry& entry : found)
        entries.push_back(std::move(entry));
    return true;
}

namespace {

bool WalkTree(const std::string& folder, bool subfolders,
              const std::function<bool(const std::string&, const std::string&)>& found,
              VisitedFolders& visited) {
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries))
        return true;
    for (const FolderEntry& entry : entries) {
        // folder must end in '/' because the name is appended directly, which is why the recursion
        // passes path + "/".
        const std::string path = folder + entry.name;
        if (entry.kind == EntryKind::Folder) {
            // Enter follows links and records device and inode, so a folder reached again through
            // a link or a loop is skipped. Names starting with '.' are hidden and never entered.
            if (subfolders && entry.name[0] != '.' && visited.Enter(path) &&
                !WalkTree(path + "/", true, found, visited))
                return false;
        } else if (entry.kind == EntryKind::File && !found(path, entry.name)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool WalkFiles(const std::string& folder, bool subfolders,
               const std::function<bool(const std::string& path, const std::string& name)>& found) {
    VisitedFolders visited;
    // The root is recorded first, so a link inside it that points back to it is not walked again.
    visited.Enter(folder);
    return WalkTree(folder, subfolders, found, visited);
}

bool VisitedFolders::Enter(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return m_seen.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second;
}

} // namespace platform
