// The search bar's default search (file names, tags and comments) over indexes of 10,000 and 100,000
// pictures with ten tag rows each, for a word found nowhere and for a word in 1 % of the file names
// and 1 % of the pictures' texts. Baseline: the same rows in a file of their own with two FTS5
// trigram tables (the file names; the tag texts), asked for the same word through the same SQLite
// library, each search on a fresh connection as ours opens one. Both sides collect the pictures'
// paths; their hit lists must be equal. Ours and the baseline alternate, and each figure is the
// median of its runs.
//
// Also: the start with changes of another program behind the word indexes (the comparison and
// rebuild on a worker), the start with none (how soon a search runs at full speed), the start after
// a crash (every page of the file read), and the time from a stop to the search's final call.

#include "BenchRatio.h"

#include "index/CFilesDB.h"
#include "index/CleanClose.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTagsPerPicture = 10;
constexpr int kRuns = 15;
constexpr int32_t kDefaultSearch = 0x13; // file names, tags, comments
constexpr const char* kNoMatchWord = "zebrafish";
constexpr const char* kOnePercentWord = "lighthouse";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql.substr(0, 60).c_str(), error ? error : "?");
    sqlite3_free(error);
    return ok;
}

// Fills the index's tables in one transaction straight through SQLite, as another program would:
// the word indexes do not see these rows until a comparison rebuilds them. The word is in the file
// names of pictures 3, 103, 203, ... and in one text of pictures 53, 153, ... and of every tenth
// picture that also has it in its name, so both passes find it and some pictures twice.
bool FillIndex(const std::string& dbPath, int pictures) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_stmt* image = nullptr;
    sqlite3_stmt* tag = nullptr;
    bool ok = Exec(db, "BEGIN;") &&
              sqlite3_prepare_v2(db,
                                 "insert into Images (FilePath, FileName, Flags, Position, SizeW, SizeH, "
                                 "FileSize, Reserved) values (?, ?, 0, 0, 640, 480, 100000, 0);",
                                 -1, &image, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "insert into Tags (ImageId, Flags, TagText) values (?, ?, ?);", -1, &tag,
                                 nullptr) == SQLITE_OK;
    static const char* const kWords[] = {
        "sunset over the bay", "Grandma's birthday", "Hiking trail, day two",    "Old town market",
        "Beach volleyball",    "Snow on the pass",   "Caf\xC3\xA9 by the river", "Harbour at night"};
    int row = 0;
    for (int id = 1; ok && id <= pictures; ++id) {
        const bool inName = id % 100 == 3;
        const bool inText = id % 100 == 53 || (inName && id % 1000 == 3);
        const std::string name = (inName ? "Lighthouse-" : "img") + std::to_string(id) + ".jpg";
        const std::string path = "/photos/roll" + std::to_string(id / 500) + "/" + name;
        sqlite3_bind_text(image, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(image, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(image) == SQLITE_DONE && sqlite3_reset(image) == SQLITE_OK;
        const sqlite3_int64 imageId = sqlite3_last_insert_rowid(db);
        for (int t = 0; ok && t < kTagsPerPicture; ++t, ++row) {
            char text[96];
            std::snprintf(text, sizeof text, "%s #%d%s", kWords[row % 8], row,
                          inText && t == 4 ? " by the LIGHTHOUSE" : "");
            sqlite3_bind_int64(tag, 1, imageId);
            sqlite3_bind_int(tag, 2, t == 0 ? 256 : t == 1 ? 1 : 0); // a comment, a caption, tags
            sqlite3_bind_text(tag, 3, text, -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(tag) == SQLITE_DONE && sqlite3_reset(tag) == SQLITE_OK;
        }
    }
    if (!ok)
        std::fprintf(stderr, "filling the index: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(image);
    sqlite3_finalize(tag);
    ok = ok && Exec(db, "COMMIT;");
    sqlite3_close(db);
    return ok;
}

// The baseline's file: the same rows and an FTS5 trigram table over the file names and one over
// the texts, with the tokenizer's own case folding.
bool MakeBaseline(const std::string& indexPath, const std::string& basePath) {
    sqlite3* db = nullptr;
    const bool ok =
        sqlite3_open(basePath.c_str(), &db) == SQLITE_OK && Exec(db, "PRAGMA journal_mode=WAL;") &&
        Exec(db, "ATTACH '" + indexPath + "' AS idx;") &&
        Exec(db, "CREATE TABLE Images (Id INTEGER PRIMARY KEY, FilePath, FileName, Flags);") &&
        Exec(db, "CREATE TABLE Tags (Id INTEGER PRIMARY KEY, ImageId, Flags, TagText);") &&
        Exec(db, "INSERT INTO Images SELECT ROWID, FilePath, FileName, Flags FROM idx.Images;") &&
        Exec(db, "INSERT INTO Tags SELECT ROWID, ImageId, Flags, TagText FROM idx.Tags;") &&
        Exec(db, "CREATE INDEX iTagImageId ON Tags(ImageId);") &&
        Exec(db, "CREATE VIRTUAL TABLE NamesFts USING fts5(FileName, content='Images', content_rowid='Id', "
                 "tokenize='trigram');") &&
        Exec(db, "CREATE VIRTUAL TABLE TextsFts USING fts5(TagText, content='Tags', content_rowid='Id', "
                 "tokenize='trigram');") &&
        Exec(db, "INSERT INTO NamesFts(NamesFts) VALUES('rebuild');") &&
        Exec(db, "INSERT INTO TextsFts(TextsFts) VALUES('rebuild');") && Exec(db, "DETACH idx;");
    sqlite3_close(db);
    return ok;
}

// The baseline's search: a fresh connection, the pictures whose names hold the word, then those
// whose texts hold it and were not found yet, each with its path.
bool SearchBaseline(const std::string& basePath, const char* word, std::vector<std::string>& paths) {
    paths.clear();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(basePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::string phrase = std::string("\"") + word + "\"";
    std::unordered_set<int64_t> found;
    bool ok = true;
    const char* const queries[] = {
        "SELECT Id, FilePath FROM Images WHERE Id IN (SELECT rowid FROM NamesFts WHERE NamesFts MATCH ?) "
        "AND Flags & 1 = 0 ORDER BY Id;",
        "SELECT Tags.ImageId, Images.FilePath FROM Tags JOIN Images ON Images.Id = Tags.ImageId WHERE "
        "Tags.Id "
        "IN (SELECT rowid FROM TextsFts WHERE TextsFts MATCH ?) AND Images.Flags & 1 = 0 ORDER BY "
        "Tags.ImageId;"};
    for (const char* sql : queries) {
        sqlite3_stmt* stmt = nullptr;
        ok = ok && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
             sqlite3_bind_text(stmt, 1, phrase.c_str(), -1, SQLITE_STATIC) == SQLITE_OK;
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (found.insert(sqlite3_column_int64(stmt, 0)).second)
                paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        }
        ok = ok && rc == SQLITE_DONE;
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return ok;
}

// Waits for the search's final call, keeping the paths it reported.
struct SearchWatch {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::vector<std::string> paths;
    Clock::time_point doneAt;

    static int Callback(const char* path, int32_t, int32_t done, void* userData) {
        auto* self = static_cast<SearchWatch*>(userData);
        std::lock_guard guard(self->lock);
        if (done) {
            self->doneAt = Clock::now();
            self->done = true;
            self->ended.notify_all();
        } else {
            self->paths.emplace_back(path);
        }
        return 0;
    }
    void Wait() {
        std::unique_lock guard(lock);
        ended.wait(guard, [this] { return done; });
    }
};

// Milliseconds of one search of the index, from its start to its final call; its hits in paths.
double SearchOurs(CFilesDB& index, const char* word, int32_t flags, std::vector<std::string>& paths) {
    SearchWatch watch;
    const auto start = Clock::now();
    index.StartSearch(word, &SearchWatch::Callback, &watch, flags);
    watch.Wait();
    index.StopSearch();
    paths = std::move(watch.paths);
    return Ms(watch.doneAt - start);
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Milliseconds from StopSearch to the final call, the worst of a few searches stopped mid-pass.
double StopLatencyMs(CFilesDB& index, const char* word, int32_t flags) {
    double worst = 0;
    for (int run = 0; run < 3; ++run) {
        SearchWatch watch;
        index.StartSearch(word, &SearchWatch::Callback, &watch, flags);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto stopAt = Clock::now();
        index.StopSearch();
        watch.Wait();
        worst = std::max(worst, Ms(watch.doneAt - stopAt));
    }
    return worst;
}

std::string Count(int n) {
    return n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n);
}

void BenchSize(const std::string& root, int pictures) {
    const std::string data = root + "/data" + Count(pictures) + "/";
    std::filesystem::create_directories(data);
    {
        // The schema first, then the rows written behind the index's back.
        CFilesDB made;
        made.SetDataFolder(data);
        made.Initialize();
    }
    const std::string dbPath = data + "Plumavista.db";
    const auto fillStart = Clock::now();
    benchsupport::Require(FillIndex(dbPath, pictures), "filling the index");
    std::printf("%s pictures, %d tag rows: written by another program in %.1f s\n", Count(pictures).c_str(),
                pictures * kTagsPerPicture, Ms(Clock::now() - fillStart) / 1000);

    // The start after another program's changes: the comparison and rebuild run on a worker.
    {
        const auto start = Clock::now();
        CFilesDB index;
        index.SetDataFolder(data);
        index.Initialize();
        const double open = Ms(Clock::now() - start);
        const bool checking = index.TagIndexChecking();
        index.WaitTagIndexCheck();
        std::printf(
            "  start after another program's changes: open %.1f ms (every page of the file read); comparison "
            "and rebuild on a worker (%s) ended after %.0f ms\n",
            open, checking ? "ran" : "did not run", Ms(Clock::now() - start));
        benchsupport::Require(checking, "a comparison after another program's changes");
        benchsupport::Require(index.LastOpenCheckedWhole(),
                              "the whole file read after another program's changes");
    }

    const std::string basePath = root + "/baseline" + Count(pictures) + ".db";
    benchsupport::Require(MakeBaseline(dbPath, basePath), "making the baseline's FTS5 tables");

    // The start with nothing changed behind the indexes: no comparison runs, and a search right after
    // the open uses the indexes at once. The medians of a few starts.
    // The clock starts before the index object is made, as at the program's start.
    std::vector<double> opens, firsts, untilFirst;
    for (int start = 0; start < 5; ++start) {
        const auto begin = Clock::now();
        CFilesDB index;
        index.SetDataFolder(data);
        index.Initialize();
        opens.push_back(Ms(Clock::now() - begin));
        benchsupport::Require(!index.TagIndexChecking(), "no comparison at a start with nothing changed");
        benchsupport::Require(!index.LastOpenCheckedWhole(),
                              "only header and schema read after a clean close");
        std::vector<std::string> paths;
        firsts.push_back(SearchOurs(index, kOnePercentWord, kDefaultSearch, paths));
        untilFirst.push_back(Ms(Clock::now() - begin));
        benchsupport::Require(paths.size() >= size_t(pictures / 50), "the first search's hits");
    }
    const double open = Median(opens), firstSearch = Median(firsts), startToHits = Median(untilFirst);

    // The start after a crash (no clean close): the whole file is read before anything writes to it.
    double crashOpen = 0;
    {
        std::remove(cleanclose::StampPath(dbPath).c_str());
        const auto begin = Clock::now();
        CFilesDB index;
        index.SetDataFolder(data);
        index.Initialize();
        crashOpen = Ms(Clock::now() - begin);
        benchsupport::Require(index.LastOpenCheckedWhole(), "the whole file read after a crash");
    }

    CFilesDB index;
    index.SetDataFolder(data);
    index.Initialize();
    index.WaitTagIndexCheck();
    double steady = 0;
    for (const char* word : {kNoMatchWord, kOnePercentWord}) {
        std::vector<double> ours, theirs;
        std::vector<std::string> ourPaths, theirPaths;
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(SearchOurs(index, word, kDefaultSearch, ourPaths));
            const auto start = Clock::now();
            benchsupport::Require(SearchBaseline(basePath, word, theirPaths), "the baseline's search");
            theirs.push_back(Ms(Clock::now() - start));
        }
        // Both sides found the same pictures: the word's hits, or none.
        benchsupport::Require(Sorted(ourPaths) == Sorted(theirPaths), "the same hits on both sides");
        const bool miss = word == kNoMatchWord;
        benchsupport::Require(miss ? ourPaths.empty() : ourPaths.size() >= size_t(pictures / 50),
                              "the word's hits were found");
        std::printf("  default search for %-10s %8.2f ms, %zu hits; FTS5 trigram %8.2f ms, %zu hits\n", word,
                    Median(ours), ourPaths.size(), Median(theirs), theirPaths.size());
        benchsupport::PrintRatio(std::string("search ") + (miss ? "miss" : "1% word") + ", " +
                                     Count(pictures) + " pictures",
                                 "FTS5 trigram", Median(ours), Median(theirs), "ms", 2.0);
        if (!miss)
            steady = Median(ours);
    }
    std::printf("  start with nothing changed: open %.1f ms (header and schema read), then the first search "
                "%.2f ms (later ones %.2f ms), its hits %.1f ms after the start\n",
                open, firstSearch, steady, startToHits);
    std::printf("  start after a crash: open %.1f ms (every page of the file read)\n", crashOpen);
    benchsupport::PrintRatio("first search after the open / later ones, " + Count(pictures) + " pictures",
                             "later search", firstSearch, steady, "ms", 2.0);
    benchsupport::PrintRatio("start to the first search's hits, " + Count(pictures) + " pictures", "100 ms",
                             startToHits, 100, "ms", 1.0);
    benchsupport::PrintRatio("open of the index, " + Count(pictures) + " pictures", "100 ms", open, 100, "ms",
                             0);
    benchsupport::PrintRatio("open after a crash, " + Count(pictures) + " pictures", "100 ms", crashOpen, 100,
                             "ms", 0);
    if (pictures >= 100000) {
        std::vector<std::string> paths;
        std::printf("  two-letter word (scanned, no index): %.1f ms\n", SearchOurs(index, "zq", 0x2, paths));
        std::printf("  stop to final call, inside the tag statement: %.1f ms (target < 100)\n",
                    StopLatencyMs(index, "zq", 0x2));
        std::printf("  stop to final call, during the file-name pass: %.1f ms (target < 100)\n",
                    StopLatencyMs(index, "", 0x0));
    }
}

} // namespace

int main() {
    char folderTemplate[] = "/tmp/pv-searchbench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::string root = folderTemplate;
    // The index reaches for the user's data folder where it has none of its own: keep it in ours.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    std::printf(
        "SearchBench: the default search against FTS5 trigram tables (SQLite %s), medians of %d runs\n",
        sqlite3_libversion(), kRuns);
    for (int pictures : {10000, 100000})
        BenchSize(root, pictures);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
