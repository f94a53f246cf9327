/*
 * Reads and writes album rows in Albums and album membership rows in Links, where Type 1 marks a
 * link, Id2 is the album and Id3 is the picture. Each write is one Exec statement under the lock,
 * with failures counted. Reads pass a per-row callback to dbrows::ReadRows; single-row lookups
 * return false from it after the first row. Ids below 1 are refused before any SQL runs, and
 * several picture-id methods also refuse while that picture is marked busy. delete_album puts its
 * two deletes in one transaction.
 */
#include "index/DatabaseRows.h"

namespace {

// The column indexes must match the order in kAlbumSelect: ROWID is 0 and Comment is 6.
void ReadAlbum(const Query& q, AlbumFileRecord& rec) {
    rec.Id = q.get_int(0);
    rec.Parent = q.get_int(1);
    rec.Level = q.get_int(2);
    rec.Flags = q.get_int(3);
    rec.Reserved = q.get_int(4);
    rec.Name = q.get_text(5);
    rec.Comment = q.get_text(6);
}

constexpr const char* kAlbumSelect =
    "select ROWID, Parent, Level, Flags, Reserved, Name, Comment from Albums";

} // namespace

// A name is required; the new ROWID is narrowed to int32_t for rec.Id.
bool Database::insert_album(AlbumFileRecord& rec) {
    if (rec.Name.empty())
        return false;
    int64_t id = 0;
    bool ok =
        Exec("insert into Albums (Parent, Level, Flags, Reserved, Name, Comment) values (?, ?, ?, ?, ?, ?);",
             {int64_t(rec.Parent), int64_t(rec.Level), int64_t(rec.Flags), int64_t(rec.Reserved), rec.Name,
              rec.Comment},
             true, &id);
    if (ok)
        rec.Id = int32_t(id);
    return ok;
}

// When what is 1 only Name is written, when it is 2 only Comment, and any other value writes every
// column. The name check covers only 0 and 1, so what = 2 with an empty Name still succeeds.
bool Database::update_album(const AlbumFileRecord& rec, int what) {
    if ((what == 0 || what == 1) && rec.Name.empty())
        return false;
    if (what == 1)
        return Exec("update Albums set Name=? where ROWID=?;", {rec.Name, int64_t(rec.Id)}, true);
    if (what == 2)
        return Exec("update Albums set Comment=? where ROWID=?;", {rec.Comment, int64_t(rec.Id)}, true);
    return Exec("update Albums set Parent=?, Level=?, Flags=?, Reserved=?, Name=?, Comment=? where ROWID=?;",
                {int64_t(rec.Parent), int64_t(rec.Level), int64_t(rec.Flags), int64_t(rec.Reserved), rec.Name,
                 rec.Comment, int64_t(rec.Id)},
                true);
}

// A parent of 0 is accepted, but rowid must be at least 1.
bool Database::move_album(int32_t rowid, int32_t parent) {
    if (rowid < 1 || parent < 0)
        return false;
    return Exec("update Albums Set Parent=? where ROWID=?;", {int64_t(parent), int64_t(rowid)}, true);
}

bool Database::delete_album(int32_t rowid) {
    if (rowid < 1)
        return false;
    // Exec inside the transaction takes the re-entrant mutex again and gets this thread's
    // connection from grabdb, so both deletes belong to it. Returning without Commit lets the
    // destructor roll back, so the album row and its links go together or not at all.
    Transaction tx(*this);
    if (!tx.Ok())
        return false;
    if (!Exec("delete from Albums where ROWID=?;", {int64_t(rowid)}, true) || !delete_album_links(rowid))
        return false;
    return tx.Commit();
}

bool Database::delete_album_links(int32_t albumId) {
    if (albumId < 1)
        return false;
    return Exec("delete from Links where Id2=?;", {int64_t(albumId)}, true);
}

bool Database::delete_image_links(int32_t imageId) {
    if (imageId < 1 || IsBusy(imageId))
        return false;
    return Exec("delete from Links where Id3=?;", {int64_t(imageId)}, true);
}

bool Database::insert_album_link(int32_t albumId, int32_t imageId) {
    if (albumId < 1 || imageId < 1)
        return false;
    return Exec("insert into Links(Type, Id2, Id3, Reserved) values(1, ?, ?, 0);",
                {int64_t(albumId), int64_t(imageId)}, true);
}

bool Database::delete_album_link(int32_t albumId, int32_t imageId) {
    if (albumId < 1 || imageId < 1 || IsBusy(imageId))
        return false;
    return Exec("delete from Links where Id2=? AND Id3=? AND Type=1;", {int64_t(albumId), int64_t(imageId)},
                true);
}

// The lowest matching ROWID wins; *rowid is written only when a link exists.
bool Database::find_album_link(int32_t albumId, int32_t imageId, int32_t* rowid) {
    if (albumId < 1 || imageId < 1 || IsBusy(imageId))
        return false;
    bool found = false;
    dbrows::ReadRows(*this, "select ROWID from Links where Id2=? AND Id3=? AND Type=1 ORDER BY ROWID;",
                     {int64_t(albumId), int64_t(imageId)}, true, [&](const Query& q) {
                         if (rowid)
                             *rowid = q.get_int(0);
                         found = true;
                         return false;
                     });
    return found;
}

// Returns false and leaves rec as it was when no row has the id.
bool Database::get_album(AlbumFileRecord& rec) {
    if (rec.Id < 1)
        return false;
    bool found = false;
    std::string sql = std::string(kAlbumSelect) + " where ROWID=?;";
    dbrows::ReadRows(*this, sql.c_str(), {int64_t(rec.Id)}, true, [&](const Query& q) {
        ReadAlbum(q, rec);
        found = true;
        return false;
    });
    return found;
}

bool Database::get_albums(std::vector<AlbumFileRecord>& out) {
    std::string sql = std::string(kAlbumSelect) + " ORDER BY ROWID;";
    return dbrows::ReadRows(*this, sql.c_str(), {}, true, [&](const Query& q) {
        AlbumFileRecord rec;
        ReadAlbum(q, rec);
        out.push_back(std::move(rec));
        return true;
    });
}

// Each link becomes a record of the album id, the picture id from Id3, zero, and the link's
// Reserved value, in ROWID order.
bool Database::get_album_images(int32_t albumId, std::vector<AlbumLinkRecord>& out) {
    if (albumId < 1)
        return false;
    return dbrows::ReadRows(*this, "select Id3, Reserved from Links where Id2=? AND Type=1 ORDER BY ROWID;",
                            {int64_t(albumId)}, true, [&](const Query& q) {
                                out.push_back(AlbumLinkRecord{albumId, q.get_int(0), 0, q.get_int(1)});
                                return true;
                            });
}

// The LEFT JOIN keeps links whose album row is gone; their null names are skipped, but they still
// count as links. Example: two links, one to a deleted album, give one name line and true. No
// links at all gives false and leaves names unchanged.
bool Database::get_image_album_names(int32_t imageId, std::string& names) {
    if (imageId < 1 || IsBusy(imageId))
        return false;
    std::string collected;
    bool anyLink = false;
    bool ok = dbrows::ReadRows(*this,
                               "select Albums.Name from Links LEFT JOIN Albums ON Albums.ROWID=Links.Id2 "
                               "where Links.Id3=? AND Links.Type=1 ORDER BY Links.ROWID;",
                               {int64_t(imageId)}, true, [&](const Query& q) {
                                   anyLink = true;
                                   if (!q.is_null(0))
                                       collected += q.get_text(0) + "\r\n";
                                   return true;
                               });
    if (!ok || !anyLink)
        return false;
    names = std::move(collected);
    return true;
}
