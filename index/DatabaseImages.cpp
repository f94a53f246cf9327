/*
 * Stores, finds, renames and deletes rows of the Images table, one row per picture file, keyed by
 * ROWID and looked up by full path. Writes that set FileName run in a transaction with the
 * file-name index (index_file_name, unindex_file_name), so the row and its index entry are
 * committed together. write_file_name wraps an update and re-indexes only when the stored name
 * changes. Reads go through dbrows::ReadRows. Several of them skip rows flagged kImageExcluded,
 * and many methods refuse a rowid that IsBusy reports.
 */
#include "index/DatabaseRows.h"

using dbrows::kImageColumns;
using dbrows::LastPart;
using dbrows::ReadImage;
using dbrows::ReadRows;

namespace {

// The folder as a prefix of the paths under it: one trailing '/', whatever the caller gave.
std::string FolderPrefix(const std::string& folder) {
    // Trailing slashes are dropped before exactly one is added, so "pics//" and "pics" both give
    // "pics/".
    std::string prefix = folder;
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return prefix + '/';
}

// The first text greater than every text starting with prefix (byte order); prefix ends in '/'.
std::string PrefixEnd(const std::string& prefix) {
    std::string end = prefix;
    // The last '/' becomes the next byte up, so "pics/" gives "pics0". The range from "pics/" up
    // to "pics0" holds "pics/a.jpg" but not "pics2/b.jpg" or "pics.old/c.jpg".
    end.back() = char('/' + 1);
    return end;
}

} // namespace

bool Database::insert_image_path(const std::string& path, int32_t flags, int32_t position, int32_t* rowid) {
    if (path.empty())
        return false;
    int64_t id = 0;
    // The version row's path has no '/', so LastPart would return all of it; that row gets the
    // fixed name "version" instead.
    const std::string name = path == dbrows::kVersionRowPath ? std::string("version") : LastPart(path);
    Transaction tx(*this);
    // index_file_name needs the id that Exec fills in, so the insert comes first. Commit runs only
    // after both the insert and the indexing succeed. SizeW, SizeH and Reserved start at zero.
    bool ok =
        tx.Ok() &&
        Exec("insert into Images (FilePath, FileName, Flags, Position, SizeW, SizeH, Reserved, IndexDate) "
             "values (?, ?, ?, ?, 0, 0, 0, DATETIME('NOW', 'localtime'));",
             {path, name, int64_t(flags), int64_t(position)}, true, &id) &&
        index_file_name(id, name) && tx.Commit();
    // The caller's rowid is written only when every step succeeded.
    if (ok && rowid)
        *rowid = int32_t(id);
    return ok;
}

bool Database::insert_image(ImageRecord& rec) {
    if (rec.FilePath.empty())
        return false;
    int64_t id = 0;
    const std::string name = LastPart(rec.FilePath);
    Transaction tx(*this);
    bool ok =
        tx.Ok() &&
        Exec("insert into Images (FilePath, FileName, Flags, Position, SizeW, SizeH, FileSize, Reserved, "
             "FileDate, IndexDate, FileMTime, FileCTime) values (?, ?, ?, ?, ?, ?, ?, ?, DATETIME(?), "
             "DATETIME('NOW', 'localtime'), ?, ?);",
             {rec.FilePath, name, int64_t(rec.Flags), int64_t(rec.Position), int64_t(rec.SizeW),
              int64_t(rec.SizeH), int64_t(rec.FileSize), int64_t(rec.Reserved), FormatDbDate(rec.FileDate),
              rec.FileMTime, rec.FileCTime},
             true, &id) &&
        index_file_name(id, name) && tx.Commit();
    // rec.ROWID is set only on success, so a failed insert leaves the record's old id.
    if (ok)
        rec.ROWID = int32_t(id);
    return ok;
}

bool Database::update_image(const ImageRecord& rec) {
    if (rec.FilePath.empty())
        return false;
    const std::string name = LastPart(rec.FilePath);
    // Running the update through write_file_name keeps the name index in step when the path's last
    // part changes.
    return write_file_name(rec.ROWID, name, [&] {
        return Exec("update Images set FilePath=?, FileName=?, Flags=?, Position=?, SizeW=?, SizeH=?, "
                    "FileSize=?, Reserved=?, FileDate=DATETIME(?), FileMTime=?, FileCTime=? where ROWID=?;",
                    {rec.FilePath, name, int64_t(rec.Flags), int64_t(rec.Position), int64_t(rec.SizeW),
                     int64_t(rec.SizeH), int64_t(rec.FileSize), int64_t(rec.Reserved),
                     FormatDbDate(rec.FileDate), rec.FileMTime, rec.FileCTime, int64_t(rec.ROWID)},
                    true);
    });
}

// The order is unindex, write, re-index, commit; a false from any step stops the chain before
// Commit.
bool Database::write_file_name(int32_t rowid, const std::string& name, const std::function<bool()>& write) {
    Transaction tx(*this);
    if (!tx.Ok())
        return false;
    // The index is told what it holds for the row, and only when the name changes.
    bool renamed = false;
    // Without a name index, renamed stays false and only write runs inside the transaction.
    if (has_name_index())
        ReadRows(*this, "select 1 from Images where ROWID=? AND FileName IS NOT ?;", {int64_t(rowid), name},
                 false, [&](const Query&) {
                     renamed = true;
                     return false;
                 });
    return (!renamed || unindex_file_name(rowid)) && write() && (!renamed || index_file_name(rowid, name)) &&
           tx.Commit();
}

// Unlike the flag and file updates, this one doesn't check IsBusy.
bool Database::update_image_position(int32_t rowid, int32_t flags, int32_t position) {
    return Exec("update Images Set Position=?, Flags=? where ROWID=?;",
                {int64_t(position), int64_t(flags), int64_t(rowid)}, false);
}

bool Database::update_image_flags(int32_t rowid, int32_t flags) {
    if (IsBusy(rowid))
        return false;
    return Exec("update Images Set Flags=? where ROWID=?;", {int64_t(flags), int64_t(rowid)}, false);
}

bool Database::update_image_file(int32_t rowid, int32_t fileSize, const SYSTEMTIME& fileDate, int64_t mtime,
                                 int64_t ctime) {
    if (IsBusy(rowid))
        return false;
    return Exec("update Images Set FileSize=?, FileDate=DATETIME(?), FileMTime=?, FileCTime=? where ROWID=?;",
                {int64_t(fileSize), FormatDbDate(fileDate), mtime, ctime, int64_t(rowid)}, false);
}

bool Database::get_image(int32_t rowid, ImageRecord& rec) {
    if (rowid < 1 || IsBusy(rowid))
        return false;
    bool found = false;
    std::string sql = std::string("select ") + kImageColumns + " from Images where ROWID=?;";
    ReadRows(*this, sql.c_str(), {int64_t(rowid)}, false, [&](const Query& q) {
        // Column 2 is Flags in kImageColumns. Since ROWID is unique, skipping the excluded row
        // leaves found false.
        if (q.get_int(2) & kImageExcluded)
            return true;
        ReadImage(q, rec);
        found = true;
        return false;
    });
    return found;
}

// Excluded rows are returned here too; the flags go back so the caller can test them.
bool Database::get_image_path(int32_t rowid, std::string& path, int32_t* flags) {
    if (rowid < 1 || IsBusy(rowid))
        return false;
    bool found = false;
    ReadRows(*this, "select Flags, FilePath from Images where ROWID=?;", {int64_t(rowid)}, false,
             [&](const Query& q) {
                 if (flags)
                     *flags = q.get_int(0);
                 path = q.get_text(1);
                 found = true;
                 return false;
             });
    return found;
}

bool Database::get_image_id(const std::string& path, int32_t* rowid) {
    if (path.empty() || !rowid)
        return false;
    bool found = false;
    // Returns the first row's id and doesn't look at Flags.
    ReadRows(*this, "select ROWID from Images where FilePath=?;", {path}, false, [&](const Query& q) {
        *rowid = q.get_int(0);
        found = true;
        return false;
    });
    return found;
}

bool Database::find_image(ImageRecord& rec) {
    if (rec.FilePath.empty())
        return false;
    bool found = false;
    std::string sql = std::string("select ") + kImageColumns + " from Images where FilePath=?;";
    ReadRows(*this, sql.c_str(), {rec.FilePath}, false, [&](const Query& q) {
        if (q.get_int(2) & kImageExcluded)
            return true;
        ReadImage(q, rec);
        found = true;
        return false;
    });
    return found;
}

bool Database::find_image_row(const std::string& path, int32_t* rowid, int32_t* flags, int32_t* position) {
    if (path.empty())
        return false;
    // The lock is held across both the read and the deletion of a duplicate row.
    Lock lock(m_mutex.get(), m_useMutex);
    bool found = false;
    int32_t duplicate = 0;
    ReadRows(*this, "select ROWID, Flags, Position from Images where FilePath=? ORDER BY ROWID;", {path},
             false, [&](const Query& q) {
                 // A second row with the same path is kept as duplicate and ends the read. For
                 // example, with rows 5 and 9 for one file, the outputs come from 5 and row 9 is
                 // deleted. Each call removes at most one extra row.
                 if (found) {
                     duplicate = q.get_int(0); // a second row for the same file
                     return false;
                 }
                 // The outputs are filled even for an excluded row; only found tells the caller
                 // that the row doesn't count.
                 if (rowid)
                     *rowid = q.get_int(0);
                 if (flags)
                     *flags = q.get_int(1);
                 if (position)
                     *position = q.get_int(2);
                 found = (q.get_int(1) & kImageExcluded) == 0;
                 return true;
             });
    // The deletion waits until ReadRows has closed its statement.
    if (duplicate > 0)
        delete_image(duplicate);
    return found;
}

bool Database::delete_image(int32_t rowid) {
    if (rowid < 1 || IsBusy(rowid))
        return false;
    // The row and everything that refers to it go together, or nothing goes.
    Transaction tx(*this);
    if (!tx.Ok())
        return false;
    // The steps run in order, and the first failure returns without Commit, so the row, its index
    // entry, history, tags and links are committed together.
    if (!unindex_file_name(rowid) || !Exec("delete from Images where ROWID=?;", {int64_t(rowid)}, false) ||
        !delete_history(rowid) || !delete_tags(rowid, true) || !delete_image_links(rowid))
        return false;
    return tx.Commit();
}

bool Database::rename_image(int32_t rowid, const std::string& oldPath, const std::string& newName) {
    if (oldPath.empty() || newName.empty() || IsBusy(rowid))
        return false;
    size_t slash = oldPath.rfind('/');
    // The folder keeps its trailing slash. A path with no '/' becomes just newName.
    std::string folder = slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1);
    return write_file_name(rowid, newName, [&] {
        return Exec("update Images set FilePath=?, FileName=? where ROWID=?;",
                    {folder + newName, newName, int64_t(rowid)}, true);
    });
}

bool Database::move_image(int32_t rowid, const std::string& newPath) {
    if (rowid < 1 || newPath.empty() || IsBusy(rowid))
        return false;
    // The new path and its last part replace both columns in one statement.
    return Exec("update Images set FilePath=?, FileName=? where ROWID=?;",
                {newPath, LastPart(newPath), int64_t(rowid)}, true);
}

bool Database::list_image_ids_under(const std::string& folder, std::vector<int32_t>& out) {
    if (folder.empty())
        return false;
    const std::string prefix = FolderPrefix(folder);
    // Unlike list_images_under, this keeps excluded rows. It appends to out without clearing it.
    return ReadRows(*this, "select ROWID from Images where FilePath >= ? AND FilePath < ? ORDER BY ROWID;",
                    {prefix, PrefixEnd(prefix)}, false, [&](const Query& q) {
                        out.push_back(q.get_int(0));
                        return true;
                    });
}

bool Database::list_images_under(const std::string& folder, std::vector<ImageRecord>& out) {
    if (folder.empty())
        return false;
    // A byte range on the indexed path column: exactly the paths that start with the folder and '/'.
    std::string prefix = FolderPrefix(folder);
    std::string sql = std::string("select ") + kImageColumns +
                      " from Images where FilePath >= ? AND FilePath < ? ORDER BY ROWID;";
    return ReadRows(*this, sql.c_str(), {prefix, PrefixEnd(prefix)}, false, [&](const Query& q) {
        ImageRecord rec;
        ReadImage(q, rec);
        // The version row and excluded rows are left out of the list.
        if (!(rec.Flags & kImageExcluded) && rec.FilePath != dbrows::kVersionRowPath)
            out.push_back(std::move(rec));
        return true;
    });
}

bool Database::rename_folder(const std::string& oldFolder, const std::string& newFolder) {
    if (oldFolder.empty() || newFolder.empty())
        return false;
    Transaction tx(*this);
    if (!tx.Ok())
        return false;
    std::vector<ImageRecord> rows;
    // An empty folder counts as failure. Excluded rows aren't listed, so they keep their old
    // paths.
    if (!list_images_under(oldFolder, rows) || rows.empty())
        return false;
    // With old "a/b" and new "c", oldLength is 4 ("a/b/"), so "a/b/x.jpg" becomes "c/x.jpg".
    // FileName is left as it is, since the last part doesn't change.
    const size_t oldLength = FolderPrefix(oldFolder).size();
    const std::string newPrefix = FolderPrefix(newFolder);
    for (const ImageRecord& rec : rows) {
        if (!Exec("update Images set FilePath=? where ROWID=?;",
                  {newPrefix + rec.FilePath.substr(oldLength), int64_t(rec.ROWID)}, true))
            return false;
    }
    // A failed commit also adds to the error count, while a failed update doesn't.
    if (!tx.Commit()) {
        CountError();
        return false;
    }
    return true;
}
