/*
 * Reads and writes rows of the Tags table and keeps the tag word index in step with TagText. Every
 * write that adds, changes or removes TagText runs in one Transaction that commits only after all
 * of its steps succeed. The order is: remove the row's current folded text from the index
 * (unindex_tags), change the row, then add the new text (index_tag_text). Calls naming an image
 * for which IsBusy holds return 0 or false instead of touching its rows.
 */
#include "index/DatabaseRows.h"

namespace {

// ReadTag reads these by position, so the order here and the indexes there change together:
// position 6 is Flags and 8 is TagText.
constexpr const char* kTagColumns =
    "ROWID, ImageId, AlbumId, OrderId, Level, Coords, Flags, Reserved, TagText";

void ReadTag(const Query& q, TagRecord& rec) {
    rec.ROWID = q.get_int(0);
    rec.ImageId = q.get_int(1);
    rec.AlbumId = q.get_int(2);
    rec.OrderId = q.get_int(3);
    rec.Level = q.get_int(4);
    rec.Coords = q.get_int(5);
    rec.Flags = q.get_int(6);
    rec.Reserved = q.get_int(7);
    // Match is not a column of the select; it is zeroed so that a record passed in carries no
    // earlier value.
    rec.Match = 0;
    rec.TagText = q.get_text(8);
}

} // namespace

bool Database::insert_tag(TagRecord& rec) {
    // An empty text is refused before any transaction is opened.
    if (rec.TagText.empty())
        return false;
    Transaction tx(*this);
    if (!tx.Ok()) {
        CountError();
        return false;
    }
    int64_t id = 0;
    bool ok = Exec("insert into Tags (ImageId, AlbumId, OrderId, Level, Coords, Flags, Reserved, TagText) "
                   "values (?, ?, ?, ?, ?, ?, ?, ?);",
                   {int64_t(rec.ImageId), int64_t(rec.AlbumId), int64_t(rec.OrderId), int64_t(rec.Level),
                    int64_t(rec.Coords), int64_t(rec.Flags), int64_t(rec.Reserved), rec.TagText},
                   true, &id);
    // The index entry is added inside the transaction, under the new row's id, so row and entry
    // commit together; ROWID is written back narrowed to 32 bits, and only on success.
    ok = ok && index_tag_text(id, rec.TagText) && tx.Commit();
    if (ok)
        rec.ROWID = int32_t(id);
    return ok;
}

bool Database::write_tag_text(int32_t rowid, const std::string& text) {
    Transaction tx(*this);
    if (!tx.Ok()) {
        CountError();
        return false;
    }
    // unindex_tags must run before the update: it folds the TagText still in the row, which is
    // exactly what the index holds; after the update it would ask the index to delete text it
    // never had.
    return unindex_tags("ROWID=?", {int64_t(rowid)}) &&
           Exec("update Tags set TagText=? where ROWID=?;", {text, int64_t(rowid)}, true) &&
           index_tag_text(rowid, text) && tx.Commit();
}

bool Database::update_tag_text(int32_t rowid, const std::string& text) {
    if (rowid < 1)
        return false;
    Lock lock(m_mutex.get(), m_useMutex);
    // The ImageId lookup is paid only while some image is busy; when the row is missing, imageId
    // stays 0.
    if (BusyImageId.load() != 0) {
        // The row belongs to the picture being written right now: treat it as absent.
        int32_t imageId = 0;
        dbrows::ReadRows(*this, "select ImageId from Tags where ROWID=?;", {int64_t(rowid)}, false,
                         [&](const Query& q) {
                             imageId = q.get_int(0);
                             return false;
                         });
        if (IsBusy(imageId))
            return false;
    }
    return write_tag_text(rowid, text);
}

bool Database::delete_tag(int32_t rowid) {
    if (rowid < 1)
        return false;
    Transaction tx(*this);
    if (!tx.Ok()) {
        CountError();
        return false;
    }
    // The index entry is removed first, because its text is read from the row this delete removes.
    return unindex_tags("ROWID=?", {int64_t(rowid)}) &&
           Exec("delete from Tags where ROWID=?;", {int64_t(rowid)}, true) && tx.Commit();
}

bool Database::delete_tags(int32_t imageId, bool all) {
    if (imageId < 1 || IsBusy(imageId))
        return false;
    Transaction tx(*this);
    if (!tx.Ok()) {
        CountError();
        return false;
    }
    // With all false, rows with Flags of 256 or more are kept, among them the comment row
    // (Flags=256) that get_comment reads; all true removes every tag of the image.
    const std::string where = all ? "ImageId=?" : "ImageId=? AND Flags<256";
    return unindex_tags(where, {int64_t(imageId)}) &&
           Exec(("delete from Tags where " + where + ";").c_str(), {int64_t(imageId)}, true) && tx.Commit();
}

int Database::get_comment(int32_t imageId, TagRecord& rec) {
    if (imageId < 1 || IsBusy(imageId))
        return 0;
    int found = 0;
    std::string sql =
        std::string("select ") + kTagColumns + " from Tags where ImageId=? AND Flags=256 ORDER BY ROWID;";
    // Returning false after the first row stops the read, so of several comment rows only the one
    // with the lowest ROWID is returned; with none found, the result is 0 and rec keeps its
    // values.
    dbrows::ReadRows(*this, sql.c_str(), {int64_t(imageId)}, true, [&](const Query& q) {
        ReadTag(q, rec);
        rec.ImageId = imageId;
        found = 1;
        return false;
    });
    return found;
}

bool Database::get_tags(int32_t imageId, std::vector<TagRecord>& out) {
    if (IsBusy(imageId))
        return false;
    std::string sql = std::string("select ") + kTagColumns + " from Tags where ImageId=? ORDER BY ROWID;";
    // Returning true moves on to the next row; comment rows are skipped, and out is appended to,
    // not cleared.
    return dbrows::ReadRows(*this, sql.c_str(), {int64_t(imageId)}, false, [&](const Query& q) {
        if (q.get_int(6) == kTagRowComment)
            return true;
        TagRecord rec;
        ReadTag(q, rec);
        out.push_back(std::move(rec));
        return true;
    });
}
