// The search bar's default search (file names, tags and comments) over indexes of 10,000 and 100,000
// pictures with ten tag rows each: a rare word (in 1 % of the tag rows and 1 % of the file names), a
// common word (in 10 % of the tag rows) and a word found nowhere. Baseline: the same rows in a file
// of their own with two FTS5 trigram tables (the file names; the tag texts), asked for the same word
// through the same SQLite library, each search on a fresh read-only connection, each picture counted
// once. Ours and the baseline alternate, and each figure is the median of its runs; both sides'
// pictures must be the same.
//
// Two of ours: the index alone (its search from start to final call), and at 100,000 pictures the
// path a user waits for: from CBrowserView2::StartSearch in the main window until the search bar
// leaves its searching state with every hit in the grid, also as the first search of a program just
// started (a process of its own for each run, on either side).
//
// Also: the start with changes of another program behind the word indexes (the comparison and
// rebuild on a worker), the start with none (how soon a search runs at full speed), the start after
// a crash (every page of the file read), and the time from a stop to the search's final call.

#include "BenchRatio.h"

#include "organizer/CBrowserView2.h"
#include "organizer/COVFindDlg.h"

#include "app/document/DocumentHooks.h"
#include "app/shell/CMainFrame.h"
#include "index/CFilesDB.h"
#include "index/CleanClose.h"

#include <QApplication>
#include <QEventLoop>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTagsPerPicture = 10;
constexpr int kRuns = 15;
constexpr int kBarRuns = 9;
constexpr int kFirstRuns = 5;
constexpr int32_t kDefaultSearch = COVFindDlg::kDefaultFlags; // file names, tags, comments
constexpr const char* kNoMatchWord = "zebrafish";
constexpr const char* kRareWord = "lighthouse";
constexpr const char* kCommonWord = "meadow";
// in 1 % of the file names and one text of another 1 % of the pictures: the start's search
constexpr const char* kStartWord = "beacon";

struct Word {
    const char* text;
    const char* row; // its name in the table
};
constexpr Word kWords[] = {{kRareWord, "rare word (1% of tag rows)"},
                           {kCommonWord, "common word (10% of tag rows)"},
                           {kNoMatchWord, "word found nowhere"}};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// FNV-1a over the sorted paths: how a process of its own reports which pictures it found.
uint64_t HitsHash(const std::vector<std::string>& paths) {
    uint64_t hash = 1469598103934665603ull;
    for (const std::string& path : Sorted(paths)) {
        for (unsigned char c : path + '\n') {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

bool Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql.substr(0, 60).c_str(), error ? error : "?");
    sqlite3_free(error);
    return ok;
}

// The same rows on every run: a fixed sequence, one draw per tag row for each word.
struct Draws {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // a number in [0, 1000)
    int Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return int(state % 1000);
    }
};

// Fills the index's tables in one transaction straight through SQLite, as another program would:
// the word indexes do not see these rows until a comparison rebuilds them. The rare word is in the
// file names of pictures 3, 103, 203, ... and in 1 % of the tag rows, the common word in 10 % of
// them, drawn at random (so a picture may have a word in several of its texts, or in its name too).
// The start's word is in the names of pictures 53, 153, ... and in a text of pictures 78, 178, ...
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
    static const char* const kTexts[] = {
        "sunset over the bay", "Grandma's birthday", "Hiking trail, day two",    "Old town market",
        "Beach volleyball",    "Snow on the pass",   "Caf\xC3\xA9 by the river", "Harbour at night"};
    Draws draws;
    int row = 0;
    for (int id = 1; ok && id <= pictures; ++id) {
        const bool inName = id % 100 == 3;
        const bool startInName = id % 100 == 53;
        const bool startInText = id % 100 == 78;
        const std::string name = (inName        ? "Lighthouse-"
                                  : startInName ? "Beacon-"
                                                : "img") +
                                 std::to_string(id) + ".jpg";
        const std::string path = "/photos/roll" + std::to_string(id / 500) + "/" + name;
        sqlite3_bind_text(image, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(image, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(image) == SQLITE_DONE && sqlite3_reset(image) == SQLITE_OK;
        const sqlite3_int64 imageId = sqlite3_last_insert_rowid(db);
        for (int t = 0; ok && t < kTagsPerPicture; ++t, ++row) {
            const bool rare = draws.Next() < 10;
            const bool common = draws.Next() < 100;
            char text[128];
            std::snprintf(text, sizeof text, "%s #%d%s%s%s", kTexts[row % 8], row,
                          rare ? " by the LIGHTHOUSE" : "", common ? ", a Meadow" : "",
                          startInText && t == 4 ? ", the Beacon" : "");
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

// Milliseconds of one baseline search; its hits in paths.
double TimeBaseline(const std::string& basePath, const char* word, std::vector<std::string>& paths) {
    const auto start = Clock::now();
    benchsupport::Require(SearchBaseline(basePath, word, paths), "the baseline's search");
    return Ms(Clock::now() - start);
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

// ---- the search bar in the main window ----

// The editor's side of the frame: organize mode is all the benchmark shows.
struct NoEditor : IDocumentHost {
    QWidget* view = new QWidget; // the frame owns it
    QWidget* View() override { return view; }
    bool OpenDocumentFile(const QString&) override { return false; }
    QString PathName() const override { return {}; }
    void CloseImage() override {}
    QString Title() const override { return {}; }
};

// The main window in organize mode, on the program's photo index (opened by the caller).
struct OrganizeWindow {
    NoEditor editor;
    CBrowserView2* view = new CBrowserView2; // the frame owns it
    CMainFrame frame{&editor, view};

    OrganizeWindow() {
        frame.resize(1000, 700);
        frame.show();
        frame.OnSwitchMode(); // Ctrl+G
        benchsupport::Require(!frame.IsEditMode(), "the main window in organize mode");
    }

    // Milliseconds from StartSearch until the bar leaves its searching state with every hit in the
    // grid, as the event loop runs them; the hits in the grid's order in paths.
    double Search(const char* word, std::vector<std::string>& paths) {
        const auto start = Clock::now();
        benchsupport::Require(view->StartSearch(0, QString::fromUtf8(word), kDefaultSearch) == 1 &&
                                  view->FindBar()->IsSearching(),
                              "the search bar's search started");
        while (view->FindBar()->IsSearching() || view->ItemsShown() != int(view->Items().size()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = Ms(Clock::now() - start);
        paths.clear();
        for (const OrganizerItem& item : view->Items())
            paths.push_back(item.path);
        return ms;
    }

    // Ends what the last search left running (the thumbnails of its hits), so it does not run
    // beside the baseline: an empty folder is shown.
    void Settle(const std::string& emptyFolder) {
        view->ShowFolder(QString::fromStdString(emptyFolder));
        const auto until = Clock::now() + std::chrono::milliseconds(50);
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Opens the program's one index on the data folder as the program's start does.
void OpenProgramIndex(const std::string& data) {
    GetFilesDB().SetDataFolder(data);
    GetFilesDB().Initialize();
}

// The first search of a program just started, in this process of its own: "ours" starts the
// program's index and main window and searches through the bar, "fts5" searches the baseline's
// file. Prints its milliseconds, hits and their hash for the parent.
int FirstSearchChild(const std::string& side, const std::string& data, const std::string& basePath,
                     const char* word) {
    std::vector<std::string> paths;
    double ms = 0;
    bool clean = true;
    if (side == "ours") {
        OpenProgramIndex(data);
        clean = !GetFilesDB().TagIndexChecking() && !GetFilesDB().LastOpenCheckedWhole();
        OrganizeWindow window;
        ms = window.Search(word, paths);
    } else {
        ms = TimeBaseline(basePath, word, paths);
    }
    std::printf("FIRST\t%.4f\t%zu\t%016llx\t%d\n", ms, paths.size(), (unsigned long long)HitsHash(paths),
                clean ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

struct FirstSearch {
    double ms = 0;
    size_t hits = 0;
    uint64_t hash = 0;
    bool clean = false;
};

// Runs this program again for one first search and reads its line.
FirstSearch RunFirstSearch(const char* side, const std::string& data, const std::string& basePath,
                           const char* word) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    benchsupport::Require(n > 0, "the benchmark's own path");
    const std::string command =
        std::string("'") + self + "' --first-search " + side + " '" + data + "' '" + basePath + "' " + word;
    FirstSearch result;
    FILE* child = popen(command.c_str(), "r");
    benchsupport::Require(child != nullptr, "a process for the first search");
    char line[512];
    bool read = false;
    while (std::fgets(line, sizeof line, child)) {
        unsigned long long hash = 0;
        int clean = 0;
        if (std::sscanf(line, "FIRST\t%lf\t%zu\t%llx\t%d", &result.ms, &result.hits, &hash, &clean) == 4) {
            result.hash = hash;
            result.clean = clean != 0;
            read = true;
        }
    }
    benchsupport::Require(pclose(child) == 0 && read, std::string("the first search (") + side + ")");
    return result;
}

// The search bar against the baseline, steady and as the first search after a start.
void BenchSearchBar(const std::string& root, const std::string& data, const std::string& basePath) {
    const std::string empty = root + "/empty";
    std::filesystem::create_directories(empty);
    std::printf("  the search bar, from StartSearch to the bar's end with every hit in the grid:\n");

    // First the first searches, each in a process of its own (the index is opened by one process at a
    // time, as the program does).
    for (const char* word : {kRareWord, kCommonWord}) {
        std::vector<std::string> expected;
        benchsupport::Require(SearchBaseline(basePath, word, expected), "the baseline's search");
        std::vector<double> ours, theirs;
        for (int run = 0; run < kFirstRuns; ++run) {
            for (const char* side : {"ours", "fts5"}) {
                const FirstSearch first = RunFirstSearch(side, data, basePath, word);
                benchsupport::Require(first.hits == expected.size() && first.hash == HitsHash(expected),
                                      std::string("the same hits on both sides, first search (") + side +
                                          ")");
                benchsupport::Require(first.clean, "a start with nothing changed behind the word indexes");
                (side[0] == 'o' ? ours : theirs).push_back(first.ms);
            }
        }
        const bool rare = word == kRareWord;
        std::printf("    first search after a start, %-10s %8.2f ms, %zu hits; FTS5 trigram %8.2f ms\n", word,
                    Median(ours), expected.size(), Median(theirs));
        benchsupport::PrintRatio(std::string("search bar, first after a start, ") +
                                     (rare ? "rare word" : "common word"),
                                 "FTS5 trigram", Median(ours), Median(theirs), "ms", 2.0);
    }

    OpenProgramIndex(data);
    GetFilesDB().WaitTagIndexCheck();
    OrganizeWindow window;
    for (const Word& word : kWords) {
        // the index alone on the same file, in the same rounds, for the part the organizer adds
        std::vector<double> ours, indexOnly, theirs;
        std::vector<std::string> ourPaths, indexPaths, theirPaths;
        for (int run = 0; run < kBarRuns; ++run) {
            ours.push_back(window.Search(word.text, ourPaths));
            window.Settle(empty);
            theirs.push_back(TimeBaseline(basePath, word.text, theirPaths));
            indexOnly.push_back(SearchOurs(GetFilesDB(), word.text, kDefaultSearch, indexPaths));
        }
        benchsupport::Require(Sorted(ourPaths) == Sorted(theirPaths) &&
                                  Sorted(indexPaths) == Sorted(theirPaths),
                              "the same hits on both sides (search bar)");
        benchsupport::Require(word.text == kNoMatchWord ? ourPaths.empty() : ourPaths.size() > 1000,
                              "the word's hits were found (search bar)");
        std::printf("    %-30s %8.2f ms, %zu hits; FTS5 trigram %8.2f ms; the index alone %8.2f ms (%.2f of "
                    "FTS5)\n",
                    word.row, Median(ours), ourPaths.size(), Median(theirs), Median(indexOnly),
                    Median(indexOnly) / Median(theirs));
        benchsupport::PrintRatio(std::string("search bar, ") + word.row, "FTS5 trigram", Median(ours),
                                 Median(theirs), "ms", 2.0);
    }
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
        firsts.push_back(SearchOurs(index, kStartWord, kDefaultSearch, paths));
        untilFirst.push_back(Ms(Clock::now() - begin));
        benchsupport::Require(paths.size() == size_t(pictures / 50), "the first search's hits");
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

    double steady = 0;
    {
        CFilesDB index;
        index.SetDataFolder(data);
        index.Initialize();
        index.WaitTagIndexCheck();
        for (const Word& word : kWords) {
            std::vector<double> ours, theirs;
            std::vector<std::string> ourPaths, theirPaths;
            for (int run = 0; run < kRuns; ++run) {
                ours.push_back(SearchOurs(index, word.text, kDefaultSearch, ourPaths));
                theirs.push_back(TimeBaseline(basePath, word.text, theirPaths));
            }
            // Both sides found the same pictures: the word's hits, or none.
            benchsupport::Require(Sorted(ourPaths) == Sorted(theirPaths), "the same hits on both sides");
            const bool miss = word.text == kNoMatchWord;
            benchsupport::Require(miss ? ourPaths.empty() : ourPaths.size() >= size_t(pictures / 20),
                                  "the word's hits were found");
            std::printf("  index only, %-30s %8.2f ms, %zu hits; FTS5 trigram %8.2f ms, %zu hits\n", word.row,
                        Median(ours), ourPaths.size(), Median(theirs), theirPaths.size());
            benchsupport::PrintRatio("index only, " + std::string(word.row) + ", " + Count(pictures) +
                                         " pictures",
                                     "FTS5 trigram", Median(ours), Median(theirs), "ms", 2.0);
        }
        std::vector<double> later;
        for (int run = 0; run < kRuns; ++run) {
            std::vector<std::string> paths;
            later.push_back(SearchOurs(index, kStartWord, kDefaultSearch, paths));
        }
        steady = Median(later);
        if (pictures >= 100000) {
            std::vector<std::string> paths;
            std::printf("  two-letter word (scanned, no index): %.1f ms\n",
                        SearchOurs(index, "zq", 0x2, paths));
            std::printf("  stop to final call, inside the tag statement: %.1f ms (target < 100)\n",
                        StopLatencyMs(index, "zq", 0x2));
            std::printf("  stop to final call, during the file-name pass: %.1f ms (target < 100)\n",
                        StopLatencyMs(index, "", 0x0));
        }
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
    if (pictures >= 100000)
        BenchSearchBar(root, data, basePath);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 6 && std::strcmp(argv[1], "--first-search") == 0) {
        QApplication app(argc, argv);
        return FirstSearchChild(argv[2], argv[3], argv[4], argv[5]);
    }
    char folderTemplate[] = "/tmp/pv-searchbench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::string root = folderTemplate;
    // The index and the main window reach for the user's folders where they have none of their own:
    // keep them all in ours (the processes of the first searches inherit them).
    setenv("HOME", root.c_str(), 1);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string folder = root + "/" + variable;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        setenv(variable, folder.c_str(), 1);
    }
    QApplication app(argc, argv);
    std::printf(
        "SearchBench: the default search against FTS5 trigram tables (SQLite %s), medians of %d runs (%d "
        "through the search bar, %d first searches)\n",
        sqlite3_libversion(), kRuns, kBarRuns, kFirstRuns);
    for (int pictures : {10000, 100000})
        BenchSize(root, pictures);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
