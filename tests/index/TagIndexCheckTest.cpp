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
    const bool agrees = db && sqlite3_exec(db, "INSERT INTO TagsFts(TagsFts, rank) VALUES('integrity-check', 1);",
                                           nullptr, nullptr, nullptr) == SQLITE_OK;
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
        {"a row removed", "delete from Tags where TagText='stra\xC3\x9F" "e';", true},
        {"a text changed", "update Tags set TagText='harbour' where TagText='harbor';", true},
        {"a trigram moved within a text", "update Tags set TagText='borhar' where TagText='harbor';", true},
        {"a text changed in case only (the same folded text)",
         "update Tags set TagText='HARBOR' where TagText='harbor';", false},
        {"a text too short for a trigram added", "insert into Tags (ImageId, Flags, TagText) values (1, 0, 'ab');",
         true},
        {"a trigram once more in a text", "update Tags set TagText='aaaaa' where TagText='aaaa';", true},
        {"the index emptied", "INSERT INTO TagsFts(TagsFts) VALUES('delete-all');", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchIndex idx;
        idx.Open();
        idx->WaitTagIndexCheck();
        AddTags(idx.DbPath(), {"harbor", "stra\xC3\x9F" "e", "\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93", "aaaa", "x"});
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
    EXPECT_EQ(One(dbPath, "select count(*) from sqlite_master where name in ('TagsFts', 'TagsFolded');"), "2");
    EXPECT_TRUE(IndexAgreesWithRows(dbPath));
    // Written after the index was made by another connection: the object indexes it too.
    const std::string harborRow = One(dbPath, "select ROWID from Tags where TagText='harbor';");
    ASSERT_TRUE(index.SetTagText(std::stoi(harborRow), "seaside"));
    EXPECT_TRUE(IndexAgreesWithRows(dbPath));
    EXPECT_FALSE(RunCheck(dbPath, TagIndexCheck::Work::Compare));
}
