/*
 * Exercises the picture index from start-up through everyday operations, mostly by opening a
 * ScratchIndex and then reading the SQLite file back through a separate raw connection (Raw and
 * One). The opening cases cover a fresh file, an empty file, a half-created file, older layouts
 * that must be upgraded in place, unusable files that must be reported once and never written,
 * file permissions in the data folder, and the clean-close stamp that decides whether a start
 * reads every page. CFilesDBOps then covers path lookup and renames, history rows, busy pictures,
 * deletion that cascades and rolls back as one unit, connection reopening inside transactions, and
 * texts built to break quoting, wildcards or UTF-8.
 */
#include "IndexTestUtil.h"

#include "index/CFilesDB.h"
#include "index/CleanClose.h"
#include "index/Database.h"

#include "support/JpegEncode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>

using namespace indextest;

namespace {

// A statement that refuses, on the connection the program's next operation on this thread takes. The
// program's connections do not run the file's own triggers (they count other programs' changes), so
// the refusal is a trigger of the connection.
void RefuseOnOwnConnection(Database& db, const std::string& trigger) {
    // Creating the Query binds the connection this thread will use, so a TEMP trigger created on
    // its handle affects only that connection and disappears with it. On failure, the ASSERT
    // returns from this helper only.
    Query q(db);
    ASSERT_EQ(sqlite3_exec(q.handle(), trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
}

// Kept in alphabetical order because ExpectCompleteSchema compares it position by position with a
// name-ordered query.
const char* const kAllTables[] = {"Albums", "History", "Images", "KeyWords", "Links", "Tags", "Templates"};

void ExpectCompleteSchema(const std::string& dbPath) {
    // Leaves out sqlite_sequence, which SQLite creates for AUTOINCREMENT, the word-index tables
    // whose names start with TagsFts or ImagesFts, and WordIndexState, so only the base tables are
    // compared.
    Rows tables = Raw(dbPath, "select name from sqlite_master where type='table' and name<>'sqlite_sequence' "
                              "and name not like 'TagsFts%' and name not like 'ImagesFts%' "
                              "and name<>'WordIndexState' order by name;");
    ASSERT_EQ(tables.size(), std::size(kAllTables));
    for (size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(tables[i][0], kAllTables[i]);
    for (const char* index : {"iName", "iImageId"})
        EXPECT_EQ(
            One(dbPath, std::string("select count(*) from sqlite_master where type='index' and name='") +
                            index + "';"),
            "1")
            << index;
    // The schema version lives in an ordinary Images row whose FilePath is the fixed dbversion
    // path; its Position is 101 for the current layout.
    EXPECT_EQ(One(dbPath, "select Position from Images where FilePath='dbversion\\version';"), "101");
    // The word indexes over the Tags texts and the file names, the views they read them through, and
    // the count of other programs' changes with its triggers.
    EXPECT_EQ(One(dbPath, "select count(*) from sqlite_master where name in ('TagsFts', 'TagsFolded', "
                          "'ImagesFts', 'ImagesFolded', 'WordIndexState');"),
              "5");
    // An exact count, so any trigger added to or dropped from the schema must be reflected here.
    EXPECT_EQ(One(dbPath, "select count(*) from sqlite_master where type='trigger';"), "12");
    EXPECT_EQ(One(dbPath, "PRAGMA integrity_check;"), "ok");
}

void ExpectDefaultAlbums(const std::string& dbPath) {
    Rows albums = Raw(
        dbPath, "select ROWID, Name, Flags, Parent, Level, Reserved, Comment from Albums order by ROWID;");
    // Only the first album, Default, carries flags 2; the other four are plain, top-level and
    // empty of comment.
    const Rows expected = {{"1", "Default", "2", "0", "0", "0", ""},
                           {"2", "Nature", "0", "0", "0", "0", ""},
                           {"3", "My Family", "0", "0", "0", "0", ""},
                           {"4", "My Friends", "0", "0", "0", "0", ""},
                           {"5", "Other", "0", "0", "0", "0", ""}};
    EXPECT_EQ(albums, expected);
}

// ---------------------------------------------------------------- opening

TEST(CFilesDBOpen, FreshStartCreatesTheSchemaVersionRowAndDefaultAlbums) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    EXPECT_TRUE(idx.problems.empty());
    ExpectCompleteSchema(idx.DbPath());
    EXPECT_EQ(Raw(idx.DbPath(), "select FilePath, FileName, Flags, Position from Images;"),
              (Rows{{"dbversion\\version", "version", "0", "101"}}));
    ExpectDefaultAlbums(idx.DbPath());
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Links;"), "0");
    EXPECT_EQ(One(idx.DbPath(), "PRAGMA journal_mode;"), "wal");
    // Albums.dat must hold exactly 1380 bytes, which is 276 bytes for each of the five default
    // albums.
    EXPECT_EQ(ReadFile(idx.folder + "Albums.dat").size(), 5u * 276u);
}

TEST(CFilesDBOpen, SecondOpeningChangesNothing) {
    ScratchIndex idx;
    idx.Open();
    // A new CFilesDB on the same folder repeats the whole opening path on a file that is already
    // complete.
    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    idx.Open();
    EXPECT_TRUE(idx.problems.empty());
    // Still one Images row: reopening must not add a second version row or touch the albums.
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images;"), "1");
    ExpectDefaultAlbums(idx.DbPath());
}

TEST(CFilesDBOpen, EmptyFileIsCompleted) {
    ScratchIndex idx;
    // A zero-byte file at the database path is treated like no file: it is filled with the full
    // schema, not reported as damaged.
    WriteFile(idx.DbPath(), "");
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    EXPECT_TRUE(idx.problems.empty());
    ExpectCompleteSchema(idx.DbPath());
    ExpectDefaultAlbums(idx.DbPath());
}

// Files left behind by a start that stopped part-way through creating the tables.
TEST(CFilesDBOpen, HalfCreatedDatabaseIsCompleted) {
    struct HalfCase {
        const char* name;
        const char* sql;
        const char* picturesAfter; // rows of Images other than the version row
    };
    // The first case has only the Images table and no version row, so the opening must add both
    // the version row and every other table. The second has the version row and one picture, so
    // that picture must survive and History must get its missing index.
    const HalfCase cases[] = {
        {"only Images, no version row",
         "CREATE TABLE Images (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, FilePath VARCHAR[260], FileName "
         "VARCHAR[256], Flags integer, Position integer, SizeW integer, SizeH integer, FileSize integer, "
         "Reserved "
         "integer, FileDate DATE, IndexDate DATE);",
         "0"},
        {"Images with version row and a picture, History without its index",
         "CREATE TABLE Images (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, FilePath VARCHAR[260], FileName "
         "VARCHAR[256], Flags integer, Position integer, SizeW integer, SizeH integer, FileSize integer, "
         "Reserved "
         "integer, FileDate DATE, IndexDate DATE);"
         "INSERT INTO Images(FilePath, FileName, Flags, Position) VALUES('dbversion\\version', 'version', 0, "
         "101);"
         "INSERT INTO Images(FilePath, FileName, Flags, Position) VALUES('/p/a.jpg', 'a.jpg', 0, 0);"
         "CREATE TABLE History (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, ImageId integer, Action "
         "VARCHAR[128], "
         "Service VARCHAR[32], Url VARCHAR[128], Extra VARCHAR[128], Error VARCHAR[128], Result integer, "
         "Flags "
         "integer, ErrorContext integer, ErrorCode integer, Reserved integer, ActionDate DATE);",
         "1"},
    };
    for (const HalfCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchIndex idx;
        sqlite3* raw = nullptr;
        // A plain SQLite connection builds the partial file, so nothing of the index's own
        // start-up code runs before Open.
        ASSERT_EQ(sqlite3_open(idx.DbPath().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // The raw connection is closed before Open so that no other connection holds the file.
        sqlite3_close(raw);
        idx.Open();
        ASSERT_TRUE(idx->IsOpen());
        EXPECT_TRUE(idx.problems.empty());
        ExpectCompleteSchema(idx.DbPath());
        ExpectDefaultAlbums(idx.DbPath());
        EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images where FilePath<>'dbversion\\version';"),
                  c.picturesAfter);
        EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images where FilePath='dbversion\\version';"), "1");
    }
}

TEST(CFilesDBOpen, Version100DatabaseIsUpgraded) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    // The index is closed first, so the raw edits below run while no CFilesDB has the file open.
    idx.index.reset();
    // Make it look like a file from before the Templates table, with albums of its own.
    Raw(idx.DbPath(), "DROP TABLE Templates;");
    // Position 100 marks the older layout. Flags is set to 4 to check that the upgrade raises only
    // Position.
    Raw(idx.DbPath(), "UPDATE Images SET Position=100, Flags=4 WHERE FilePath='dbversion\\version';");
    Raw(idx.DbPath(), "DELETE FROM Albums WHERE ROWID>2;");
    Raw(idx.DbPath(), "UPDATE Albums SET Name='Holidays' WHERE ROWID=2;");

    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    EXPECT_TRUE(idx.problems.empty());
    ExpectCompleteSchema(idx.DbPath());
    EXPECT_EQ(Raw(idx.DbPath(), "select Flags, Position from Images where FilePath='dbversion\\version';"),
              (Rows{{"4", "101"}}));
    // Existing albums are kept and not replaced by the defaults: only Default and the renamed
    // Holidays remain.
    EXPECT_EQ(Raw(idx.DbPath(), "select Name from Albums order by ROWID;"),
              (Rows{{"Default"}, {"Holidays"}}));
}

// A file made before the index recorded the files' times opens and gets their columns in place:
// its rows, texts and album links stay. Its pictures count as changed until they are read once more,
// then as unchanged.
TEST(CFilesDBOpen, DatabaseWithoutFileTimesIsUpgradedInPlace) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::string picture = pvtest::MakeScratchDir("pictures") + "/p.jpg";
    WriteFile(picture,
              pvtest::EncodeJpegRows(40, 30, 3, JCS_RGB, 90, [](int, std::vector<unsigned char>& row) {
                  std::fill(row.begin(), row.end(), 128);
              }));
    const int32_t rowid = idx->AddImage(picture);
    ASSERT_GT(rowid, 0);
    ASSERT_TRUE(idx->AddImageToAlbum(2, rowid));
    idx.index.reset();
    bool ok = false;
    // The ok flag lets the case stop if the raw statement fails, instead of comparing against a
    // file that was never downgraded.
    Raw(idx.DbPath(), "ALTER TABLE Images DROP COLUMN FileMTime;", &ok);
    ASSERT_TRUE(ok);
    Raw(idx.DbPath(), "ALTER TABLE Images DROP COLUMN FileCTime;", &ok);
    ASSERT_TRUE(ok);
    // FileMTime and FileCTime are left out of the selected columns, so the rows read before and
    // after the upgrade can be compared directly.
    const std::string rowsSql =
        "select ROWID, FilePath, FileName, Flags, Position, SizeW, SizeH, FileSize, FileDate, IndexDate "
        "from Images order by ROWID;";
    const Rows images = Raw(idx.DbPath(), rowsSql);
    const Rows tags = Raw(idx.DbPath(), "select * from Tags order by ROWID;");
    const Rows links = Raw(idx.DbPath(), "select * from Links order by ROWID;");

    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    EXPECT_TRUE(idx.problems.empty());
    ExpectCompleteSchema(idx.DbPath());
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from pragma_table_info('Images') where name in "
                                "('FileMTime', 'FileCTime');"),
              "2");
    EXPECT_EQ(Raw(idx.DbPath(), rowsSql), images);
    EXPECT_EQ(Raw(idx.DbPath(), "select * from Tags order by ROWID;"), tags);
    EXPECT_EQ(Raw(idx.DbPath(), "select * from Links order by ROWID;"), links);

    ImageRecord row;
    ASSERT_TRUE(idx->GetDb()->get_image(rowid, row));
    // The columns added by the upgrade start empty, so the stored row does not yet match the file
    // on disk.
    EXPECT_FALSE(CFilesDB::IsUnchanged(row, picture)) << "read once more";
    // Adding the same path again re-reads the picture and fills in the file times, after which
    // IsUnchanged holds.
    idx->AddImage(picture);
    ASSERT_TRUE(idx->GetDb()->get_image(rowid, row));
    EXPECT_TRUE(CFilesDB::IsUnchanged(row, picture));
    // The album link made before the downgrade survives both the upgrade and the second AddImage.
    EXPECT_TRUE(idx->IsImageInAlbum(2, rowid));
}

// A file that is not a database, or is damaged, is never written: it is reported once and the
// index stays closed.
TEST(CFilesDBOpen, UnusableFileIsLeftByteIdenticalAndReported) {
    // A fixed seed makes the noise, and the damaged bytes below, the same on every run.
    std::mt19937 random(1234);
    std::string noise(8192, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);

    // A real database whose second page (the Images table's first leaf) is overwritten.
    std::string damaged;
    {
        ScratchIndex source("source");
        source.Open();
        auto db = source->GetDb();
        // Three hundred rows give the Images table enough data to extend past the first page, so
        // the overwritten range hits stored rows.
        for (int i = 0; i < 300; ++i)
            db->insert_image_path("/p/picture-" + std::to_string(i) + ".jpg", 0, 0, nullptr);
        source.index.reset();
        // The checkpoint and the switch to DELETE journaling move every page into the main file,
        // so ReadFile gets the whole database with no separate -wal file.
        Raw(source.DbPath(), "PRAGMA wal_checkpoint(TRUNCATE);");
        Raw(source.DbPath(), "PRAGMA journal_mode=DELETE;");
        damaged = ReadFile(source.DbPath());
        // Bytes from 4296 up to 12288 are replaced, which leaves the first 200 bytes of the second
        // 4096-byte page and everything after the third page as they were.
        for (size_t i = 4096 + 200; i < 4096 * 3 && i < damaged.size(); ++i)
            damaged[i] = char(random() & 0xFF);
    }

    struct BadCase {
        const char* name;
        std::string bytes;
        IndexProblem problem;
    };
    const BadCase cases[] = {
        {"random bytes", noise, IndexProblem::NotADatabase},
        {"text file", std::string("just some notes\n", 16), IndexProblem::NotADatabase},
        {"damaged pages", damaged, IndexProblem::Corrupt},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchIndex idx;
        WriteFile(idx.DbPath(), c.bytes);
        idx.Open();
        // The second Open must not add another report: problems still has exactly one entry
        // afterwards.
        idx.Open(); // a second attempt reports nothing new
        EXPECT_FALSE(idx->IsOpen());
        ASSERT_EQ(idx.problems.size(), 1u);
        EXPECT_EQ(idx.problems[0], c.problem);
        ImageRecord rec;
        rec.FilePath = "/p/a.jpg";
        EXPECT_FALSE(idx->FindImage(rec));
        EXPECT_FALSE(idx->AddHistory("/p/a.jpg", "a", "s", "", "", "", 0, 8, 0, 0));
        // ReopenDatabase also fails while the file is unusable, so no later call can quietly open
        // it.
        EXPECT_FALSE(idx->ReopenDatabase());
        idx.index.reset();
        // The == comparison is wrapped in EXPECT_TRUE, so a failure does not print kilobytes of
        // binary data.
        EXPECT_TRUE(ReadFile(idx.DbPath()) == c.bytes);
    }
}

// Entries below folder (the folder included) that others could reach: a folder not 0700, a file
// not 0600.
std::vector<std::string> NotPrivate(const std::string& folder) {
    std::vector<std::string> open;
    auto check = [&open](const std::filesystem::path& path) {
        struct stat st {};
        // lstat does not follow links, and links are skipped, so only real files and folders are
        // judged.
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            return;
        const unsigned want = S_ISDIR(st.st_mode) ? 0700u : 0600u;
        // All permission bits, including setuid, setgid and sticky, are compared, so 0700 or 0600
        // must match exactly.
        if ((st.st_mode & 07777) != want)
            open.push_back(path.string());
    };
    check(folder);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        check(e.path());
    return open;
}

TEST(CFilesDBOpen, DataStaysPrivateFromTheFirstRunAndAfterAnOlderOne) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::string picture = pvtest::MakeScratchDir("pictures") + "/p.jpg";
    WriteFile(picture,
              pvtest::EncodeJpegRows(40, 30, 3, JCS_RGB, 90, [](int, std::vector<unsigned char>& row) {
                  std::fill(row.begin(), row.end(), 0x80);
              }));
    const int32_t rowid = idx->AddImage(picture);
    ASSERT_GT(rowid, 0);
    char thumb[32];
    // The thumbnail name pads the row id to seven digits, e.g. row 2 gives thumbs/0000002i.tb.
    // idx.folder already ends with a separator.
    std::snprintf(thumb, sizeof thumb, "thumbs/%.7di.tb", rowid);
    ASSERT_TRUE(std::filesystem::is_regular_file(idx.folder + thumb));
    ASSERT_TRUE(std::filesystem::is_directory(idx.folder + "TagTemplates"));
    EXPECT_EQ(NotPrivate(idx.folder), std::vector<std::string>{}) << "after a first run";

    // An older version left everything readable by others: opening the index tightens it all.
    idx.index.reset();
    // Every entry is made readable by others, as an earlier run is described to have left it, and
    // the precondition below confirms the loosening took effect.
    for (const auto& e : std::filesystem::recursive_directory_iterator(idx.folder))
        ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    ::chmod(idx.folder.c_str(), 0755);
    ASSERT_FALSE(NotPrivate(idx.folder).empty());
    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    EXPECT_EQ(NotPrivate(idx.folder), std::vector<std::string>{}) << "after opening an older index";
    // Tightening the permissions keeps the data: the picture row is still there.
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images where FilePath='" + picture + "';"), "1");
}

namespace {

// A new index object on the same folder, as the next start of the program makes.
void Restart(ScratchIndex& idx) {
    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    // The callback appends each report to idx.problems, so a case can count how many reports one
    // start made.
    idx->SetProblemCallback([&idx](IndexProblem p, const std::string&) { idx.problems.push_back(p); });
    idx.Open();
}

} // namespace

// Reading every page of a large index takes seconds, so a start reads them only when something
// other than this program's clean close may have touched the file since.
TEST(CFilesDBOpen, WholeFileIsCheckedOnlyAfterACrashOrAnotherProgram) {
    struct StartCase {
        const char* name;
        std::function<void(ScratchIndex&)> between; // after a clean close, before the next start
        bool whole;
    };
    // Only a clean close leaves the next start free to skip reading every page. The other four
    // cases each expect the whole check: a foreign write, a removed stamp, a leftover -wal file,
    // and a file rewritten with the same bytes.
    const StartCase cases[] = {
        {"clean close", [](ScratchIndex&) {}, false},
        {"another program wrote",
         [](ScratchIndex& idx) { Raw(idx.DbPath(), "DELETE FROM Albums WHERE ROWID=5;"); }, true},
        {"crash: no stamp",
         [](ScratchIndex& idx) { std::remove(cleanclose::StampPath(idx.DbPath()).c_str()); }, true},
        {"crash: log left behind", [](ScratchIndex& idx) { WriteFile(idx.DbPath() + "-wal", ""); }, true},
        {"file replaced by a copy",
         [](ScratchIndex& idx) {
             // The content is identical, but it is a newly created file, and that alone must still
             // trigger the whole check.
             const std::string bytes = ReadFile(idx.DbPath());
             std::remove(idx.DbPath().c_str());
             WriteFile(idx.DbPath(), bytes);
         },
         true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchIndex idx;
        idx.Open();
        // A brand-new file is always read in full on its first start.
        EXPECT_TRUE(idx->LastOpenCheckedWhole()); // the first start
        idx.index.reset();
        // Closing the index leaves a stamp that matches the file; each case then breaks that match
        // in its own way.
        ASSERT_TRUE(cleanclose::UnchangedSinceClose(idx.DbPath()));
        c.between(idx);
        Restart(idx);
        ASSERT_TRUE(idx->IsOpen());
        EXPECT_TRUE(idx.problems.empty());
        EXPECT_EQ(idx->LastOpenCheckedWhole(), c.whole);
        // While open, a crash would leave no stamp.
        EXPECT_FALSE(cleanclose::UnchangedSinceClose(idx.DbPath()));
    }
}

// Damage the stamp cannot see (the disk, a program that kept the times) in the header or the schema,
// which every write relies on, is still found by the cheap check and leaves the file untouched.
TEST(CFilesDBOpen, DamagedSchemaIsFoundWithoutTheWholeCheck) {
    struct DamageCase {
        const char* name;
        size_t from, to; // bytes overwritten
        IndexProblem problem;
    };
    // The header case overwrites the first 16 bytes, the SQLite magic string, which gives
    // NotADatabase. The schema case overwrites the rest of page one after the 100-byte file
    // header, which gives Corrupt.
    const DamageCase cases[] = {
        {"header", 0, 16, IndexProblem::NotADatabase},
        {"schema page", 100, 4096, IndexProblem::Corrupt},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchIndex idx;
        idx.Open();
        idx.index.reset();
        std::string bytes = ReadFile(idx.DbPath());
        for (size_t i = c.from; i < c.to && i < bytes.size(); ++i)
            bytes[i] = char(0x5A ^ (i * 7));
        WriteFile(idx.DbPath(), bytes);
        // Stamping the file as cleanly closed means the start skips the whole check, so only the
        // cheap check is left to find the damage.
        ASSERT_TRUE(cleanclose::MarkClosed(idx.DbPath()));
        Restart(idx);
        EXPECT_FALSE(idx->IsOpen());
        EXPECT_FALSE(idx->LastOpenCheckedWhole());
        ASSERT_EQ(idx.problems.size(), 1u);
        EXPECT_EQ(idx.problems[0], c.problem);
        idx.index.reset();
        // The damaged file must not have been repaired or rewritten.
        EXPECT_TRUE(ReadFile(idx.DbPath()) == bytes);
    }
}

TEST(CFilesDBOpen, TheOneIndexLivesInTheDataFolder) {
    // The data folder is derived from XDG_DATA_HOME, which this case needs set in its environment.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(dataHome, nullptr);
    // Initialize on the shared index returns 1 when it opens or creates its database.
    EXPECT_EQ(GetFilesDB().Initialize(), 1);
    ASSERT_TRUE(GetFilesDB().IsOpen());
    const std::string expected = std::string(dataHome) + "/Plumavista/Plumavista.db";
    EXPECT_EQ(GetFilesDB().GetDatabasePath(), expected);
    EXPECT_EQ(One(expected, "select Position from Images where FilePath='dbversion\\version';"), "101");
    // GetFilesDB returns the same object on every call.
    EXPECT_EQ(&GetFilesDB(), &GetFilesDB());
}

TEST(CFilesDBOpen, BeforeInitializeEverythingFailsQuietly) {
    CFilesDB idx;
    ImageRecord rec;
    rec.FilePath = "/p/a.jpg";
    EXPECT_FALSE(idx.FindImage(rec));
    std::string path;
    EXPECT_FALSE(idx.GetImagePath(1, path));
    // RenameImage returns 0 rather than false, matching its integer result on an open index.
    EXPECT_EQ(idx.RenameImage("/p/a.jpg", "b.jpg"), 0);
    EXPECT_FALSE(idx.RenameFolder("/p", "/q"));
    EXPECT_FALSE(idx.ReopenDatabase());
    std::vector<HistoryRecord> history;
    EXPECT_FALSE(idx.GetHistory("/p/a.jpg", history));
}

// ---------------------------------------------------------------- operations on an open index

class CFilesDBOps : public ::testing::Test {
protected:
    void SetUp() override {
        idx.Open();
        // An ASSERT in SetUp ends the test before the body runs if the index could not be opened.
        ASSERT_TRUE(idx->IsOpen());
    }
    int32_t Add(const std::string& path) {
        // Starts at 0, so a failed insert returns 0, which no stored row uses.
        int32_t id = 0;
        EXPECT_TRUE(idx->GetDb()->insert_image_path(path, 0, 0, &id)) << path;
        return id;
    }
    std::string StoredPath(int32_t id) {
        // Reads through a separate raw connection, so it shows what reached the file rather than
        // what the index object might hold.
        return One(idx.DbPath(), "select FilePath from Images where ROWID=" + std::to_string(id) + ";");
    }
    ScratchIndex idx;
};

TEST_F(CFilesDBOps, PathsAreStoredAndComparedExactly) {
    int32_t lower = Add("/p/a.jpg");
    // Paths differing only in letter case get separate rows.
    int32_t upper = Add("/p/A.jpg");
    int32_t quoted = Add("/p/O'Brien \"x\".jpg");
    EXPECT_NE(lower, upper);
    int32_t id = 0;
    ASSERT_TRUE(idx->GetImageId("/p/A.jpg", id));
    EXPECT_EQ(id, upper);
    ASSERT_TRUE(idx->GetImageId("/p/O'Brien \"x\".jpg", id));
    EXPECT_EQ(id, quoted);
    // The lower-cased lookup must fail: matching is case-sensitive and does not stop at quote
    // characters.
    EXPECT_FALSE(idx->GetImageId("/p/o'brien \"x\".jpg", id));
    ImageRecord rec;
    rec.FilePath = "/p/a.jpg";
    ASSERT_TRUE(idx->FindImage(rec));
    EXPECT_EQ(rec.ROWID, lower);
    EXPECT_EQ(rec.FilePath, "/p/a.jpg");
    // FileName is the last path component, with both quote kinds kept as they are.
    EXPECT_EQ(One(idx.DbPath(), "select FileName from Images where ROWID=" + std::to_string(quoted) + ";"),
              "O'Brien \"x\".jpg");
}

TEST_F(CFilesDBOps, RenameFolderRewritesExactlyThePathsBelowIt) {
    // Only the first two paths lie below the folder. The others show what must not match: '_' is
    // not a wildcard (myXpics), case matters (My_pics), a longer name is not a subfolder
    // (my_pics2), the folder's own path is left alone, and neither is my_pics.jpg.
    const char* const paths[] = {"/p/my_pics/a.jpg", "/p/my_pics/sub/c.jpg", "/p/myXpics/a.jpg",
                                 "/p/My_pics/b.jpg", "/p/my_pics2/d.jpg",    "/p/my_pics",
                                 "/p/my_pics.jpg"};
    const char* const after[] = {"/q/new/a.jpg",     "/q/new/sub/c.jpg",  "/p/myXpics/a.jpg",
                                 "/p/My_pics/b.jpg", "/p/my_pics2/d.jpg", "/p/my_pics",
                                 "/p/my_pics.jpg"};
    // The same expected results with and without a trailing slash on the old folder.
    for (const char* oldFolder : {"/p/my_pics", "/p/my_pics/"}) {
        SCOPED_TRACE(oldFolder);
        // Clears the previous iteration's pictures but keeps the version row, so each pass starts
        // from the same set of rows.
        Raw(idx.DbPath(), "delete from Images where FilePath<>'dbversion\\version';");
        std::vector<int32_t> ids;
        for (const char* path : paths)
            ids.push_back(Add(path));
        ASSERT_TRUE(idx->RenameFolder(oldFolder, "/q/new"));
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(StoredPath(ids[i]), after[i]);
        // A folder rename rewrites FilePath only; FileName stays as it was.
        EXPECT_EQ(
            One(idx.DbPath(), "select FileName from Images where ROWID=" + std::to_string(ids[0]) + ";"),
            "a.jpg");
    }
    // A folder with no indexed pictures below it gives false, and so does an empty old or new
    // folder.
    EXPECT_FALSE(idx->RenameFolder("/nothing/here", "/q"));
    EXPECT_FALSE(idx->RenameFolder("", "/q"));
    EXPECT_FALSE(idx->RenameFolder("/q/new", ""));
}

TEST_F(CFilesDBOps, RenameFolderIsAllOrNothing) {
    int32_t first = Add("/p/f/a.jpg");
    int32_t second = Add("/p/f/b.jpg");
    // The second row refuses its update: the first must not keep its new path either.
    idx->ReopenDatabase(); // the pool starts empty: the refusing connection is the one the rename takes
    RefuseOnOwnConnection(*idx->GetDb(),
                          "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF FilePath ON main.Images "
                          "WHEN OLD.ROWID=" +
                              std::to_string(second) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    int before = idx->GetDb()->ErrorCount;
    // The rename fails as a whole: both rows keep their old paths, and the refusal is added to the
    // connection's ErrorCount.
    EXPECT_FALSE(idx->RenameFolder("/p/f", "/p/g"));
    EXPECT_EQ(StoredPath(first), "/p/f/a.jpg");
    EXPECT_EQ(StoredPath(second), "/p/f/b.jpg");
    EXPECT_GT(idx->GetDb()->ErrorCount, before);
}

TEST_F(CFilesDBOps, RenameImageKeepsTheFolder) {
    int32_t id = Add("/p/Trip/IMG 1.jpg");
    // The new name replaces only the last component, keeps its letter case, and updates FileName
    // too.
    EXPECT_EQ(idx->RenameImage("/p/Trip/IMG 1.jpg", "Beach Day.JPG"), 1);
    EXPECT_EQ(StoredPath(id), "/p/Trip/Beach Day.JPG");
    EXPECT_EQ(One(idx.DbPath(), "select FileName from Images where ROWID=" + std::to_string(id) + ";"),
              "Beach Day.JPG");
    // An empty name, a name with a slash, and the names "." and ".." are each refused with 0.
    const char* const refused[] = {"", "a/b.jpg", ".", ".."};
    for (const char* name : refused)
        EXPECT_EQ(idx->RenameImage("/p/Trip/Beach Day.JPG", name), 0) << name;
    // A path that is not indexed also gives 0, and the earlier refusals left the stored path
    // unchanged.
    EXPECT_EQ(idx->RenameImage("/p/not-indexed.jpg", "x.jpg"), 0);
    EXPECT_EQ(StoredPath(id), "/p/Trip/Beach Day.JPG");
}

TEST_F(CFilesDBOps, HistoryRowsOnlyForIndexedPicturesAndNotForResultOne) {
    Add("/p/a.jpg");
    // No History row is written for an unindexed path, for result 1, or for an empty path; the
    // count below confirms that none was added.
    EXPECT_FALSE(idx->AddHistory("/p/other.jpg", "Export To Html", "Html", "", "", "", 0, 16, 0, 0));
    EXPECT_FALSE(idx->AddHistory("/p/a.jpg", "Mail", "Mail", "", "", "", 1, 4, 0, 0));
    EXPECT_FALSE(idx->AddHistory("", "Mail", "Mail", "", "", "", 0, 4, 0, 0));
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from History;"), "0");

    ASSERT_TRUE(idx->AddHistory("/p/a.jpg", "Export To Html", "Html", "file:///x.html", "", "", 0, 16, 0, 0));
    ASSERT_TRUE(idx->AddHistory("/p/a.jpg", "Grabbed from internet", "Internet", std::string(300, 'u'),
                                "http://example.com/page", "oops", 3, 8, 7, 42));
    std::vector<HistoryRecord> rows;
    ASSERT_TRUE(idx->GetHistory("/p/a.jpg", rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Action, "Export To Html");
    EXPECT_EQ(rows[0].Flags, 16);
    EXPECT_EQ(rows[1].Action, "Grabbed from internet");
    // A 300-character Url is stored cut to 127 characters.
    EXPECT_EQ(rows[1].Url, std::string(127, 'u'));
    EXPECT_EQ(rows[1].Extra, "http://example.com/page");
    EXPECT_EQ(rows[1].Error, "oops");
    EXPECT_EQ((std::vector<int32_t>{rows[1].Result, rows[1].Flags, rows[1].ErrorContext, rows[1].ErrorCode}),
              (std::vector<int32_t>{3, 8, 7, 42}));
    // ActionDate is filled in when the row is written, not left at zero.
    EXPECT_GE(rows[1].ActionDate.wYear, 2020);
    EXPECT_GE(rows[1].ActionDate.wMonth, 1);
    EXPECT_FALSE(idx->GetHistory("/p/other.jpg", rows));
}

TEST_F(CFilesDBOps, PictureBeingWrittenIsAbsentWithoutCountingErrors) {
    int32_t id = Add("/p/busy.jpg");
    auto db = idx->GetDb();
    int errors = db->ErrorCount;
    // Setting BusyImageId marks that picture as being written. While it is set, reads, deletes and
    // tag lookups for it report absence without adding to ErrorCount.
    db->BusyImageId = id;
    std::string path;
    EXPECT_FALSE(idx->GetImagePath(id, path));
    ImageRecord rec;
    EXPECT_FALSE(db->get_image(id, rec));
    EXPECT_FALSE(db->delete_image(id));
    std::vector<TagRecord> tags;
    EXPECT_FALSE(db->get_tags(id, tags));
    EXPECT_EQ(db->ErrorCount, errors);
    // Once it is cleared, the same id resolves to its path again.
    db->BusyImageId = 0;
    EXPECT_TRUE(idx->GetImagePath(id, path));
    EXPECT_EQ(path, "/p/busy.jpg");
}

TEST_F(CFilesDBOps, DuplicatePathRowIsRepairedByTheLookup) {
    int32_t first = Add("/p/twice.jpg");
    // The second Add creates a duplicate row for the same path.
    Add("/p/twice.jpg");
    int32_t rowid = 0;
    // The lookup returns the lower, first row id and deletes the extra row, so the second lookup
    // finds a single row.
    ASSERT_TRUE(idx->GetDb()->find_image_row("/p/twice.jpg", &rowid, nullptr, nullptr));
    EXPECT_EQ(rowid, first);
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images where FilePath='/p/twice.jpg';"), "1");
    ASSERT_TRUE(idx->GetDb()->find_image_row("/p/twice.jpg", &rowid, nullptr, nullptr));
    EXPECT_EQ(rowid, first);
}

TEST_F(CFilesDBOps, DeletingAPictureTakesItsRowsWithIt) {
    int32_t id = Add("/p/gone.jpg");
    int32_t kept = Add("/p/kept.jpg");
    auto db = idx->GetDb();
    for (int32_t image : {id, kept}) {
        TagRecord tag;
        tag.ImageId = image;
        tag.TagText = "t";
        ASSERT_TRUE(db->insert_tag(tag));
        ASSERT_TRUE(db->insert_album_link(1, image));
    }
    ASSERT_TRUE(idx->AddHistory("/p/gone.jpg", "Export To Html", "Html", "", "", "", 0, 16, 0, 0));
    ASSERT_TRUE(db->delete_image(id));
    // Links stores the picture id in Id3; the other tables use ImageId. The deleted picture's id
    // must be absent from all three.
    for (const char* table : {"Tags", "Links", "History"})
        EXPECT_EQ(One(idx.DbPath(), std::string("select count(*) from ") + table + " where " +
                                        (std::string(table) == "Links" ? "Id3" : "ImageId") + "=" +
                                        std::to_string(id) + ";"),
                  "0")
            << table;
    // The other picture keeps its tag, so deletion is scoped to the one id.
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Tags where ImageId=" + std::to_string(kept) + ";"),
              "1");
}

TEST_F(CFilesDBOps, DeletingAPictureIsAllOrNothing) {
    int32_t id = Add("/p/stays.jpg");
    auto db = idx->GetDb();
    TagRecord tag;
    tag.ImageId = id;
    tag.TagText = "t";
    ASSERT_TRUE(db->insert_tag(tag));
    ASSERT_TRUE(db->insert_album_link(1, id));
    // The last step refuses: the row and its tags must still be there.
    ASSERT_TRUE(idx->ReopenDatabase());
    RefuseOnOwnConnection(
        *idx->GetDb(),
        "CREATE TEMP TRIGGER refuse BEFORE DELETE ON main.Links BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END;");
    // The refused Links delete rolls back the earlier steps as well: the Images row and its tag
    // remain.
    EXPECT_FALSE(idx->GetDb()->delete_image(id));
    EXPECT_EQ(StoredPath(id), "/p/stays.jpg");
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Tags where ImageId=" + std::to_string(id) + ";"), "1");
    // Row id 0 is refused.
    EXPECT_FALSE(idx->GetDb()->delete_image(0));
}

TEST_F(CFilesDBOps, MissingAlbumOrTemplateIsNotFound) {
    auto db = idx->GetDb();
    AlbumFileRecord album;
    album.Id = 999;
    album.Name = "unchanged";
    EXPECT_FALSE(db->get_album(album));
    // A failed lookup leaves the record's fields as the caller set them.
    EXPECT_EQ(album.Name, "unchanged");
    TemplateRecord tpl;
    tpl.ROWID = 999;
    EXPECT_FALSE(db->get_template(tpl));
    album.Id = 2;
    ASSERT_TRUE(db->get_album(album));
    EXPECT_EQ(album.Name, "Nature");
}

TEST_F(CFilesDBOps, ReopenKeepsTheDataAndStartsAFreshErrorCount) {
    int32_t id = Add("/p/a.jpg");
    auto old = idx->GetDb();
    // The error count is set on the old object only, so the reopened one can be checked to start
    // at zero.
    old->ErrorCount = 5;
    ASSERT_TRUE(idx->ReopenDatabase());
    auto fresh = idx->GetDb();
    // ReopenDatabase replaces the Database object rather than reconnecting the existing one.
    EXPECT_NE(old.get(), fresh.get());
    EXPECT_EQ(fresh->ErrorCount, 0);
    std::string path;
    EXPECT_TRUE(idx->GetImagePath(id, path));
    // An operation holding the old object still finishes on it.
    EXPECT_TRUE(old->get_image_path(id, path, nullptr));
}

TEST_F(CFilesDBOps, WorkInsideATransactionStaysOnItsDatabaseAcrossAReopen) {
    Add("/p/a.jpg");
    auto db = idx->GetDb();
    {
        Database::Transaction tx(*db);
        ASSERT_TRUE(tx.Ok());
        ASSERT_TRUE(idx->ReopenDatabase());
        // A second connection could not write while this transaction holds the file.
        EXPECT_TRUE(idx->AddHistory("/p/a.jpg", "Export To Html", "Html", "", "", "", 0, 16, 0, 0));
        // While the transaction is open, GetDb keeps returning the object that holds it, even
        // after the reopen.
        EXPECT_EQ(idx->GetDb().get(), db.get());
        EXPECT_TRUE(tx.Commit());
    }
    // Once the transaction has ended, the reopened object takes over.
    EXPECT_NE(idx->GetDb().get(), db.get());
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from History;"), "1");
    EXPECT_EQ(db->ErrorCount, 0);
}

// An inner transaction's commit does not survive if the outer one is left without a commit: only
// the version row remains.
TEST_F(CFilesDBOps, TransactionLeftWithoutCommitLeavesNothing) {
    auto db = idx->GetDb();
    {
        Database::Transaction tx(*db);
        ASSERT_TRUE(tx.Ok());
        Add("/p/rolled-back.jpg");
        {
            Database::Transaction inner(*db);
            ASSERT_TRUE(inner.Ok());
            Add("/p/inner.jpg");
            EXPECT_TRUE(inner.Commit());
        }
    }
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images;"), "1");
    // Leaving the scope also clears the thread's current transaction.
    EXPECT_EQ(Database::CurrentTransaction(), nullptr);
}

TEST(DatabaseLayer, QueryWithoutConnectionFailsQuietly) {
    std::string folder = pvtest::MakeScratchDir("noconn");
    // The folder in the path is never created, so no connection can be made.
    Database db(folder + "/missing/none.db");
    Query q(db);
    EXPECT_FALSE(q.connected());
    EXPECT_FALSE(q.execute("select 1;"));
    // Each call on the unconnected query returns an empty default (null, empty text, zero or
    // false) instead of failing loudly.
    EXPECT_EQ(q.get_result("select 1;"), nullptr);
    EXPECT_FALSE(q.next_row());
    EXPECT_EQ(q.get_text(0), "");
    EXPECT_EQ(q.get_int(0), 0);
    std::vector<AlbumFileRecord> albums;
    EXPECT_FALSE(db.get_albums(albums));
}

// ---------------------------------------------------------------- hostile texts

std::string Hostile5000() {
    std::string text;
    // Each repeat adds nine bytes: seven ASCII quote and wildcard characters and one two-byte
    // UTF-8 letter. The loop stops at 5004 bytes, and substr cuts to 5000, which ends five bytes
    // into the last repeat, so no letter is split.
    while (text.size() < 5000)
        text += "abc'\"%_\xC3\xA9";
    return text.substr(0, 5000);
}

TEST_F(CFilesDBOps, HostileTextsAreStoredExactly) {
    // Quotes, an injection attempt, LIKE wildcards, a long text, invalid UTF-8, and a text of 10
    // bytes with a zero byte inside, built with an explicit length so the zero byte is kept.
    const std::string texts[] = {"O'Brien",
                                 "a\"b",
                                 "x'); DROP TABLE Images;--",
                                 "%_",
                                 Hostile5000(),
                                 std::string("bad \xC3\x28 \xFF\xFE utf8"),
                                 std::string("nul\0inside", 10)};
    auto db = idx->GetDb();
    const std::string tablesBefore = One(idx.DbPath(), "select count(*) from sqlite_master;");
    const std::string bystander = "/p/bystander.jpg";
    // A picture that no step touches, so any statement that escapes its row would show up as a
    // changed path here.
    int32_t bystanderId = Add(bystander);
    int n = 0;
    for (const std::string& t : texts) {
        SCOPED_TRACE("text " + std::to_string(n));
        const std::string tag = std::to_string(n++);
        // Paths, by lookup, rename and folder rename.
        const std::string path = "/h" + tag + "/" + t + ".jpg";
        int32_t id = Add(path);
        int32_t found = 0;
        ASSERT_TRUE(idx->GetImageId(path, found));
        EXPECT_EQ(found, id);
        ImageRecord rec;
        rec.FilePath = path;
        ASSERT_TRUE(idx->FindImage(rec));
        EXPECT_EQ(rec.ROWID, id);
        // A file name cannot hold a zero byte: such a new name is refused.
        const bool nameAllowed = t.find('\0') == std::string::npos;
        EXPECT_EQ(idx->RenameImage(path, t + "2"), nameAllowed ? 1 : 0);
        const std::string name = nameAllowed ? t + "2" : t + ".jpg";
        std::string stored;
        ASSERT_TRUE(idx->GetImagePath(id, stored));
        EXPECT_TRUE(stored == "/h" + tag + "/" + name);
        // The text itself becomes a folder component, so the rename must treat it as plain
        // characters.
        ASSERT_TRUE(idx->RenameFolder("/h" + tag, "/g" + tag + "/" + t));
        ASSERT_TRUE(idx->GetImagePath(id, stored));
        EXPECT_TRUE(stored == "/g" + tag + "/" + t + "/" + name);

        // A full record written and rewritten.
        ImageRecord full;
        full.FilePath = "/f" + tag + "/" + t;
        full.SizeW = 4000;
        full.FileDate.wYear = 2021;
        full.FileDate.wMonth = 6;
        full.FileDate.wDay = 30;
        ASSERT_TRUE(db->insert_image(full));
        full.FilePath += "/again";
        ASSERT_TRUE(db->update_image(full));
        ImageRecord fullBack;
        ASSERT_TRUE(db->get_image(full.ROWID, fullBack));
        EXPECT_TRUE(fullBack.FilePath == full.FilePath);
        EXPECT_EQ(fullBack.SizeW, 4000);
        EXPECT_EQ(fullBack.FileDate.wYear, 2021);
        EXPECT_EQ(fullBack.FileDate.wDay, 30);

        // The search passes take the text as a word.
        Database own(idx.DbPath());
        int hits = 0;
        auto count = [](const char*, int32_t, int32_t, void* user) {
            ++*static_cast<int*>(user);
            return 0;
        };
        EXPECT_TRUE(own.search_images(t, 107, nullptr, count, &hits));
        EXPECT_EQ(own.ErrorCount, 0);

        // History texts, cut to their fields.
        ASSERT_TRUE(idx->AddHistory(stored, t, t, t, t, t, 0, 8, 0, 0));
        std::vector<HistoryRecord> history;
        ASSERT_TRUE(idx->GetHistory(stored, history));
        ASSERT_EQ(history.size(), 1u);
        // Each History text is stored cut by CutUtf8, to 127 for Action, Url, Extra and Error and
        // to 31 for Service.
        EXPECT_TRUE(history[0].Action == CutUtf8(t, 127));
        EXPECT_TRUE(history[0].Service == CutUtf8(t, 31));
        EXPECT_TRUE(history[0].Url == CutUtf8(t, 127));
        EXPECT_TRUE(history[0].Extra == CutUtf8(t, 127));
        EXPECT_TRUE(history[0].Error == CutUtf8(t, 127));

        // Tag texts, inserted and replaced.
        TagRecord tagRow;
        tagRow.ImageId = id;
        tagRow.TagText = t;
        ASSERT_TRUE(db->insert_tag(tagRow));
        std::vector<TagRecord> tags;
        ASSERT_TRUE(db->get_tags(id, tags));
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_TRUE(tags[0].TagText == t);
        ASSERT_TRUE(idx->SetTagText(tagRow.ROWID, t + "!"));
        tags.clear();
        ASSERT_TRUE(db->get_tags(id, tags));
        EXPECT_TRUE(tags[0].TagText == t + "!");

        // Album and template names and notes.
        AlbumFileRecord album;
        album.Name = t;
        album.Comment = t;
        ASSERT_TRUE(db->insert_album(album));
        AlbumFileRecord albumBack;
        albumBack.Id = album.Id;
        ASSERT_TRUE(db->get_album(albumBack));
        EXPECT_TRUE(albumBack.Name == t && albumBack.Comment == t);
        album.Name = t + "?";
        ASSERT_TRUE(db->update_album(album, 1));
        ASSERT_TRUE(db->get_album(albumBack));
        EXPECT_TRUE(albumBack.Name == t + "?");
        TemplateRecord tpl;
        tpl.Name = t;
        tpl.Comment = t;
        tpl.FileName = "/data/" + t + ".xml";
        ASSERT_TRUE(db->insert_template(tpl));
        TemplateRecord tplBack;
        tplBack.ROWID = tpl.ROWID;
        ASSERT_TRUE(db->get_template(tplBack));
        EXPECT_TRUE(tplBack.Name == t && tplBack.Comment == t && tplBack.FileName == tpl.FileName);
    }
    std::string stored;
    ASSERT_TRUE(idx->GetImagePath(bystanderId, stored));
    EXPECT_EQ(stored, bystander);
    // The schema object count is unchanged, so no text created or dropped a table, and the
    // integrity check still passes.
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from sqlite_master;"), tablesBefore);
    EXPECT_EQ(One(idx.DbPath(), "PRAGMA integrity_check;"), "ok");
}

} // namespace
