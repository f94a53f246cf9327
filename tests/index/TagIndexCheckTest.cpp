// The start-up work on the word index, one case at a time: its comparison with the rows finds each kind
// of disagreement a program that did not keep the index leaves behind (and only those), and an older
// file gets its index made beside the open.
#include "IndexTestUtil.h"

#include "index/Database.h"
#include "index/TagIndexCheck.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace indextest;

namespace {

// SQLite's own comparison of the index with the rows of its view (it needs pv_fold, so it runs on a
// connection of the program's kind).
bool IndexAgreesWithRows(const std::string& dbPath) {
    sqlite3* db = Database::OpenConnection(dbPath, false, nullptr);
    const bool agrees =
        db && sqlite3_exec(db, "INSERT INTO TagsFts(TagsFts, rank) VALUES('integrity-check', 1);", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return agrees;
}

void AddTags(const std::string& dbPath, const std::vector<std::string>& texts) {
    Database db(dbPath);
    for (const std::string& text : texts) {
        TagRecord rec;
        rec.ImageId = 1;
        rec.TagText = text;
        ASSERT_TRUE(db.insert_tag(rec)) << text;
    }
}

bool RunCheck(const std::string& dbPath, TagIndexCheck::Work work) {
    TagIndexCheck check(dbPath, work, nullptr);
    check.Wait();
    return check.Rebuilt();
}

} // namespace

TEST(TagIndexCheck, ComparisonFindsWhatWasWrittenBehindTheIndex) {
    struct Case {
        const char* what;
        const char* sql; // run on a connection that does not keep the index
        bool disagrees;
    };
    const Case cases[] = {
        {"nothing changed", "select 1;", false},
        {"a row added", "insert into Tags (ImageId, Flags, TagText) values (1, 0, 'added behind');", true},
        {"a row removed",
         "delete from Tags where TagText='stra\xC3\x9F"
         "e';",
         true},
        {"a text changed", "update Tags set TagText='harbour' where TagText='harbor';", true},
        {"a trigram moved within a text", "update Tags set TagText='borhar' where TagText='harbor';", true},
        {"a text changed in case only (the same folded text)",
         "update Tags set TagText='HARBOR' where TagText='harbor';", false},
        {"a text too short for a trigram added",
         "insert into Tags (ImageId, Flags, TagText) values (1, 0, 'ab');", true},
        {"a trigram once more in a text", "update Tags set TagText='aaaaa' where TagText='aaaa';", true},
        {"the index emptied", "INSERT INTO TagsFts(TagsFts) VALUES('delete-all');", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchIndex idx;
        idx.Open();
        idx->WaitTagIndexCheck();
        AddTags(idx.DbPath(), {"harbor",
                               "stra\xC3\x9F"
                               "e",
                               "\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93", "aaaa", "x"});
        bool ok = false;
        Raw(idx.DbPath(), c.sql, &ok);
        ASSERT_TRUE(ok);
        // SQLite's own comparison says the same as the program's.
        ASSERT_EQ(IndexAgreesWithRows(idx.DbPath()), !c.disagrees);
        EXPECT_EQ(RunCheck(idx.DbPath(), TagIndexCheck::Work::Compare), c.disagrees);
        EXPECT_TRUE(IndexAgreesWithRows(idx.DbPath()));
        EXPECT_FALSE(RunCheck(idx.DbPath(), TagIndexCheck::Work::Compare));
    }
}

// A file of a program that had no word index: the index is made on the worker, and the index object,
// which found none at its open, keeps the made one in step.
TEST(TagIndexCheck, OlderFileGetsItsIndexMadeBesideTheOpen) {
    std::string folder;
    {
        ScratchIndex idx;
        folder = idx.folder;
        idx.Open();
        AddTags(idx.DbPath(), {"harbor", "lighthouse"});
    }
    bool ok = false;
    Raw(folder + "Plumavista.db", "DROP TABLE TagsFts;", &ok);
    ASSERT_TRUE(ok);
    Raw(folder + "Plumavista.db", "DROP VIEW TagsFolded;", &ok);
    ASSERT_TRUE(ok);

    CFilesDB index;
    index.SetDataFolder(folder);
    index.Initialize();
    index.WaitTagIndexCheck();
    EXPECT_FALSE(index.TagIndexChecking());
    const std::string dbPath = index.GetDatabasePath();
    EXPECT_EQ(One(dbPath, "select count(*) from sqlite_master where name in ('TagsFts', 'TagsFolded');"),
              "2");
    EXPECT_TRUE(IndexAgreesWithRows(dbPath));
    // Written after the index was made by another connection: the object indexes it too.
    const std::string harborRow = One(dbPath, "select ROWID from Tags where TagText='harbor';");
    ASSERT_TRUE(index.SetTagText(std::stoi(harborRow), "seaside"));
    EXPECT_TRUE(IndexAgreesWithRows(dbPath));
    EXPECT_FALSE(RunCheck(dbPath, TagIndexCheck::Work::Compare));
}

// Every change another program makes to the indexed rows or to an index adds to the count; the same
// statements on a connection of this program's kind, which keeps the indexes itself, add nothing.
TEST(TagIndexCheck, CountsTheChangesOfOtherProgramsOnly) {
    struct Case {
        const char* what;
        const char* sql;
        bool counts;
    };
    const Case cases[] = {
        {"a tag row added", "insert into Tags (ImageId, Flags, TagText) values (1, 0, 'added');", true},
        {"a tag text changed", "update Tags set TagText='harbour' where TagText='harbor';", true},
        {"a tag row removed", "delete from Tags where TagText='harbor';", true},
        {"a picture added", "insert into Images (FilePath, FileName, Flags) values ('/p/n.jpg', 'n.jpg', 0);",
         true},
        {"a picture renamed", "update Images set FileName='m.jpg' where FileName='a.jpg';", true},
        {"a picture removed", "delete from Images where FileName='a.jpg';", true},
        {"the tag index emptied", "INSERT INTO TagsFts(TagsFts) VALUES('delete-all');", true},
        {"the name index emptied", "INSERT INTO ImagesFts(ImagesFts) VALUES('delete-all');", true},
        {"an album added", "insert into Albums (Parent, Level, Flags, Name) values (0, 0, 0, 'x');", false},
        {"nothing changed", "update Tags set TagText='x' where 0;", false},
    };
    for (const Case& c : cases) {
        for (const bool foreign : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (foreign ? ", by another program" : ", by this one"));
            ScratchIndex idx;
            idx.Open();
            idx->WaitTagIndexCheck();
            ASSERT_TRUE(idx->GetDb()->insert_image_path("/p/a.jpg", 0, 0, nullptr));
            AddTags(idx.DbPath(), {"harbor"});
            ASSERT_EQ(One(idx.DbPath(), "select ForeignChanges from WordIndexState;"), "0");
            if (foreign) {
                bool ok = false;
                Raw(idx.DbPath(), c.sql, &ok);
                ASSERT_TRUE(ok);
            } else {
                sqlite3* own = Database::OpenConnection(idx.DbPath(), false, nullptr);
                ASSERT_EQ(sqlite3_exec(own, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close_v2(own);
            }
            EXPECT_EQ(One(idx.DbPath(), "select ForeignChanges > 0 from WordIndexState;"),
                      foreign && c.counts ? "1" : "0");
        }
    }
}

// The comparison takes off the count it saw, so a change that lands while it reads stays counted for
// the next one.
TEST(TagIndexCheck, ChangeDuringTheComparisonStaysCounted) {
    ScratchIndex idx;
    idx.Open();
    idx->WaitTagIndexCheck();
    AddTags(idx.DbPath(), {"harbor", "lighthouse"});
    bool ok = false;
    Raw(idx.DbPath(), "update Tags set TagText=TagText where TagText='harbor';", &ok); // the index agrees
    ASSERT_TRUE(ok);
    TagIndexCheck check(idx.DbPath(), TagIndexCheck::Work::Compare, nullptr, [&] {
        Raw(idx.DbPath(), "insert into Tags (ImageId, Flags, TagText) values (1, 0, 'during');", &ok);
    });
    check.Wait();
    ASSERT_TRUE(ok);
    EXPECT_FALSE(check.Rebuilt());
    EXPECT_EQ(One(idx.DbPath(), "select ForeignChanges from WordIndexState;"), "1");
    EXPECT_FALSE(IndexAgreesWithRows(idx.DbPath())); // the new row is not in it
    EXPECT_TRUE(RunCheck(idx.DbPath(), TagIndexCheck::Work::Compare));
    EXPECT_EQ(One(idx.DbPath(), "select ForeignChanges from WordIndexState;"), "0");
    EXPECT_TRUE(IndexAgreesWithRows(idx.DbPath()));
}

// A file of a program that kept only the tag index, or none, and no count: the next open makes what
// is missing and compares the rest, as the count is not known; after that nothing is counted.
TEST(TagIndexCheck, OlderFileGetsTheNameIndexAndTheCount) {
    std::string folder;
    {
        ScratchIndex idx;
        folder = idx.folder;
        idx.Open();
        ASSERT_TRUE(idx->GetDb()->insert_image_path("/p/Lighthouse.jpg", 0, 0, nullptr));
    }
    const std::string dbPath = folder + "Plumavista.db";
    bool ok = false;
    std::vector<std::string> older;
    for (const auto& trigger : Raw(dbPath, "select name from sqlite_master where type='trigger';"))
        older.push_back("DROP TRIGGER " + trigger[0] + ";");
    ASSERT_EQ(older.size(), 12u);
    for (const char* sql :
         {"DROP TABLE ImagesFts;", "DROP VIEW ImagesFolded;", "DROP TABLE WordIndexState;",
          "insert into Images (FilePath, FileName, Flags) values ('/p/Harbor.jpg', 'Harbor.jpg', 0);"})
        older.push_back(sql);
    for (const std::string& sql : older) {
        Raw(dbPath, sql, &ok);
        ASSERT_TRUE(ok) << sql;
    }
    CFilesDB index;
    index.SetDataFolder(folder);
    index.Initialize();
    index.WaitTagIndexCheck();
    EXPECT_EQ(One(dbPath, "select count(*) from sqlite_master where name in ('ImagesFts', 'ImagesFolded', "
                          "'WordIndexState', 'TagsForeignInsert', 'ImagesForeignDelete');"),
              "5");
    EXPECT_EQ(One(dbPath, "select ForeignChanges from WordIndexState;"), "0");
    sqlite3* own = Database::OpenConnection(dbPath, false, nullptr);
    EXPECT_EQ(sqlite3_exec(own, "INSERT INTO ImagesFts(ImagesFts, rank) VALUES('integrity-check', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(own);
    Raw(dbPath, "delete from Images where FileName='Harbor.jpg';", &ok);
    EXPECT_EQ(One(dbPath, "select ForeignChanges from WordIndexState;"), "1");
}
