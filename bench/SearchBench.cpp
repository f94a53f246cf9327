// Searching an index of 100,000 pictures and 1,000,000 tag rows: the tag pass
// for a word that matches nothing and one that matches 1% of the rows, against
// the `sqlite3` tool answering the same word from an FTS5 trigram table over
// the same rows, in the same run; the time the index takes at start to check
// (and, for a file filled behind its back, rebuild) its word index; and the time
// from a stop to the search's final call.

#include "index/CFilesDB.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPictures = 100000;
constexpr int kTagsPerPicture = 10;
constexpr int kRuns = 3;
constexpr const char* kNoMatchWord = "zebrafish";
constexpr const char* kOnePercentWord = "lighthouse"; // in every 100th tag row

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Fills the index's tables in one transaction straight through SQLite.
bool FillIndex(const std::string& dbPath) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_stmt* image = nullptr;
    sqlite3_stmt* tag = nullptr;
    bool ok = Exec(db, "BEGIN;") &&
              sqlite3_prepare_v2(db,
                                 "insert into Images (FilePath, FileName, Flags, Position, "
                                 "SizeW, SizeH, "
                                 "FileSize, Reserved) values (?, ?, 0, 0, 640, 480, 100000, 0);",
                                 -1, &image, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "insert into Tags (ImageId, Flags, TagText) values (?, ?, ?);", -1, &tag,
                                 nullptr) == SQLITE_OK;
    static const char* const kWords[] = {
        "sunset over the bay", "Grandma's birthday", "Hiking trail, day two",    "Old town market",
        "Beach volleyball",    "Snow on the pass",   "Caf\xC3\xA9 by the river", "Harbour at night"};
    int row = 0;
    for (int id = 1; ok && id <= kPictures; ++id) {
        const std::string name = "img" + std::to_string(id) + ".jpg";
        const std::string path = "/photos/roll" + std::to_string(id / 500) + "/" + name;
        sqlite3_bind_text(image, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(image, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(image) == SQLITE_DONE && sqlite3_reset(image) == SQLITE_OK;
        const sqlite3_int64 imageId = sqlite3_last_insert_rowid(db);
        for (int t = 0; ok && t < kTagsPerPicture; ++t, ++row) {
            char text[96];
            std::snprintf(text, sizeof text, "%s #%d%s%s", kWords[row % 8], row, row % 100 == 7 ? " " : "",
                          row % 100 == 7 ? kOnePercentWord : "");
            sqlite3_bind_int64(tag, 1, imageId);
            sqlite3_bind_int(tag, 2, t == 0 ? 256 : 0);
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

// Waits for the search's final call and notes when it came.
struct SearchWatch {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    int hits = 0;
    Clock::time_point doneAt;

    static int Callback(const char*, int32_t, int32_t done, void* userData) {
        auto* self = static_cast<SearchWatch*>(userData);
        std::lock_guard guard(self->lock);
        if (done) {
            self->doneAt = Clock::now();
            self->done = true;
            self->ended.notify_all();
        } else {
            ++self->hits;
        }
        return 0;
    }
    void Wait() {
        std::unique_lock guard(lock);
        ended.wait(guard, [this] { return done; });
    }
};

// Seconds of the quickest of a few tag-only searches for the word, and its hit
// count.
double TimeSearch(CFilesDB& index, const char* word, int* hits) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        SearchWatch watch;
        const auto start = Clock::now();
        index.StartSearch(word, &SearchWatch::Callback, &watch, 0x2);
        watch.Wait();
        index.StopSearch();
        best = std::min(best, Seconds(watch.doneAt - start));
        *hits = watch.hits;
    }
    return best;
}

// A file of the sqlite3 tool's own: the same Tags rows and an FTS5 trigram
// table over their texts, filled by the tool. False when the tool cannot be run.
bool MakeToolBaseline(const std::string& indexPath, const std::string& basePath) {
    const std::string sql = "ATTACH '" + indexPath +
                            "' AS idx; CREATE TABLE Tags (Id INTEGER PRIMARY KEY, ImageId, Flags, TagText); "
                            "INSERT INTO Tags SELECT ROWID, ImageId, Flags, TagText FROM idx.Tags; CREATE VIRTUAL TABLE TagsFts USING fts5(TagText, "
                            "content='Tags', content_rowid='Id', tokenize='trigram'); "
                            "INSERT INTO TagsFts(TagsFts) VALUES('rebuild');";
    const char* argv[] = {"sqlite3", basePath.c_str(), sql.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, "sqlite3", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds of the quickest of a few runs of the tool answering the word from its
// trigram table (the rows' picture ids in order, as the tag pass reads them);
// negative when the tool cannot be run.
double TimeTool(const std::string& basePath, const char* word) {
    const std::string sql = std::string("select ImageId, Flags from Tags where Id in (select rowid from "
                                        "TagsFts where TagsFts match '\"") +
                            word + "\"') ORDER BY ImageId;";
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"sqlite3", basePath.c_str(), sql.c_str(), nullptr};
        pid_t pid = 0;
        const auto start = Clock::now();
        const int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

// Seconds to open the index (what the start waits for), and until the check of its word index,
// which runs on a worker, has ended.
struct OpenTimes {
    double open = 0;
    double checked = 0;
};
OpenTimes TimeOpen(const std::string& data) {
    const auto start = Clock::now();
    CFilesDB index;
    index.SetDataFolder(data);
    index.Initialize();
    OpenTimes times;
    times.open = Seconds(Clock::now() - start);
    index.WaitTagIndexCheck();
    times.checked = Seconds(Clock::now() - start);
    return times;
}

// Milliseconds from StopSearch to the final call, the worst of a few searches
// stopped mid-pass.
double StopLatencyMs(CFilesDB& index, const char* word, int32_t flags) {
    double worst = 0;
    for (int run = 0; run < kRuns; ++run) {
        SearchWatch watch;
        index.StartSearch(word, &SearchWatch::Callback, &watch, flags);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto stopAt = Clock::now();
        index.StopSearch();
        watch.Wait();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(watch.doneAt - stopAt).count());
    }
    return worst;
}

void ReportPass(const char* what, double ours, double tool, int hits) {
    if (tool > 0)
        std::printf("%-22s tag pass %8.1f ms (%d hits); sqlite3 FTS5 trigram %8.1f ms; "
                    "ratio %.2f (target <= 2)\n",
                    what, ours * 1000, hits, tool * 1000, ours / tool);
    else
        std::printf("%-22s tag pass %8.1f ms (%d hits); the sqlite3 tool could not "
                    "be run\n",
                    what, ours * 1000, hits);
}

} // namespace

int main() {
    char folderTemplate[] = "/tmp/pv-searchbench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::string root = folderTemplate;
    // The index reaches for the user's data folder where it has none of its own:
    // keep it in ours.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    const std::string data = root + "/data/";
    std::filesystem::create_directories(data);
    int result = 0;
    {
        // The schema first, then a million rows written straight through SQLite, behind the
        // index's back: its next start finds its word index out of step and rebuilds it.
        CFilesDB made;
        made.SetDataFolder(data);
        made.Initialize();
    }
    const std::string dbPath = data + "Plumavista.db";
    const auto fillStart = Clock::now();
    if (!FillIndex(dbPath)) {
        std::fprintf(stderr, "could not fill the index\n");
        result = 1;
    } else {
        std::printf("index of %d pictures and %d tag rows made in %.1f s\n", kPictures,
                    kPictures * kTagsPerPicture, Seconds(Clock::now() - fillStart));
        const OpenTimes outOfStep = TimeOpen(data);
        std::printf("start with the word index out of step: open %.2f s; check and rebuild on a worker "
                    "ended after %.2f s\n",
                    outOfStep.open, outOfStep.checked);
        const OpenTimes inStep = TimeOpen(data);
        std::printf("start with the word index in step: open %.2f s; check on a worker ended after %.2f s\n",
                    inStep.open, inStep.checked);
        const std::string basePath = root + "/tool.db";
        const bool tool = MakeToolBaseline(dbPath, basePath);
        CFilesDB index;
        index.SetDataFolder(data);
        index.Initialize();
        // Until its check has ended the search scans: the index is timed once it is trusted.
        index.WaitTagIndexCheck();
        for (const char* word : {kNoMatchWord, kOnePercentWord}) {
            int hits = 0;
            const double ours = TimeSearch(index, word, &hits);
            ReportPass(word == kNoMatchWord ? "no match:" : "1% of the rows:", ours,
                       tool ? TimeTool(basePath, word) : -1, hits);
        }
        int hits = 0;
        std::printf("two-letter word (scanned, no index): %.1f ms\n", 1000 * TimeSearch(index, "zq", &hits));
        std::printf("stop to final call, inside the tag statement: %.1f ms "
                    "(target < 100)\n",
                    StopLatencyMs(index, "zq", 0x2));
        std::printf("stop to final call, during the file-name pass: %.1f ms "
                    "(target < 100)\n",
                    StopLatencyMs(index, "", 0x0));
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
