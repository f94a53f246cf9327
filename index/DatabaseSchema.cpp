/*
 * Creates the database's tables and brings older databases up to date. Each create method runs one
 * CREATE TABLE under the database lock. For Images, History and Tags it also runs a CREATE INDEX
 * IF NOT EXISTS on the column used for lookups. CREATE TABLE has no IF NOT EXISTS, so a create
 * fails when the table is already there; table_exists can check first. ensure_indexes and
 * ensure_image_columns add the indexes and the FileMTime and FileCTime columns that an older
 * database lacks.
 */
#include "index/DatabaseRows.h"

namespace {

// The index runs only after the table succeeded. A failed index can leave the table without it,
// which ensure_indexes can add later.
bool CreateWithIndex(Database& db, const char* table, const char* index) {
    Database::Lock lock(db.GetMutex(), db.UseMutex());
    Query q(db);
    if (!q.execute(table))
        return false;
    return q.execute(index);
}

// Albums, Templates, Links and KeyWords get no index.
bool Create(Database& db, const char* table) {
    Database::Lock lock(db.GetMutex(), db.UseMutex());
    Query q(db);
    return q.execute(table);
}

} // namespace

bool Database::create_images_table() {
    return CreateWithIndex(
        *this,
        "CREATE TABLE Images (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, FilePath VARCHAR[260], "
        "FileName VARCHAR[256], Flags integer, Position integer, SizeW integer, SizeH integer, "
        "FileSize integer, Reserved integer, FileDate DATE, IndexDate DATE, FileMTime integer, "
        "FileCTime integer);",
        "CREATE INDEX IF NOT EXISTS iName ON Images(FilePath);");
}

bool Database::create_history_table() {
    return CreateWithIndex(*this,
                           "CREATE TABLE History (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, ImageId integer, "
                           "Action VARCHAR[128], Service VARCHAR[32], Url VARCHAR[128], Extra VARCHAR[128], "
                           "Error VARCHAR[128], Result integer, Flags integer, ErrorContext integer, "
                           "ErrorCode integer, Reserved integer, ActionDate DATE);",
                           "CREATE INDEX IF NOT EXISTS iImageId ON History(ImageId);");
}

bool Database::create_tags_table() {
    return CreateWithIndex(*this,
                           "CREATE TABLE Tags (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, ImageId integer, "
                           "AlbumId integer, OrderId integer, Level integer, Coords integer, Flags integer, "
                           "Reserved integer, TagText VARCHAR[4096]);",
                           "CREATE INDEX IF NOT EXISTS iTagImageId ON Tags(ImageId);");
}

bool Database::create_albums_table() {
    return Create(
        *this, "CREATE TABLE Albums (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Parent integer, "
               "Level integer, Flags integer, Reserved integer, Name VARCHAR[128], Comment VARCHAR[128]);");
}

bool Database::create_templates_table() {
    return Create(*this,
                  "CREATE TABLE Templates (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Parent integer, "
                  "Level integer, Flags integer, Color integer, Original integer, Reserved integer, "
                  "Reserved2 integer, FileName VARCHAR[256], Name VARCHAR[128], Comment VARCHAR[128]);");
}

bool Database::create_links_table() {
    return Create(*this, "CREATE TABLE Links (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Type integer, "
                         "Id2 integer, Id3 integer, Reserved integer);");
}

bool Database::create_keywords_table() {
    return Create(*this, "CREATE TABLE KeyWords (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, Type integer, "
                         "Reserved integer, Name VARCHAR[32]);");
}

bool Database::table_exists(const std::string& name, bool* exists) {
    bool found = false;
    // The result tells whether the lookup ran, and *exists whether a table row was found. On
    // failure, *exists is still written as false.
    bool ok = dbrows::ReadRows(*this, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?;", {name},
                               false, [&](const Query&) {
                                   found = true;
                                   return false;
                               });
    if (exists)
        *exists = found;
    return ok;
}

bool Database::ensure_indexes() {
    Lock lock(m_mutex.get(), m_useMutex);
    Query q(*this);
    // Each IF NOT EXISTS makes this a no-op for an index already present. The chain stops at the
    // first failure.
    return q.execute("CREATE INDEX IF NOT EXISTS iName ON Images(FilePath);") &&
           q.execute("CREATE INDEX IF NOT EXISTS iImageId ON History(ImageId);") &&
           q.execute("CREATE INDEX IF NOT EXISTS iTagImageId ON Tags(ImageId);");
}

bool Database::ensure_image_columns() {
    bool hasMTime = false, hasCTime = false;
    if (!dbrows::ReadRows(*this, "PRAGMA table_info(Images);", {}, false, [&](const Query& q) {
            const std::string name = q.get_text(1);
            hasMTime = hasMTime || name == "FileMTime";
            hasCTime = hasCTime || name == "FileCTime";
            return true;
        }))
        return false;
    // This lock is taken only after ReadRows has released its own.
    Lock lock(m_mutex.get(), m_useMutex);
    Query q(*this);
    // ADD COLUMN runs only for a missing column, since adding one that already exists would fail.
    return (hasMTime || q.execute("ALTER TABLE Images ADD COLUMN FileMTime integer;")) &&
           (hasCTime || q.execute("ALTER TABLE Images ADD COLUMN FileCTime integer;"));
}
