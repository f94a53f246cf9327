// Indexing a picture: its Images row, its tag, caption and comment rows, and its thumbnail.

#include "index/CFilesDB.h"
#include "index/FileStatus.h"
#include "index/PreparedImage.h"
#include "index/ThumbnailCache.h"

#include "annotation/CQuillNote.h"
#include "annotation/ExifReader.h"
#include "annotation/PathsAndFiles.h"
#include "platform/AtomicFile.h"
#include "platform/FileIdentity.h"
#include "platform/FileNames.h"
#include "platform/PrivateFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks of TagRecord::Match while the rows of a picture are brought up to date.
constexpr int32_t kRowUnseen = 0;
// After matching, SyncTextRows deletes every row still marked kRowUnseen; kept and changed rows
// stay.
constexpr int32_t kRowKept = 1;
constexpr int32_t kRowChanged = 2;

// The texts of an annotation the index keeps.
struct NoteTexts {
    // kImageNotAnnotated when there is no annotation, kImageEmptyAnnotation when there is one
    // without caption or tags, otherwise 0.
    int32_t flags = 0;
    std::string caption;
    std::vector<std::string> tags;
};

// Reads the caption and tag texts of a loaded note, and the flags its Images row gets.
NoteTexts TextsOfNote(CQuillNote& note, bool loaded) {
    NoteTexts texts;
    // A note that did not load counts as not annotated and yields no texts.
    if (!loaded || !note.HasAnnotation()) {
        texts.flags = kImageNotAnnotated;
        return texts;
    }
    CaptionInfo caption;
    note.GetCaption(caption);
    texts.caption = caption.text;
    const int32_t count = note.GetTagCount();
    for (int32_t i = 0; i < count; ++i) {
        TagInfo tag;
        // A tag that cannot be read keeps its place as an empty string, so tag i still lands at
        // OrderId i.
        texts.tags.push_back(note.GetTag(i, tag) ? tag.text : std::string());
    }
    // Example: an annotation with 0 tags and an empty caption gives kImageEmptyAnnotation; one tag
    // and no caption gives 0.
    if (count == 0 && texts.caption.empty())
        texts.flags = kImageEmptyAnnotation;
    return texts;
}

// Flags carries the row kind (kTagRowCaption or kTagRowTag); OrderId is the tag's place, which
// SyncTextRows uses to match rows.
TagRecord MakeTagRow(int32_t imageId, int32_t kind, int32_t order, const std::string& text) {
    TagRecord rec;
    rec.ImageId = imageId;
    rec.Flags = kind;
    rec.OrderId = order;
    rec.TagText = text;
    return rec;
}

// Caption row first, then one row per tag; empty texts get no row.
void InsertNoteRows(Database& db, int32_t imageId, const NoteTexts& texts) {
    if (!texts.caption.empty()) {
        TagRecord caption = MakeTagRow(imageId, kTagRowCaption, 0, texts.caption);
        db.insert_tag(caption);
    }
    // Tags are inserted whatever their text, with OrderIds 0, 1, 2… in annotation order.
    for (size_t i = 0; i < texts.tags.size(); ++i) {
        TagRecord tag = MakeTagRow(imageId, kTagRowTag, int32_t(i), texts.tags[i]);
        db.insert_tag(tag);
    }
}

// The texts of the caller's note reloaded from the file, which then takes the picture's size;
// without a note the picture counts as not annotated.
NoteTexts ReloadNoteTexts(CQuillNote* note, const std::string& path, int32_t width, int32_t height) {
    NoteTexts texts;
    if (!note) {
        texts.flags = kImageNotAnnotated;
        return texts;
    }
    // The load result decides whether the texts count as an annotation; the size is set on the
    // note after loading.
    texts = TextsOfNote(*note, note->LoadFromFile(path, false));
    note->SetImageSize(width, height);
    return texts;
}

// These four values are what RowMatches, CompareImageRecords and FileRewritten compare against the
// file.
void TakeFileStatus(const FileStatus& status, ImageRecord& rec) {
    rec.FileSize = status.size;
    rec.FileDate = status.date;
    rec.FileMTime = status.modified;
    rec.FileCTime = status.changed;
}

// If the status cannot be read, rec keeps its previous values, which are the defaults for a new
// record.
void ApplyFileStatus(const std::string& path, ImageRecord& rec) {
    FileStatus status;
    if (ReadFileStatus(path, status))
        TakeFileStatus(status, rec);
}

// While a new picture's rows are written, other threads treat the picture as absent.
class BusyImage {
public:
    // Refresh returns 0 for the rowid in BusyImageId, so a refresh on another thread leaves a
    // picture alone while its rows and thumbnail are being written.
    BusyImage(Database& db, int32_t rowid) : m_db(db), m_rowid(rowid) { m_db.BusyImageId.store(rowid); }
    ~BusyImage() {
        // Another adder may have marked its own picture since: leave that mark alone.
        int32_t mine = m_rowid;
        // The mark is cleared only if it still holds this rowid.
        m_db.BusyImageId.compare_exchange_strong(mine, 0);
    }
    BusyImage(const BusyImage&) = delete;
    BusyImage& operator=(const BusyImage&) = delete;

private:
    Database& m_db;
    int32_t m_rowid;
};

// Only year through second are compared; other fields of the structure are ignored.
bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// Size, modification time and change time decide the match; FileDate is not part of it.
bool RowMatches(const ImageRecord& stored, const FileStatus& status) {
    return StatusMatches(status, stored.FileSize, stored.FileMTime, stored.FileCTime);
}

// A file whose status cannot be read counts as unchanged: nothing would be read from it either.
bool FileDiffersFromRow(const ImageRecord& stored, const std::string& path) {
    FileStatus status;
    return ReadFileStatus(path, status) && !RowMatches(stored, status);
}

// Returns false only when no thumbnail can be made; the result of SaveThumbnail is not checked.
bool WriteThumbnailFile(const std::string& jpegPath, const std::string& thumbPath) {
    platform::Image thumbnail;
    if (!MakeThumbnail(jpegPath, thumbnail))
        return false;
    SaveThumbnail(thumbnail, thumbPath);
    return true;
}

// Before the index has its data folder set, the application data folder is used.
std::string DataFolderOfIndex() {
    const std::string& folder = GetFilesDB().GetDataFolder();
    return folder.empty() ? GetAppDataFolder() : folder;
}

// Brings a picture's caption and tag rows (rows: as read, comment excluded) to texts. The result
// counts the rows added or changed, and is 1 at least when the picture had rows.
int32_t SyncTextRows(Database& db, int32_t rowid, const NoteTexts& texts, std::vector<TagRecord>& rows) {
    // Marks are reset so that marks from an earlier pass cannot save a row from deletion.
    for (TagRecord& row : rows)
        row.Match = kRowUnseen;
    int32_t result = 0;

    // Caption.
    if (!rows.empty()) {
        TagRecord* caption = nullptr;
        for (TagRecord& row : rows)
            if (row.Flags & kTagRowCaption) {
                caption = &row;
                break;
            }
        // When the picture already had rows, result is at least 1 from here on, whether the
        // caption is kept, changed, deleted or inserted.
        if (caption) {
            if (caption->TagText != texts.caption) {
                if (!texts.caption.empty())
                    db.update_tag_text(caption->ROWID, texts.caption);
                else
                    db.delete_tag(caption->ROWID);
                caption->Match = kRowChanged;
            } else {
                caption->Match = kRowKept;
            }
            result = 1;
        } else {
            TagRecord rec = MakeTagRow(rowid, kTagRowCaption, 0, texts.caption);
            db.insert_tag(rec);
            ++result;
        }
    } else if (!texts.caption.empty()) {
        // Without earlier rows, a caption row is made only for a non-empty caption.
        TagRecord rec = MakeTagRow(rowid, kTagRowCaption, 0, texts.caption);
        db.insert_tag(rec);
        result = 1;
    }

    // Tags, matched by their place in the annotation.
    const int32_t count = int32_t(texts.tags.size());
    if (!rows.empty()) {
        for (int32_t i = 0; i < count; ++i) {
            const std::string& text = texts.tags[size_t(i)];
            TagRecord* match = nullptr;
            for (TagRecord& row : rows)
                if (!(row.Flags & kTagRowCaption) && row.OrderId == i) {
                    match = &row;
                    break;
                }
            if (!match) {
                TagRecord rec = MakeTagRow(rowid, kTagRowTag, i, text);
                db.insert_tag(rec);
                ++result;
            } else if (match->TagText != text) {
                db.update_tag_text(match->ROWID, text);
                match->Match = kRowChanged;
                ++result;
            } else {
                match->Match = kRowKept;
            }
        }
        // Rows no longer in the annotation go. Example: stored tags at OrderIds 0, 1, 2 and a note
        // with two tags removes the row at OrderId 2.
        for (const TagRecord& row : rows)
            if (row.Match == kRowUnseen)
                db.delete_tag(row.ROWID);
    } else if (count > 0) {
        // Worked case with rows: caption "Sea" kept (1), tag 0 kept, tag 1 changed (2), new tag 2
        // inserted (3) gives a result of 3.
        result += count;
        for (int32_t i = 0; i < count; ++i) {
            TagRecord rec = MakeTagRow(rowid, kTagRowTag, i, texts.tags[size_t(i)]);
            db.insert_tag(rec);
        }
    }
    return result;
}

} // namespace

// Does all of the reading for a new picture (status, decode, texts, comment) and touches no
// database, so it can run off the database's thread. problem is -2 when the file does not decode
// and -3 when it gives no thumbnail or throws.
PreparedImage PrepareImage(const std::string& path, const platform::Image* picture) {
    PreparedImage prepared;
    prepared.path = path;
    // taken before anything is read: a change while the file is read shows at the next look
    prepared.statusRead = ReadFileStatus(path, prepared.status);
    try {
        platform::Image decoded;
        if (!picture) {
            if (!decoded.LoadJpeg(path, {kThumbnailBox, kThumbnailBox, 2})) {
                prepared.problem = -2;
                return prepared;
            }
            picture = &decoded;
        }
        // SourceSize gives the picture's own size even when it was decoded reduced.
        prepared.size = picture->SourceSize();
        prepared.thumbnail = FitThumbnail(*picture);
        if (prepared.thumbnail.IsNull()) {
            prepared.problem = -3;
            return prepared;
        }
        CQuillNote note;
        const bool loaded = note.LoadFromFile(path, true);
        NoteTexts texts = TextsOfNote(note, loaded);
        prepared.flags = texts.flags;
        prepared.caption = std::move(texts.caption);
        prepared.tags = std::move(texts.tags);
        prepared.comment = CFilesDB::ReadJpegComment(path);
    } catch (...) {
        prepared.problem = -3;
    }
    return prepared;
}

int32_t CFilesDB::AddImage(const std::string& path) {
    return AddImage(path, nullptr);
}

// Returns -1 without a database or path. An indexed picture gives its rowid when RefreshImage
// returns 1 and 0 otherwise. A new picture gives what StorePreparedImage returns.
int32_t CFilesDB::AddImage(const std::string& path, const platform::Image* picture) {
    const auto db = GetDb();
    if (!db || path.empty())
        return -1;
    int32_t rowid = 0;
    // An indexed picture is brought up to date instead; that decodes only what it must.
    if (db->find_image_row(path, &rowid, nullptr, nullptr))
        return RefreshImage(path, rowid, picture) == 1 ? rowid : 0;
    PreparedImage prepared = PrepareImage(path, picture);
    return StorePreparedImage(prepared);
}

// Returns -1, 0 (already indexed, or taken by another thread), the prepared problem (-2 or -3), -4
// on a failed transaction, insert or commit, -5 on an exception, or the new ROWID.
int32_t CFilesDB::StorePreparedImage(PreparedImage& prepared) {
    const auto db = GetDb();
    const std::string& path = prepared.path;
    if (!db || path.empty())
        return -1;
    int32_t rowid = 0;
    if (db->find_image_row(path, &rowid, nullptr, nullptr)) {
        // Indexed meanwhile, or before: a picture that no longer decodes keeps its row.
        if (prepared.problem != 0)
            return 0;
        // An existing row takes the prepared thumbnail and size, but its texts are read again from
        // the file.
        return Refresh(path, rowid, &prepared.thumbnail, prepared.size) == 1 ? rowid : 0;
    }
    if (prepared.problem != 0)
        return prepared.problem;
    try {
        ImageRecord rec;
        rec.FilePath = path;
        rec.SizeW = prepared.size.width();
        rec.SizeH = prepared.size.height();
        if (prepared.statusRead)
            TakeFileStatus(prepared.status, rec);
        rec.Flags = prepared.flags;

        // Another thread may have added the same file while this one decoded it: the look-up and
        // the new rows go in one transaction, so only one of them makes the row.
        Database::Transaction transaction(*db);
        if (!transaction.Ok())
            return -4;
        if (db->find_image_row(path, &rowid, nullptr, nullptr))
            return 0;
        if (!db->insert_image(rec))
            return -4;
        // The mark lasts until the end of this block, so it covers the commit.
        BusyImage busy(*db, rec.ROWID);
        const std::string thumbPath = ThumbnailPathFor(DataFolder, rec.ROWID);
        // The thumbnail is written inside the transaction; if the commit fails it is removed, so
        // that no thumbnail is left for a row that does not exist.
        SaveThumbnail(prepared.thumbnail, thumbPath);
        if (!(rec.Flags & kImageNotAnnotated))
            InsertNoteRows(*db, rec.ROWID, NoteTexts{prepared.flags, prepared.caption, prepared.tags});
        if (!prepared.comment.empty())
            SetComment(path, rec.ROWID, prepared.comment);
        if (!transaction.Commit()) {
            std::remove(thumbPath.c_str());
            return -4;
        }
        return rec.ROWID;
    } catch (...) {
        return -5;
    }
}

// Returns 0 when there is no database, the path is empty or there is no file at the path, and also
// on a failed insert. An indexed picture returns what the chosen refresh gives.
int32_t CFilesDB::AddImageWithNote(const std::string& path, int32_t width, int32_t height, CQuillNote* note,
                                   bool refreshIfIndexed, const platform::Image* picture) {
    const auto db = GetDb();
    if (!db || path.empty() || !platform::IsFileAt(path))
        return 0;
    int32_t rowid = 0;
    if (db->find_image_row(path, &rowid, nullptr, nullptr))
        return refreshIfIndexed ? RefreshImage(path, rowid, picture)
                                : RefreshIfFileChanged(path, rowid, width, height, note, picture);

    ImageRecord rec;
    rec.FilePath = path;
    rec.SizeW = width;
    rec.SizeH = height;
    // Texts are read before the transaction starts, so the file is not read while it is open.
    const NoteTexts texts = ReloadNoteTexts(note, path, width, height);
    rec.Flags = texts.flags;
    ApplyFileStatus(path, rec);
    bool inserted = false;
    {
        // The add-folder workers may have added the file meanwhile: the look-up and the new row go
        // in one transaction, so only one of them makes the row.
        Database::Transaction transaction(*db);
        if (!transaction.Ok())
            return 0;
        if (db->find_image_row(path, &rowid, nullptr, nullptr)) {
            // The transaction ends before the refresh, which reads the file and may open a
            // transaction of its own.
            transaction.Commit();
            return refreshIfIndexed ? RefreshImage(path, rowid, picture)
                                    : RefreshIfFileChanged(path, rowid, width, height, note, picture);
        }
        inserted = db->insert_image(rec) && transaction.Commit();
    }
    if (!inserted) {
        // After three or more counted errors the database is reopened; this picture stays
        // unindexed.
        if (db->ErrorCount.load() > 2)
            ReopenDatabase();
        return 0;
    }

    // The row is already committed, so the thumbnail, tag rows and comment are written after it,
    // outside any transaction.
    const std::string thumbPath = ThumbnailPathFor(DataFolder, rec.ROWID);
    if (picture) {
        SaveThumbnail(FitThumbnail(*picture), thumbPath);
    } else {
        // The lock is held only for a decode from the file; a caller's pixels need no lock.
        std::lock_guard<std::mutex> lock(g_csThumbnails);
        WriteThumbnailFile(path, thumbPath);
    }
    // Tag rows are written only when the caller gave a note that holds an annotation.
    if (note && !(rec.Flags & kImageNotAnnotated))
        InsertNoteRows(*db, rec.ROWID, texts);
    const std::string comment = ReadJpegComment(path);
    if (!comment.empty())
        SetComment(path, rec.ROWID, comment);
    return rec.ROWID;
}

// Always returns rowid, whether anything was written or not.
int32_t CFilesDB::RefreshIfFileChanged(const std::string& path, int32_t rowid, int32_t width, int32_t height,
                                       CQuillNote* note, const platform::Image* picture) {
    const auto db = GetDb();
    ImageRecord stored;
    // A row that cannot be read, or a file that matches its row, costs nothing more.
    if (!db || !db->get_image(rowid, stored) || !FileDiffersFromRow(stored, path))
        return rowid;
    // taken before anything is read, so a write that ends while the texts are read is noticed
    const platform::FileIdentity readFrom = platform::IdentityOfFile(path);
    PreparedImage known;
    known.path = path;
    known.size = QSize(width, height);
    NoteTexts texts = ReloadNoteTexts(note, path, width, height);
    known.flags = texts.flags;
    known.caption = std::move(texts.caption);
    known.tags = std::move(texts.tags);
    known.comment = ReadJpegComment(path);
    try {
        if (picture)
            known.thumbnail = FitThumbnail(*picture);
        else
            MakeThumbnail(path, known.thumbnail);
    } catch (...) {
        known.thumbnail = {};
    }
    // A picture that no longer decodes keeps its row, to be tried again at the next look.
    if (known.thumbnail.IsNull())
        return rowid;
    // readFrom makes Refresh write nothing if the file was replaced after this point.
    Refresh(path, rowid, &known.thumbnail, known.size, &known, &readFrom);
    return rowid;
}

// Returns 0 when no thumbnail can be made (the row and the old thumbnail stay), otherwise
// Refresh's result.
int32_t CFilesDB::RefreshImage(const std::string& path, int32_t rowid, const platform::Image* picture) {
    // A picture that no longer decodes keeps its old thumbnail and rows.
    platform::Image thumbnail;
    QSize size;
    try {
        if (picture) {
            thumbnail = FitThumbnail(*picture);
            size = picture->SourceSize();
        } else if (!MakeThumbnail(path, thumbnail, &size)) {
            return 0;
        }
    } catch (...) {
        return 0;
    }
    if (thumbnail.IsNull())
        return 0;
    return Refresh(path, rowid, &thumbnail, size);
}

// Unlike the other adders, this one reads no texts from the file: the caller's note and comment
// are what get stored.
int32_t CFilesDB::RecordWrittenImage(const std::string& path, CQuillNote& written, const std::string& comment,
                                     const platform::Image& picture, bool keepThumbnail) {
    const auto db = GetDb();
    if (!db || path.empty() || !platform::IsFileAt(path))
        return 0;
    PreparedImage known;
    known.path = path;
    known.size = picture.SourceSize();
    NoteTexts texts = TextsOfNote(written, true);
    known.flags = texts.flags;
    known.caption = std::move(texts.caption);
    known.tags = std::move(texts.tags);
    known.comment = comment;
    int32_t rowid = 0;
    const bool indexed = db->find_image_row(path, &rowid, nullptr, nullptr);
    // A null thumbnail makes Refresh keep the existing thumbnail file. A picture that is not yet
    // indexed still gets a thumbnail made below.
    if (indexed && keepThumbnail)
        return Refresh(path, rowid, nullptr, known.size, &known) == 1 ? rowid : 0;
    try {
        known.thumbnail = FitThumbnail(picture);
    } catch (...) {
    }
    if (known.thumbnail.IsNull())
        return 0;
    if (indexed)
        return Refresh(path, rowid, &known.thumbnail, known.size, &known) == 1 ? rowid : 0;
    // PrepareImage normally reads this; StorePreparedImage stores the file status only when
    // statusRead is set.
    known.statusRead = ReadFileStatus(path, known.status);
    const int32_t added = StorePreparedImage(known);
    if (added == -4 && db->ErrorCount.load() > 2)
        ReopenDatabase();
    // Every negative code from StorePreparedImage becomes 0.
    return std::max(added, 0);
}

// Returns 1 when the rows were written and committed; returns 0 for a busy or missing row, a
// failed thumbnail step, a replaced file or a failed commit.
int32_t CFilesDB::Refresh(const std::string& path, int32_t rowid, const platform::Image* thumbnail,
                          QSize size, const PreparedImage* known, const platform::FileIdentity* readFrom) {
    const auto db = GetDb();
    if (!db || rowid == db->BusyImageId.load())
        return 0;
    ImageRecord stored;
    if (!db->get_image(rowid, stored))
        return 0;
    ImageRecord fresh;
    try {
        const std::string thumbPath = ThumbnailPathFor(DataFolder, rowid);
        // A failed save is acceptable only if no old thumbnail remains. If a stale file exists and
        // cannot be removed, nothing is updated.
        if (thumbnail && !SaveThumbnail(*thumbnail, thumbPath) && FileExists(thumbPath) &&
            std::remove(thumbPath.c_str()) != 0)
            return 0; // neither a new thumbnail nor none: the stale one would stay
        fresh.ROWID = rowid;
        fresh.FilePath = stored.FilePath;
        fresh.SizeW = size.width();
        fresh.SizeH = size.height();
        // The status comes from path, while FilePath is kept from the stored row.
        ApplyFileStatus(path, fresh);
    } catch (...) {
        return 0;
    }
    // The comparison covers size, path and file status; flags are handled separately below.
    const bool changed = CompareImageRecords(stored, fresh) != 0;
    if (known) {
        // Texts from the caller: the rows follow them in one transaction, as adding the picture
        // would make them.
        Database::Transaction transaction(*db);
        std::vector<TagRecord> rows;
        if (!transaction.Ok() || !db->get_tags(rowid, rows))
            return 0;
        // The identity check is made after the transaction opens. If another write replaced the
        // file meanwhile, nothing is committed.
        if (readFrom && !(platform::IdentityOfFile(path) == *readFrom))
            return 0;
        SyncTextRows(*db, rowid, NoteTexts{known->flags, known->caption, known->tags}, rows);
        fresh.Flags = known->flags;
        // A full row update is made only when size or status differ; otherwise only changed flags
        // are written.
        if (changed)
            db->update_image(fresh);
        else if (fresh.Flags != stored.Flags)
            db->update_image_flags(rowid, fresh.Flags);
        // The comment is set even when empty, so a removed comment is cleared.
        db->set_comment(rowid, known->comment);
        return transaction.Commit() ? 1 : 0;
    }
    // SyncTagRows returns 0 when the note does not load or the picture has no rows and no texts;
    // only then is it marked not annotated. Any other result, including -1, gives flags 0.
    fresh.Flags = SyncTagRows(path, rowid) != 0 ? 0 : kImageNotAnnotated;
    if (changed)
        db->update_image(fresh);
    else if (fresh.Flags != stored.Flags)
        db->update_image_flags(rowid, fresh.Flags);
    // The result is 1 whenever SetComment returns nonzero.
    return SetComment(path, rowid, ReadJpegComment(path)) != 0 ? 1 : 0;
}

// Returns false when the status cannot be read; FileDiffersFromRow also returns false in that
// case.
bool CFilesDB::IsUnchanged(const ImageRecord& stored, const std::string& path) {
    FileStatus status;
    return ReadFileStatus(path, status) && RowMatches(stored, status);
}

int32_t CFilesDB::FileRewritten(const std::string& path) {
    const auto db = GetDb();
    if (!db || path.empty())
        return -1;
    int32_t rowid = 0;
    if (!db->find_image_row(path, &rowid, nullptr, nullptr))
        return 0;
    ImageRecord stored;
    FileStatus status;
    if (!db->get_image(rowid, stored) || !ReadFileStatus(path, status))
        return -1;
    // FileDate is compared here as well, so a changed date alone still updates the row.
    if (RowMatches(stored, status) && SameDate(stored.FileDate, status.date))
        return 0;
    return db->update_image_file(rowid, status.size, status.date, status.modified, status.changed) ? 1 : -1;
}

// Returns -1 when there is no database or path or the tags cannot be read. Returns 0 after
// clearing the tag rows of a file whose note does not load. Otherwise it returns SyncTextRows'
// count.
int32_t CFilesDB::SyncTagRows(const std::string& path, int32_t rowid) {
    const auto db = GetDb();
    if (!db || path.empty())
        return -1;
    std::vector<TagRecord> rows;
    if (!db->get_tags(rowid, rows))
        return -1;
    CQuillNote note;
    if (!note.LoadFromFile(path, false)) {
        db->delete_tags(rowid, false);
        return 0;
    }
    return SyncTextRows(*db, rowid, TextsOfNote(note, true), rows);
}

// Returns the code of the first difference found, in this order; 0 means equal. Example: same size
// and length but a different path gives 5. ROWID and Flags are not compared.
int32_t CFilesDB::CompareImageRecords(const ImageRecord& stored, const ImageRecord& fresh) {
    if (stored.SizeW != fresh.SizeW)
        return 1;
    if (stored.SizeH != fresh.SizeH)
        return 2;
    if (stored.FileSize != fresh.FileSize)
        return 3;
    if (stored.FilePath != fresh.FilePath)
        return 5;
    if (!SameDate(stored.FileDate, fresh.FileDate))
        return 7;
    if (stored.FileMTime != fresh.FileMTime || stored.FileCTime != fresh.FileCTime)
        return 8;
    return 0;
}

void CFilesDB::ClearImageTags(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_csThumbnails);
    const auto db = GetDb();
    int32_t rowid = 0, flags = 0;
    // Tag rows are deleted only when the flag update succeeds.
    if (!db || !db->find_image_row(path, &rowid, &flags, nullptr))
        return;
    // The flag is set, not added: a second clearing must not turn it into another bit.
    if (db->update_image_flags(rowid, flags | kImageNotAnnotated))
        db->delete_tags(rowid, false);
}

// The thumbnail is removed and the counter raised only when the row was deleted or marked; a
// marked row loses its thumbnail too.
void CFilesDB::RemoveImage(const std::string& path, bool keepRow) {
    std::lock_guard<std::mutex> lock(g_csThumbnails);
    const auto db = GetDb();
    int32_t rowid = 0, flags = 0;
    if (!db || path.empty() || !db->find_image_row(path, &rowid, &flags, nullptr))
        return;
    const bool done =
        keepRow ? db->update_image_flags(rowid, flags | kImageExcluded) : db->delete_image(rowid);
    if (!done)
        return;
    const std::string thumbPath = ThumbnailPathFor(DataFolder, rowid);
    if (!thumbPath.empty())
        std::remove(thumbPath.c_str());
    g_nIndexFilesDeleted.fetch_add(1);
}

// Returns -1 when there is no database or path, -2 for an excluded row, 0 when the picture is not
// indexed, and 1 with thumbPath and flags set.
int32_t CFilesDB::GetThumbnailPath(const std::string& path, std::string& thumbPath, int32_t& flags,
                                   bool* fileChanged) {
    const auto db = GetDb();
    if (!db || path.empty())
        return -1;
    int32_t rowid = 0, rowFlags = 0;
    if (!db->find_image_row(path, &rowid, &rowFlags, nullptr))
        return rowid > 0 && (rowFlags & kImageExcluded) ? -2 : 0;
    thumbPath = ThumbnailPathFor(DataFolder, rowid);
    flags = rowFlags;
    if (fileChanged) {
        ImageRecord stored;
        *fileChanged = db->get_image(rowid, stored) && FileDiffersFromRow(stored, path);
    }
    return 1;
}

// rowid works both ways: at 0 or below it is looked up by path and written back. Returns -1 when
// the picture is not indexed, 1 when a comment row is read, otherwise 0.
int32_t CFilesDB::GetComment(const std::string& path, int32_t& rowid, TagRecord& rec) {
    const auto db = GetDb();
    if (!db)
        return 0;
    if (rowid <= 0) {
        db->find_image_row(path, &rowid, nullptr, nullptr);
        if (rowid <= 0)
            return -1;
    }
    return db->get_comment(rowid, rec) == 1 ? 1 : 0;
}

int32_t CFilesDB::SetComment(const std::string& path, int32_t rowid, const std::string& text) {
    const auto db = GetDb();
    if (!db)
        return 0;
    // A rowid below 1 is found by path. Returns -1 when the picture is not indexed, 0 without a
    // database, otherwise set_comment's result.
    if (rowid < 1 && !db->find_image_row(path, &rowid, nullptr, nullptr))
        return -1;
    return db->set_comment(rowid, text);
}

namespace {

std::string CommentOf(const ExifReader& reader) {
    const char* comment = reader.info->Comments;
    // strnlen is bounded by the field's size, so a comment that fills the field without a
    // terminator is not read past its end.
    return std::string(comment, strnlen(comment, sizeof(reader.info->Comments)));
}

} // namespace

std::string CFilesDB::JpegComment(std::string_view jpeg) {
    ExifReader reader;
    // Bytes that do not parse give an empty string, the same as a JPEG without a comment.
    if (!reader.ReadJpegBytes(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()) ||
        reader.info == nullptr)
        return {};
    return CommentOf(reader);
}

std::string CFilesDB::ReadJpegComment(const std::string& path) {
    std::string comment;
    // A failed read and a missing comment both give an empty string.
    ReadJpegComment(path, comment);
    return comment;
}

bool CFilesDB::ReadJpegComment(const std::string& path, std::string& comment) {
    // Only a regular file: a FIFO or device named like a picture must not hold the caller.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return false;
    // fdopen takes ownership of fd, so fclose also closes the descriptor.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return false;
    }
    ExifReader reader;
    // On a failed parse, comment keeps what the caller passed in.
    if (!reader.ReadJpegFile(file.get()) || reader.info == nullptr)
        return false;
    comment = CommentOf(reader);
    return true;
}

bool CFilesDB::AddTagRow(TagRecord& rec) {
    const auto db = GetDb();
    return db && db->insert_tag(rec);
}

// Unlike WriteThumbnailForImage, this takes no lock and lets exceptions through.
bool MakeThumbnailFile(const std::string& jpegPath, const std::string& thumbPath) {
    return WriteThumbnailFile(jpegPath, thumbPath);
}

void WriteThumbnailForImage(std::string& thumbPath, const std::string& jpegPath, int32_t rowid) {
    std::lock_guard<std::mutex> lock(g_csThumbnails);
    // thumbPath is set even when writing the thumbnail fails; failures are not reported.
    thumbPath = ThumbnailPathFor(DataFolderOfIndex(), rowid);
    try {
        if (!thumbPath.empty())
            WriteThumbnailFile(jpegPath, thumbPath);
    } catch (...) {
    }
}

void CreateThumbsFolder() {
    const std::string folder = DataFolderOfIndex();
    // A '/' is added only when the folder lacks one: "/data" and "/data/" both give
    // "/data/thumbs/".
    if (!folder.empty())
        platform::MakePrivateFolder(folder + (folder.back() == '/' ? "" : "/") + "thumbs/");
}
