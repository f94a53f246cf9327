#include "organizer/CBrowseThreadSearch.h"

#include "organizer/FolderEntries.h"

#include "annotation/CQuillNote.h"
#include "index/CFilesDB.h"
#include "platform/CaseFold.h"
#include "platform/FolderListing.h"

#include <vector>

namespace {

bool Contains(const std::string& field, const std::string& foldedText) {
    return platform::FoldCase(field).find(foldedText) != std::string::npos;
}

std::string NameWithoutExtension(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Yes when the note's caption or one of its tags holds the text (any annotation for an empty text).
bool NoteMatches(const std::string& path, const std::string& text) {
    CQuillNote note;
    if (!note.LoadFromFile(path, true) || !note.HasAnnotation())
        return false;
    CaptionInfo caption;
    if (note.GetCaption(caption) && (text.empty() || Contains(caption.text, text)))
        return true;
    const int32_t tags = note.GetTagCount();
    if (tags == 0)
        return false;
    if (text.empty())
        return true;
    for (int32_t i = 0; i < tags; ++i) {
        TagInfo tag;
        if (note.GetTag(i, tag) && Contains(tag.text, text))
            return true;
    }
    return false;
}

bool AnnotationMatches(const std::string& path, const std::string& text, int options) {
    CFilesDB& db = GetFilesDB();
    if (options & kSearchComments) {
        int32_t rowid = 0;
        TagRecord comment;
        if (db.GetComment(path, rowid, comment) == 1 && (text.empty() || Contains(comment.TagText, text)))
            return true;
        if (!(options & kSearchTags))
            return false;
    }
    ImageRecord image;
    image.FilePath = path;
    if (db.FindImage(image)) {
        if (image.Flags & kImageNotAnnotated)
            return false;
        if (text.empty())
            return true;
    }
    return NoteMatches(path, text);
}

bool SourceMatches(const std::string& path, const std::string& text, int options) {
    if (!(options & kSearchSource) || text.empty())
        return false;
    std::vector<HistoryRecord> rows;
    if (!GetFilesDB().GetHistory(path, rows))
        return false;
    for (const HistoryRecord& row : rows)
        if ((row.Flags & 8) && Contains(row.Extra, text))
            return true;
    return false;
}

} // namespace

CBrowseThreadSearch::~CBrowseThreadSearch() {
    Kill();
}

void CBrowseThreadSearch::RequestStop() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        callback = nullptr;
        userData = nullptr;
    }
    STDThread::RequestStop();
}

int CBrowseThreadSearch::Stop() {
    RequestStop();
    return 0;
}

bool CBrowseThreadSearch::TakeCallback(BrowseFileCallbackFn& fn, void*& data) {
    std::lock_guard lock(m_lock);
    fn = callback;
    data = userData;
    return !m_stop;
}

bool CBrowseThreadSearch::Stopped() {
    std::lock_guard lock(m_lock);
    return m_stop;
}

bool CBrowseThreadSearch::Matches(const std::string& path, const std::string& text, int options) {
    if (text.empty())
        return (options & kSearchFileNames) || AnnotationMatches(path, text, options);
    if (options & kSearchFileNames) {
        if (Contains(NameWithoutExtension(path), text))
            return true;
        if (!(options & (kSearchTags | kSearchComments)))
            return false;
    }
    return AnnotationMatches(path, text, options) || SourceMatches(path, text, options);
}

bool CBrowseThreadSearch::Walk(const std::string& dir, platform::VisitedFolders& visited) {
    if (Stopped())
        return false;
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(dir, entries, [this] { return Stopped(); }))
        return true;
    try {
        for (const platform::FolderEntry& entry : entries) {
            const std::string path = dir + entry.name;
            if (entry.kind == platform::EntryKind::Folder) {
                // links to folders are followed; a folder is entered once, whatever leads to it
                if (!visited.Enter(path))
                    continue;
                if (Stopped() || !Walk(path + "/", visited))
                    break;
                continue;
            }
            if (entry.kind != platform::EntryKind::File || !IsJpegName(entry.name))
                continue;
            BrowseFileCallbackFn fn = nullptr;
            void* data = nullptr;
            if (!TakeCallback(fn, data))
                break;
            if (fn && Matches(path, m_foldedText, options)) {
                // the callback may have been cleared while the file was read
                if (!TakeCallback(fn, data))
                    break;
                if (fn)
                    fn(path, data, run);
            }
        }
    } catch (...) {
        // a failure ends this folder's loop; the walk goes on above it
    }
    return true;
}

int CBrowseThreadSearch::Run() {
    m_foldedText = platform::FoldCase(searchText);
    platform::VisitedFolders visited;
    visited.Enter(folder);
    Walk(folder, visited);
    done = 1;
    BrowseFileCallbackFn fn = nullptr;
    void* data = nullptr;
    if (TakeCallback(fn, data) && fn)
        fn(std::string(), data, run);
    return 0;
}
