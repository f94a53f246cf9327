#include "IndexTestUtil.h"

#include "index/CFilesDB.h"
#include "index/CSearchThread.h"
#include "index/TagIndex.h"
#include "platform/CaseFold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace indextest;

namespace {

TEST(CSearchThread, ModeFromOptionBits) {
    const std::pair<int32_t, int> cases[] = {
        {0x20, 99}, {0x28, 100}, {0x24, 100}, {0, 0},      {1, 0},      {2, 1},      {3, 2},      {0x10, 3},
        {0x11, 4},  {0x12, 5},   {0x13, 7},   {0x33, 107}, {0x21, 100}, {0x22, 101}, {0x30, 103}, {0x0C, 0},
    };
    for (auto [flags, mode] : cases)
        EXPECT_EQ(CSearchThread::ModeFromFlags(flags), mode) << std::hex << flags;
}

TEST(MatchTagText, CaseInsensitiveSubstringOfTheWordBetweenPercents) {
    struct MatchCase {
        const char* pattern;
        const char* text;
        bool expected;
    };
    const MatchCase cases[] = {
        {nullptr, "x", false},
        {"%x%", nullptr, false},
        {"%x%", "", false},
        {"", "anything", true},
        {"%beach%", "the BEACH house", true},
        {"%beach%", "the bech house", false},
        {"%50%off%", "only 50 left", false}, // a '%' inside the word is a character
        {"%50%off%", "now 50%OFF", true},
        {"%a_b%", "axb", false}, // '_' is an ordinary character
        {"%a_b%", "xa_bx", true},
        {"plain", "text", true}, // no '%': the empty word is in every text
        {"%\xC3\xA9t\xC3\xA9%", "\xC3\x89T\xC3\x89", true},
        {"%\xD0\xBF\xD1\x80\xD0\xB8%", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", true},
        {"%o'brien%", "Mr O'Brien", true},
        {"%x%", "bad \xFF\xFE X", true},
        {"%\xC3\xB6%", "\xC3\x96LAND", true}, // ö finds Ö
        {"%\xC3\x96%", "\xC3\xB6land", true}, // and Ö finds ö
        {"%strasse%",
         "Stra\xC3\x9F"
         "e",
         true},                                                           // sharp s
        {"%\xCF\x83\xCE\xBF\xCF\x82%", "\xCE\xA3\xCE\x9F\xCE\xA3", true}, // final sigma
        {"%\xC7\x86%", "\xC7\x84", true},                                 // dz digraph
        {"%\xE6\xB5\xB7%", "\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93", true}, // CJK as is
        {"%\xE6\xB5\xB7%", "\xE5\x8C\x97\xE9\x81\x93", false},
        {"%o%", "\xC3\x96", false}, // no folding to unaccented letters
        {"%\xFF%", "ab\xFF", true}, // stray bytes compare as bytes
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(MatchTagText(c.pattern, c.text), c.expected)
            << (c.pattern ? c.pattern : "(null)") << " / " << (c.text ? c.text : "(null)");
}

// Collects what the search reports, on the search's own thread.
struct Hits {
    std::mutex lock;
    std::condition_variable doneSignal;
    std::vector<std::string> paths;
    int done = 0;
    bool runningAtEnd = true;
    CFilesDB* index = nullptr;
    bool stopOnFirstHit = false;

    bool throwOnFirstHit = false;
    std::vector<std::string>* events = nullptr; // shared by searches that follow each other
    std::string name;

    static int Callback(const char* path, int32_t id, int32_t done, void* user) {
        auto* self = static_cast<Hits*>(user);
        if (self->events) {
            std::lock_guard<std::mutex> guard(EventsLock());
            self->events->push_back(self->name + (done ? " done" : " hit"));
        }
        std::lock_guard<std::mutex> guard(self->lock);
        if (done) {
            ++self->done;
            self->runningAtEnd = self->index->IsSearchRunning();
            self->doneSignal.notify_all();
        } else {
            self->paths.push_back(path);
            if (self->throwOnFirstHit && self->paths.size() == 1)
                throw std::runtime_error("the result list is gone");
            if (self->stopOnFirstHit)
                self->index->StopSearch(); // from the worker: only asks
        }
        return 0;
    }
    static std::mutex& EventsLock() {
        static std::mutex events;
        return events;
    }
    void WaitDone() {
        // A search that never makes its final call fails here instead of hanging the run.
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(doneSignal.wait_for(guard, std::chrono::minutes(2), [&] { return done > 0; }));
    }
};

class CSearchThreadSearch : public ::testing::Test {
protected:
    void SetUp() override {
        idx.Open();
        ASSERT_TRUE(idx->IsOpen());
        auto db = idx->GetDb();
        beach = AddPicture("/p/Beach.jpg", 0);
        city = AddPicture("/p/city.jpg", 0);
        comment = AddPicture("/p/x.jpg", 0);
        AddPicture("/p/beach-excluded.jpg", kImageExcluded);
        shared = AddPicture("/p/z.jpg", 0);
        AddPicture("/p/myxpic.jpg", 0);
        AddTag(beach, 0, "sunset");
        AddTag(city, 0, "The BEACH house");
        AddTag(city, 1, "beach caption"); // a second matching row of the same picture
        AddTag(comment, 256, "beach comment");
        ASSERT_TRUE(idx->AddHistory("/p/z.jpg", "Grabbed from internet", "Internet", "",
                                    "http://beach.example", "", 0, 8, 0, 0));
    }
    int32_t AddPicture(const std::string& path, int32_t flags) {
        int32_t id = 0;
        EXPECT_TRUE(idx->GetDb()->insert_image_path(path, flags, 0, &id));
        return id;
    }
    void AddTag(int32_t image, int32_t flags, const std::string& text) {
        TagRecord rec;
        rec.ImageId = image;
        rec.Flags = flags;
        rec.TagText = text;
        ASSERT_TRUE(idx->GetDb()->insert_tag(rec));
    }
    std::vector<std::string> Search(const std::string& text, int32_t flags, bool stopOnFirstHit = false,
                                    bool throwOnFirstHit = false) {
        Hits hits;
        hits.index = &*idx;
        hits.stopOnFirstHit = stopOnFirstHit;
        hits.throwOnFirstHit = throwOnFirstHit;
        idx->StartSearch(text, &Hits::Callback, &hits, flags);
        hits.WaitDone();
        idx->StopSearch();
        EXPECT_EQ(hits.done, 1);
        EXPECT_FALSE(hits.runningAtEnd);
        EXPECT_FALSE(idx->IsSearchRunning());
        return hits.paths;
    }
    ScratchIndex idx;
    int32_t beach = 0, city = 0, comment = 0, shared = 0;
};

TEST_F(CSearchThreadSearch, PassesFollowTheOptionBits) {
    using V = std::vector<std::string>;
    struct SearchCase {
        const char* text;
        int32_t flags;
        V expected;
    };
    const SearchCase cases[] = {
        {"beach", 0x1, {"/p/Beach.jpg"}},
        {"Beach", 0x2, {"/p/city.jpg"}},
        {"beach", 0x3, {"/p/Beach.jpg", "/p/city.jpg"}},
        {"beach", 0x10, {"/p/x.jpg"}},
        {"beach", 0x13, {"/p/Beach.jpg", "/p/city.jpg", "/p/x.jpg"}},
        {"beach", 0x12, {"/p/city.jpg", "/p/x.jpg"}},
        {"beach", 0x20, {"/p/z.jpg"}},
        {"beach", 0x28, {"/p/Beach.jpg", "/p/z.jpg"}},
        {"", 0x0, {"/p/Beach.jpg", "/p/city.jpg", "/p/x.jpg", "/p/z.jpg", "/p/myxpic.jpg"}},
        {"", 0x3, {"/p/Beach.jpg", "/p/city.jpg", "/p/x.jpg", "/p/z.jpg", "/p/myxpic.jpg"}},
        {"y_p", 0x1, {}}, // '_' is not a wildcard
        {"%", 0x1, {}},
        {"x'); DROP TABLE Images;--", 0x33, {}},
        {"sunset", 0x2, {"/p/Beach.jpg"}},
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(Search(c.text, c.flags), c.expected) << c.text << " / " << std::hex << c.flags;
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images;"), "7");
}

TEST_F(CSearchThreadSearch, WordsFoldInEveryPassAndQuotesSearchTagsAsBackquotes) {
    const int32_t island = AddPicture("/p/\xC3\x96land.jpg", 0);
    const int32_t quoted = AddPicture("/p/o'brien.jpg", 0);
    const int32_t percent = AddPicture("/p/q.jpg", 0);
    AddTag(island, 0, "M\xC3\x9CNCHEN");
    AddTag(quoted, 0, "O`Brien's dog");
    AddTag(percent, 0, "O&apos;Brien at 50 percent");
    AddTag(AddPicture("/p/hidden.jpg", kImageExcluded), 0, "beach, but excluded");
    AddTag(99999, 0, "beach of a picture that is gone");
    using V = std::vector<std::string>;
    struct SearchCase {
        const char* text;
        int32_t flags;
        V expected;
    };
    const SearchCase cases[] = {
        {"\xC3\xB6", 0x1, {"/p/\xC3\x96land.jpg"}},
        {"\xC3\x96LAND", 0x1, {"/p/\xC3\x96land.jpg"}},
        {"m\xC3\xBCnchen", 0x2, {"/p/\xC3\x96land.jpg"}},
        {"BEACH", 0x2, {"/p/city.jpg"}},
        {"o'brien", 0x1, {"/p/o'brien.jpg"}}, // paths keep their quotes
        {"o'brien", 0x2, {"/p/o'brien.jpg"}}, // tag texts hold backquotes
        {"o\"brien", 0x2, {"/p/o'brien.jpg"}},
        {"O`BRIEN", 0x2, {"/p/o'brien.jpg"}},
        {"50 percent", 0x2, {"/p/q.jpg"}},
        {"50%off", 0x2, {}}, // a '%' is a character, as in file names
        {"50%off", 0x1, {}}, // file names take it literally
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(Search(c.text, c.flags), c.expected) << c.text << " / " << std::hex << c.flags;
}

TEST_F(CSearchThreadSearch, QuotesMeetEachTextInTheFormItIsStored) {
    // Tags are stored with backquotes; captions, comments, file names and history as they are.
    const int32_t captioned = AddPicture("/p/captioned.jpg", 0);
    const int32_t commented = AddPicture("/p/commented.jpg", 0);
    const int32_t tagged = AddPicture("/p/tagged.jpg", 0);
    const int32_t backquoted = AddPicture("/p/backquoted.jpg", 0);
    AddPicture("/p/it's.jpg", 0);
    AddTag(captioned, kTagRowCaption, "Tom's new house");
    AddTag(commented, kTagRowComment, "it's there");
    AddTag(tagged, kTagRowTag, "Tom`s car");
    AddTag(backquoted, kTagRowCaption, "Tom`s boat");
    ASSERT_TRUE(idx->AddHistory("/p/tagged.jpg", "Shared", "Mail", "", "it's shared", "", 0, 0, 0, 0));
    using V = std::vector<std::string>;
    struct SearchCase {
        const char* text;
        int32_t flags;
        V expected;
    };
    const SearchCase cases[] = {
        {"it's", 0x10, {"/p/commented.jpg"}},
        {"IT'S THERE", 0x12, {"/p/commented.jpg"}},
        {"it's", 0x2, {}},
        {"tom's", 0x2, {"/p/captioned.jpg", "/p/tagged.jpg"}},
        {"tom's", 0x12, {"/p/captioned.jpg", "/p/tagged.jpg"}},
        {"tom's", 0x10, {}},
        {"tom`s", 0x2, {"/p/tagged.jpg", "/p/backquoted.jpg"}},
        {"tom\"s", 0x2, {"/p/tagged.jpg"}},
        {"it's", 0x1, {"/p/it's.jpg"}},
        {"it`s", 0x1, {}},
        {"it's", 0x20, {"/p/tagged.jpg"}},
        {"it's", 0x33, {"/p/it's.jpg", "/p/commented.jpg", "/p/tagged.jpg"}},
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(Search(c.text, c.flags), c.expected) << c.text << " / " << std::hex << c.flags;
}

TEST(TagIndexQuery, TrigramsOfWordsLongEnoughForTheIndex) {
    struct Case {
        std::string word, other, query;
    };
    const Case cases[] = {
        {"beach", "beach", "\"bea\" AND \"eac\" AND \"ach\""},
        {"abc", "abc", "\"abc\""},
        {"ab", "ab", ""}, // too short: the rows are scanned
        {"", "", ""},
        {"aaaa", "aaaa", "\"aaa\""},    // a trigram once
        {"a\"b", "a\"b", "\"a\"\"b\""}, // quotes doubled inside the term
        {"it's", "it`s", "(\"it'\" AND \"t's\") OR (\"it`\" AND \"t`s\")"},
        {"\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93", "\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93",
         "\"\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93\""},                 // three characters, nine bytes
        {"\xE5\x8C\x97\xE6\xB5\xB7", "\xE5\x8C\x97\xE6\xB5\xB7", ""}, // two characters
        {"ab\xFF", "ab\xFF", ""},                                     // not UTF-8: scanned
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagIndexQuery(c.word, c.other), c.query) << c.word;
}

TEST_F(CSearchThreadSearch, WordIndexGivesTheHitsOfAFullScan) {
    const int32_t a = AddPicture("/p/a.jpg", 0), b = AddPicture("/p/b.jpg", 0), c = AddPicture("/p/c.jpg", 0);
    const int32_t d = AddPicture("/p/d.jpg", 0), e = AddPicture("/p/e.jpg", 0);
    AddTag(a, kTagRowTag,
           "Stra\xC3\x9F"
           "e in the beachfront");
    AddTag(a, kTagRowCaption, "Tom's new house");
    AddTag(b, kTagRowTag, "O`Brien's dog at 50% off");
    AddTag(b, kTagRowComment, "it's there, a_b");
    AddTag(c, kTagRowTag, "\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93");
    AddTag(c, kTagRowTag, "\xCE\xA3\xCE\x9F\xCE\xA3 bad \xFF\xFE X");
    AddTag(d, kTagRowTag, "STRASSE");
    AddTag(e, kTagRowCaption, "beach");
    const char* const words[] = {
        "beach",
        "BEACHFRONT",
        "bea",
        "be",
        "b",
        "front",
        "strasse",
        "stra\xC3\x9F"
        "e",
        "ss",
        "\xC3\x9F",
        "o'brien",
        "O`BRIEN",
        "o\"brien",
        "tom's",
        "it's",
        "it`s",
        "50%off",
        "50% off",
        "%",
        "_",
        "a_b",
        "\xE5\x8C\x97\xE6\xB5\xB7",
        "\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93",
        "\xE6\xB5\xB7",
        "\xCF\x83\xCE\xBF\xCF\x82",
        "bad \xFF",
        "\xFF\xFE",
        "zzz",
        "",
        "house",
        "new house",
        "there,",
    };
    const int32_t flagSets[] = {0x2, 0x10, 0x12, 0x13};
    auto searchAll = [&] {
        std::vector<std::vector<std::string>> all;
        for (const char* word : words)
            for (int32_t flags : flagSets)
                all.push_back(Search(word, flags));
        return all;
    };
    const auto withIndex = searchAll();
    // A few hits the table must hold, so it cannot pass by finding nothing at all.
    EXPECT_EQ(Search("strasse", 0x2), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"}));
    EXPECT_EQ(Search("\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93", 0x2), std::vector<std::string>{"/p/c.jpg"});
    EXPECT_EQ(Search("it's", 0x12), std::vector<std::string>{"/p/b.jpg"});

    // An index emptied by another program is noticed at once: the searches scan, and the first of
    // them has a worker compare the index with its rows and rebuild it.
    bool ok = false;
    Raw(idx.DbPath(), "INSERT INTO TagsFts(TagsFts) VALUES('delete-all');", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Search("strasse", 0x2), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"}));
    idx->WaitTagIndexCheck();
    EXPECT_EQ(One(idx.DbPath(), "select ForeignChanges from WordIndexState;"), "0");
    EXPECT_EQ(searchAll(), withIndex);
    // Emptied where nothing counts it (a connection of this program's kind), it shows that searches
    // consult it...
    sqlite3* own = Database::OpenConnection(idx.DbPath(), false, nullptr);
    ASSERT_EQ(
        sqlite3_exec(own, "INSERT INTO TagsFts(TagsFts) VALUES('delete-all');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close_v2(own);
    EXPECT_EQ(Search("strasse", 0x2), std::vector<std::string>{});
    EXPECT_EQ(Search("ss", 0x2), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"})); // scanned
    // ...and that a start with nothing counted trusts the index without comparing it.
    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    idx.Open();
    EXPECT_FALSE(idx->TagIndexChecking());
    EXPECT_EQ(Search("strasse", 0x2), std::vector<std::string>{});
    // A row changed by another program makes the next start compare on a worker and rebuild the
    // index: meanwhile the searches scan and find all the same.
    Raw(idx.DbPath(), "update Images set Flags=Flags where FilePath='/p/a.jpg';", &ok);
    ASSERT_TRUE(ok);
    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    idx.Open();
    EXPECT_EQ(Search("strasse", 0x2), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"}));
    idx->WaitTagIndexCheck();
    // The index is asked again now, so these hits come from the rebuilt one.
    EXPECT_FALSE(idx->TagIndexChecking());
    EXPECT_EQ(searchAll(), withIndex);

    // Without the index (a file of an older program) every word is scanned, with the same hits.
    Raw(idx.DbPath(), "DROP TABLE TagsFts;", &ok);
    ASSERT_TRUE(ok);
    Raw(idx.DbPath(), "DROP VIEW TagsFolded;", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(searchAll(), withIndex);
    // Opened again, the file gets its index back, filled from the rows on a worker; the searches
    // scan until it is there.
    idx.index = std::make_unique<CFilesDB>();
    idx->SetDataFolder(idx.folder);
    idx.Open();
    EXPECT_EQ(Search("strasse", 0x2), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"}));
    idx->WaitTagIndexCheck();
    EXPECT_FALSE(idx->TagIndexChecking());
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from sqlite_master where name='TagsFts';"), "1");
    EXPECT_EQ(searchAll(), withIndex);
    // Writes through the index keep it in step: a changed, a removed and a new text.
    EXPECT_EQ(idx->SetComment("/p/e.jpg", e, "strasse again"), 1);
    EXPECT_EQ(Search("strasse", 0x12), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg", "/p/e.jpg"}));
    EXPECT_EQ(idx->SetComment("/p/e.jpg", e, "gone"), 1);
    EXPECT_EQ(Search("strasse", 0x12), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"}));
    idx->ClearImageTags("/p/d.jpg");
    EXPECT_EQ(Search("strasse", 0x12), std::vector<std::string>{"/p/a.jpg"});
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Tags where ImageId=" + std::to_string(d) + ";"), "0");
    idx->RemoveImage("/p/a.jpg");
    EXPECT_EQ(Search("strasse", 0x12), std::vector<std::string>{});
    Raw(idx.DbPath(), "INSERT INTO TagsFts(TagsFts, rank) VALUES('integrity-check', 0);", &ok);
    EXPECT_TRUE(ok);
}

// The file-name pass as a full scan of the rows finds it, on a search object that ignores the indexes.
std::vector<std::string> ScannedNames(const std::string& dbPath, const std::string& word) {
    Database own(dbPath);
    own.ignore_word_indexes();
    std::vector<std::string> paths;
    own.search_images(
        word, 0, nullptr,
        [](const char* path, int32_t, int32_t, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(path);
            return 0;
        },
        &paths);
    return paths;
}

bool NameIndexAgreesWithRows(const std::string& dbPath) {
    sqlite3* db = Database::OpenConnection(dbPath, false, nullptr);
    const bool agrees =
        db && sqlite3_exec(db, "INSERT INTO ImagesFts(ImagesFts, rank) VALUES('integrity-check', 1);",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return agrees;
}

TEST_F(CSearchThreadSearch, FileNameIndexStaysInStepAndGivesTheHitsOfAFullScan) {
    for (const char* path :
         {"/p/Stra\xC3\x9F"
          "e am Meer.jpg",
          "/p/O'Brien at 50% off.jpg", "/p/\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93.jpg",
          "/p/bad \xFF\xFE name.jpg", "/p/LIGHTHOUSE-01.JPG", "/q/lighthouse-02.jpg", "/p/a_b.jpg"})
        AddPicture(path, 0);
    const char* const words[] = {"lighthouse",
                                 "LIGHT",
                                 "lig",
                                 "li",
                                 "house-0",
                                 "strasse",
                                 "stra\xC3\x9F"
                                 "e",
                                 "\xC3\x9F"
                                 "e am",
                                 "o'brien",
                                 "o`brien",
                                 "50% off",
                                 "50%",
                                 "_",
                                 "a_b",
                                 "\xE5\x8C\x97\xE6\xB5\xB7\xE9\x81\x93",
                                 "\xE6\xB5\xB7\xE9\x81\x93.",
                                 "bad",
                                 "name.jpg",
                                 "\xFF\xFE",
                                 "zebra",
                                 ".jpg",
                                 "beach"};
    auto expectLikeAScan = [&] {
        for (const char* word : words)
            EXPECT_EQ(Search(word, 0x1), ScannedNames(idx.DbPath(), platform::FoldCase(word))) << word;
    };
    expectLikeAScan();
    EXPECT_EQ(Search("lighthouse", 0x1),
              (std::vector<std::string>{"/p/LIGHTHOUSE-01.JPG", "/q/lighthouse-02.jpg"}));
    EXPECT_TRUE(NameIndexAgreesWithRows(idx.DbPath()));

    // Renamed, moved, refreshed under another name and removed: the index follows the rows.
    EXPECT_EQ(idx->RenameImage("/p/LIGHTHOUSE-01.JPG", "harbour-01.jpg"), 1);
    EXPECT_TRUE(idx->RenameFolder("/q", "/r"));
    ImageRecord rec;
    rec.FilePath = "/p/a_b.jpg";
    ASSERT_TRUE(idx->FindImage(rec));
    rec.FilePath = "/p/lighthouse keeper.jpg";
    ASSERT_TRUE(idx->GetDb()->update_image(rec));
    idx->RemoveImage("/p/Beach.jpg");
    EXPECT_TRUE(NameIndexAgreesWithRows(idx.DbPath()));
    EXPECT_EQ(Search("lighthouse", 0x1),
              (std::vector<std::string>{"/r/lighthouse-02.jpg", "/p/lighthouse keeper.jpg"}));
    EXPECT_EQ(Search("harbour", 0x1), std::vector<std::string>{"/p/harbour-01.jpg"});
    EXPECT_EQ(Search("beach", 0x1), std::vector<std::string>{});
    expectLikeAScan();
    EXPECT_EQ(One(idx.DbPath(), "select ForeignChanges from WordIndexState;"), "0");

    // Emptied where nothing counts it, the index shows that the pass consults it for words of three
    // characters or more.
    sqlite3* own = Database::OpenConnection(idx.DbPath(), false, nullptr);
    ASSERT_EQ(sqlite3_exec(own, "INSERT INTO ImagesFts(ImagesFts) VALUES('delete-all');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close_v2(own);
    EXPECT_EQ(Search("lighthouse", 0x1), std::vector<std::string>{});
    EXPECT_EQ(Search("li", 0x1),
              (std::vector<std::string>{"/r/lighthouse-02.jpg", "/p/lighthouse keeper.jpg"}));
}

TEST_F(CSearchThreadSearch, StopDuringTheFileNamePassEndsBeforeTheNextRow) {
    EXPECT_EQ(Search("", 0x0, true), std::vector<std::string>{"/p/Beach.jpg"});
    // The next search runs in full again.
    EXPECT_EQ(Search("beach", 0x1).size(), 1u);
}

// A matcher that asks the running search to stop on its first call and counts its calls.
std::atomic<CFilesDB*> g_stoppingIndex{nullptr};
std::atomic<int> g_matcherCalls{0};

bool StopOnFirstCall(const char*, const char*) {
    if (g_matcherCalls.fetch_add(1) == 0)
        g_stoppingIndex.load()->StopSearch(); // from the worker: only asks
    return false;
}

TEST_F(CSearchThreadSearch, StopEndsOneLongStatementBeforeItReachesItsNextRow) {
    constexpr int kRows = 20000;
    bool ok = false;
    Raw(idx.DbPath(),
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(kRows) +
            ") insert into Tags (ImageId, Flags, TagText) select 1 + i % 5, 0, 'no match ' || i from n;",
        &ok);
    ASSERT_TRUE(ok);
    g_stoppingIndex = &*idx;
    g_matcherCalls = 0;
    g_pfnTagTextMatch = StopOnFirstCall;
    // Nothing matches, so the whole scan is a single step of the statement.
    EXPECT_EQ(Search("zzz", 0x2), std::vector<std::string>{});
    g_pfnTagTextMatch = MatchTagText;
    EXPECT_GT(g_matcherCalls.load(), 0);
    EXPECT_LT(g_matcherCalls.load(), kRows / 10);
    EXPECT_EQ(Search("beach", 0x2).size(), 1u); // the next search is not stopped
}

TEST_F(CSearchThreadSearch, FinalCallComesOnceAfterAFailureOrAThrowingCallback) {
    EXPECT_EQ(Search("beach", 0x1, false, true), std::vector<std::string>{"/p/Beach.jpg"});
    EXPECT_EQ(Search("beach", 0x13, false, true), std::vector<std::string>{"/p/Beach.jpg"});
    bool ok = false;
    Raw(idx.DbPath(), "drop table Tags;", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Search("beach", 0x2), std::vector<std::string>{});
    // The failed tag pass makes the search run once more, so the file-name hit comes again.
    EXPECT_EQ(Search("beach", 0x3), (std::vector<std::string>{"/p/Beach.jpg", "/p/Beach.jpg"}));
}

TEST_F(CSearchThreadSearch, StartingASearchEndsTheEarlierOneFirst) {
    for (int i = 0; i < 300; ++i)
        AddPicture("/p/many" + std::to_string(i) + ".jpg", 0);
    std::vector<std::string> events;
    Hits first, second;
    first.index = second.index = &*idx;
    first.events = second.events = &events;
    first.name = "first";
    second.name = "second";
    idx->StartSearch("", &Hits::Callback, &first, 0x0);
    {
        std::unique_lock<std::mutex> guard(Hits::EventsLock());
        while (events.empty()) {
            guard.unlock();
            std::this_thread::yield();
            guard.lock();
        }
    }
    idx->StartSearch("beach", &Hits::Callback, &second, 0x1);
    second.WaitDone();
    idx->StopSearch();
    EXPECT_EQ(first.done, 1);
    EXPECT_EQ(second.done, 1);
    const auto firstDone = std::find(events.begin(), events.end(), "first done");
    ASSERT_NE(firstDone, events.end());
    EXPECT_EQ(std::count(firstDone, events.end(), "first hit"), 0);
    EXPECT_EQ(std::count(events.begin(), firstDone, "second hit"), 0);
    EXPECT_EQ(events.back(), "second done");
}

} // namespace
