#include "index/CFilesDB.h"

#include "annotation/PathsAndFiles.h"
#include "index/CAddFolderThread.h"
#include "index/CSearchThread.h"
#include "index/CleanClose.h"
#include "index/DatabaseRows.h"
#include "index/FileStatus.h"
#include "index/TagIndexCheck.h"
#include "index/ThumbnailCache.h"
#include "platform/FileIdentity.h"
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

std::mutex g_csThumbnails;
std::atomic<int32_t> g_nIndexFilesDeleted{0};

namespace {

constexpr const char* kDatabaseFile = "Plumavista.db";
constexpr int32_t kSchemaVersion = 101;
constexpr int32_t kSchemaWithoutTemplates = 100;

enum class FileCheck { Usable, NotADatabase, Corrupt, CannotOpen };

// Looks at the file before anything is written to it: a file that is not a database, or is
// damaged, must be left exactly as it is. The quick check reads every page (seconds for a large
// index); it is needed only when a crash or another program may have left the file damaged. A file
// as this program closed it gets the cheap part: its header and schema, which every write relies on.
// Damage further in is met by the statements that read it, which fail with an error.
FileCheck CheckDatabaseFile(const std::string& path, bool whole) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    FileCheck result = FileCheck::Usable;
    if (rc != SQLITE_OK) {
        result = FileCheck::CannotOpen;
    } else {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db,
                                whole ? "PRAGMA quick_check;" : "SELECT type, name, sql FROM sqlite_master;",
                                -1, &stmt, nullptr);
        if (rc == SQLITE_OK && whole) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                if (!text || std::string(reinterpret_cast<const char*>(text)) != "ok")
                    result = FileCheck::Corrupt;
                rc = SQLITE_OK;
            }
        } else if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
        }
        sqlite3_finalize(stmt);
        if (result == FileCheck::Usable && rc != SQLITE_OK && rc != SQLITE_DONE) {
            int code = sqlite3_extended_errcode(db) & 0xFF;
            if (code == SQLITE_NOTADB)
                result = FileCheck::NotADatabase;
            else if (code == SQLITE_CORRUPT)
                result = FileCheck::Corrupt;
            else
                result = FileCheck::CannotOpen;
        }
    }
    sqlite3_close_v2(db);
    return result;
}

struct SchemaSetup {
    bool createFailed = false;
    bool readFailed = false;
    bool albumsCreated = false;
    bool importTemplates = false;
    bool tagIndexMade = false;
};

const char* const kDefaultAlbums[] = {"Default", "Nature", "My Family", "My Friends", "Other"};

bool InsertDefaultAlbums(Database& db) {
    for (const char* name : kDefaultAlbums) {
        AlbumFileRecord album;
        album.Name = name;
        album.Flags = album.Name == "Default" ? 2 : 0;
        if (!db.insert_album(album))
            return false;
    }
    return true;
}

// Makes every missing table in one transaction, so a new, empty or partly created file ends up
// complete, and upgrades a file made before the Templates table existed.
SchemaSetup SetUpSchema(Database& db) {
    SchemaSetup setup;
    Database::Transaction tx(db);
    struct Table {
        const char* name;
        bool (*create)(Database&);
    };
    static const Table tables[7] = {
        {"Images", [](Database& d) { return d.create_images_table(); }},
        {"History", [](Database& d) { return d.create_history_table(); }},
        {"Tags", [](Database& d) { return d.create_tags_table(); }},
        {"Albums", [](Database& d) { return d.create_albums_table(); }},
        {"Links", [](Database& d) { return d.create_links_table(); }},
        {"KeyWords", [](Database& d) { return d.create_keywords_table(); }},
        {"Templates", [](Database& d) { return d.create_templates_table(); }},
    };
    bool has[7] = {};
    bool ok = tx.Ok();
    for (int i = 0; ok && i < 7; ++i)
        ok = db.table_exists(tables[i].name, &has[i]);
    if (!ok) {
        setup.readFailed = true;
        return setup;
    }
    for (int i = 0; ok && i < 7; ++i) {
        if (!has[i])
            ok = tables[i].create(db);
    }
    ok = ok && db.ensure_indexes() && db.ensure_image_columns();
    // The count of other programs' changes starts unknown (not 0) in a file that already has rows.
    // Without it, or without the word indexes (a library without FTS5), the search scans: not a
    // reason to fail. A new file gets the indexes at once; an older file with rows gets them from a
    // worker (see OpenDatabaseFile).
    if (ok)
        db.ensure_foreign_change_counter(has[2] ? 1 : 0);
    bool tagIndexMade = false;
    if (ok && !has[2])
        db.ensure_word_indexes(&tagIndexMade);
    setup.tagIndexMade = tagIndexMade;

    // The version row.
    int32_t versionId = 0, versionFlags = 0, version = 0;
    bool versionFound = false;
    if (ok) {
        setup.readFailed = !dbrows::ReadRows(
            db, "select ROWID, Flags, Position from Images where FilePath=? ORDER BY ROWID;",
            {std::string(dbrows::kVersionRowPath)}, false, [&](const Query& q) {
                versionId = q.get_int(0);
                versionFlags = q.get_int(1);
                version = q.get_int(2);
                versionFound = true;
                return false;
            });
        if (setup.readFailed)
            ok = false;
        else if (!versionFound)
            ok = db.insert_image_path(dbrows::kVersionRowPath, 0, kSchemaVersion, &versionId);
        else if (version <= kSchemaWithoutTemplates)
            ok = db.update_image_position(versionId, versionFlags, kSchemaVersion);
    }
    if (ok && !has[3])
        ok = InsertDefaultAlbums(db);
    if (ok && tx.Commit()) {
        setup.albumsCreated = !has[3];
        setup.importTemplates = !has[6];
    } else if (!setup.readFailed) {
        setup.createFailed = true;
    }
    return setup;
}

bool IsSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

CFilesDB::CFilesDB()
    : SearchThread(std::make_unique<CSearchThread>(this)),
      AddFolderThread(std::make_unique<CAddFolderThread>()) {}

CFilesDB::~CFilesDB() {
    // Workers first: they use this object until they end. A search may still ask for a check.
    {
        std::lock_guard<std::mutex> guard(m_checkLock);
        m_closing = true;
        m_tagIndexCheck.reset();
    }
    EndWorkers();
    {
        std::lock_guard<std::mutex> guard(m_dbRefLock);
        Db.reset();
    }
    // Written only when the last connection has closed: one still open keeps its log.
    if (m_markedOpen)
        cleanclose::MarkClosed(GetDatabasePath());
}

void CFilesDB::EndWorkers() {
    // Both are asked first, so they end side by side; each sees the stop within one step.
    AddFolderThread->Stop();
    SearchThread->Stop();
    AddFolderThread->Join();
    SearchThread->Join();
}

CFilesDB& GetFilesDB() {
    static CFilesDB index;
    return index;
}

void CFilesDB::SetProblemCallback(IndexProblemCallback callback) {
    m_problemCallback = std::move(callback);
}

void CFilesDB::SetDataFolder(const std::string& folder) {
    DataFolder = folder;
    AddTrailingSlash(DataFolder);
}

std::string CFilesDB::GetDatabasePath() const {
    return DataFolder.empty() ? std::string() : DataFolder + kDatabaseFile;
}

std::shared_ptr<Database> CFilesDB::GetDb() const {
    // Inside a transaction the thread keeps to the database it started on.
    Database* pinned = Database::CurrentTransaction();
    if (pinned && DbMutex && pinned->GetMutex() == DbMutex.get())
        return pinned->shared_from_this();
    std::lock_guard<std::mutex> guard(m_dbRefLock);
    return Db;
}

void CFilesDB::Report(IndexProblem problem, const std::string& path) {
    const unsigned bit = 1u << unsigned(problem);
    if (m_reportedProblems & bit)
        return;
    m_reportedProblems |= bit;
    if (m_problemCallback)
        m_problemCallback(problem, path);
}

int CFilesDB::Initialize() {
    if (DataFolder.empty())
        SetDataFolder(GetAppDataFolder());
    if (!GetDb())
        OpenDatabaseFile();
    return 1;
}

void CFilesDB::OpenDatabaseFile() {
    const std::string path = GetDatabasePath();
    if (path.empty() || !platform::MakePrivateFolder(DataFolder)) {
        Report(IndexProblem::CannotOpen, path);
        return;
    }
    // The index holds every tag, caption and comment: it and everything beside it (albums file,
    // thumbnails, templates) are the user's alone, also when an older version left them readable.
    // A new index is made 0600 before SQLite opens it; its journals take the file's mode.
    platform::MakePrivateTree(DataFolder);
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        fd >= 0)
        ::close(fd);
    m_lastOpenCheckedWhole = !cleanclose::UnchangedSinceClose(path);
    switch (CheckDatabaseFile(path, m_lastOpenCheckedWhole)) {
    case FileCheck::Usable:
        break;
    case FileCheck::NotADatabase:
        Report(IndexProblem::NotADatabase, path);
        return;
    case FileCheck::Corrupt:
        Report(IndexProblem::Corrupt, path);
        return;
    case FileCheck::CannotOpen:
        Report(IndexProblem::CannotOpen, path);
        return;
    }
    // From here on the file may change: a crash before the clean close leaves no stamp.
    cleanclose::MarkOpen(path);
    m_markedOpen = true;
    if (!DbMutex)
        DbMutex = std::make_shared<Database::Mutex>();
    auto db = std::make_shared<Database>(DbMutex, path);
    g_pfnTagTextMatch = MatchTagText;
    SchemaSetup setup = SetUpSchema(*db);
    {
        std::lock_guard<std::mutex> guard(m_dbRefLock);
        Db = db;
    }
    if (setup.readFailed)
        Report(IndexProblem::ReadFailed, path);
    if (setup.createFailed) {
        Report(IndexProblem::CreateTableFailed, path);
        return;
    }
    // A program that did not keep the word indexes may have written the file since the last start,
    // or the file may come from one that had none. Comparing or making a large index takes seconds: a
    // worker does it while the program starts. When no other program wrote the file, the indexes are
    // as this program left them and serve the first search.
    if (!setup.tagIndexMade) {
        const int64_t foreign = db->foreign_index_changes();
        if (foreign != 0)
            StartTagIndexCheck(TagIndexCheck::Work::Compare, true);
        else if (!db->has_tag_index() || !db->has_name_index())
            StartTagIndexCheck(TagIndexCheck::Work::Make, true);
    }
    if (setup.importTemplates)
        ImportDefaultTemplates();
    WriteAlbumsFile(!setup.albumsCreated);
}

void CFilesDB::WaitTagIndexCheck() {
    std::lock_guard<std::mutex> guard(m_checkLock);
    if (m_tagIndexCheck)
        m_tagIndexCheck->Wait();
}

void CFilesDB::CheckWordIndexes() {
    StartTagIndexCheck(TagIndexCheck::Work::Compare, false);
}

void CFilesDB::StartTagIndexCheck(TagIndexCheck::Work work, bool replace) {
    std::lock_guard<std::mutex> guard(m_checkLock);
    if (m_closing || (!replace && m_tagIndexChecking))
        return;
    // A finished worker is only joined here; a running one is stopped first.
    m_tagIndexCheck.reset();
    m_tagIndexChecking = true;
    m_tagIndexCheck =
        std::make_unique<TagIndexCheck>(GetDatabasePath(), work, [this] { m_tagIndexChecking = false; });
}

bool CFilesDB::ReopenDatabase() {
    if (!GetDb() || !DbMutex)
        return false;
    // Operations still running keep the old Database alive through their own reference; it closes
    // its connections when the last of them is done.
    auto fresh = std::make_shared<Database>(DbMutex, GetDatabasePath());
    g_pfnTagTextMatch = MatchTagText;
    std::lock_guard<std::mutex> guard(m_dbRefLock);
    Db = std::move(fresh);
    return true;
}

bool CFilesDB::FindImage(ImageRecord& rec) {
    auto db = GetDb();
    return db && db->find_image(rec);
}

bool CFilesDB::GetImagePath(int32_t rowid, std::string& path, int32_t* flags) {
    auto db = GetDb();
    return db && db->get_image_path(rowid, path, flags);
}

bool CFilesDB::GetImageId(const std::string& path, int32_t& rowid) {
    auto db = GetDb();
    return db && db->get_image_id(path, &rowid);
}

bool CFilesDB::SetTagText(int32_t tagRowid, const std::string& text) {
    auto db = GetDb();
    return db && db->update_tag_text(tagRowid, text);
}

int32_t CFilesDB::RenameImage(const std::string& oldPath, const std::string& newName,
                              const platform::FileIdentity* before) {
    auto db = GetDb();
    if (!db || oldPath.empty() || !IsSingleComponent(newName))
        return 0;
    int32_t rowid = 0;
    if (!db->find_image_row(oldPath, &rowid, nullptr, nullptr))
        return 0;
    if (!db->rename_image(rowid, oldPath, newName))
        return 0;
    if (before)
        KeepStatusOfMovedFile(*db, rowid, oldPath.substr(0, oldPath.rfind('/') + 1) + newName, *before);
    return 1;
}

void CFilesDB::KeepStatusOfMovedFile(Database& db, int32_t rowid, const std::string& newPath,
                                     const platform::FileIdentity& before) {
    FileStatus was;
    was.size = int32_t(uint32_t(uint64_t(before.size) & 0xFFFFFFFFu));
    was.modified = before.ModifiedAt();
    was.changed = before.ChangedAt();
    ImageRecord stored;
    FileStatus moved;
    if (!before.known || !db.get_image(rowid, stored) ||
        !StatusMatches(was, stored.FileSize, stored.FileMTime, stored.FileCTime) ||
        !ReadFileStatus(newPath, moved))
        return;
    // The same bytes, by their size and modification time: only the move itself changed the file.
    if (moved.size == stored.FileSize && moved.modified == stored.FileMTime)
        db.update_image_file(rowid, moved.size, moved.date, moved.modified, moved.changed);
}

bool CFilesDB::RenameFolder(const std::string& oldFolder, const std::string& newFolder) {
    auto db = GetDb();
    return db && db->rename_folder(oldFolder, newFolder);
}

int32_t CFilesDB::MoveImage(const std::string& oldPath, const std::string& newPath,
                            const platform::FileIdentity* before) {
    std::lock_guard<std::mutex> lock(g_csThumbnails);
    const auto db = GetDb();
    int32_t rowid = 0, stale = 0;
    if (!db || oldPath.empty() || newPath.empty())
        return -1;
    if (!db->find_image_row(oldPath, &rowid, nullptr, nullptr))
        return 0;
    if (oldPath == newPath)
        return 1;
    Database::Transaction tx(*db);
    if (!tx.Ok())
        return -1;
    const bool staleRow = db->find_image_row(newPath, &stale, nullptr, nullptr) && stale != rowid;
    if ((staleRow && !db->delete_image(stale)) || !db->move_image(rowid, newPath) || !tx.Commit())
        return -1;
    if (staleRow) {
        std::remove(ThumbnailPathFor(DataFolder, stale).c_str());
        g_nIndexFilesDeleted.fetch_add(1);
    }
    if (before)
        KeepStatusOfMovedFile(*db, rowid, newPath, *before);
    return 1;
}

int32_t CFilesDB::RemoveFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_csThumbnails);
    const auto db = GetDb();
    std::vector<int32_t> rows;
    if (!db || folder.empty() || !db->list_image_ids_under(folder, rows))
        return -1;
    Database::Transaction tx(*db);
    if (!tx.Ok())
        return -1;
    // A picture another thread is writing just now keeps its row (delete_image refuses it).
    std::vector<int32_t> removed;
    for (int32_t rowid : rows)
        if (db->delete_image(rowid))
            removed.push_back(rowid);
    if (!tx.Commit())
        return -1;
    // The files of the thumbnails go once their rows are gone for good.
    for (int32_t rowid : removed)
        std::remove(ThumbnailPathFor(DataFolder, rowid).c_str());
    g_nIndexFilesDeleted.fetch_add(int32_t(removed.size()));
    return int32_t(removed.size());
}
