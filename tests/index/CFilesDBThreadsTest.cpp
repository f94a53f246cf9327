/*
 * Exercises CFilesDB from several threads at once: writers add pictures, set comments and record
 * history through one shared index object while another thread keeps calling ReopenDatabase.
 * Afterwards the tests read the database file directly through the helpers One, Raw and
 * RowsWrittenTwice to check row counts, duplicate writes and integrity. Searches go through
 * StartSearch with a static callback that gathers paths under a mutex and signals a condition
 * variable on the final call; each Run blocks until that call arrives. One test reopens the same
 * file with fresh CFilesDB objects, so the word-index check runs on a worker, and destroys an
 * object while that check may still run.
 */
#include "IndexTestUtil.h"

#include "index/CFilesDB.h"
#include "platform/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace indextest;

namespace {

// Writes count JPEGs named folder + prefix + i + ".jpg". For example, prefix "known" with count 4
// gives known0.jpg to known3.jpg. A failed save is only a non-fatal expectation, and its path is
// still returned.
std::vector<std::string> MakePictures(const std::string& folder, const std::string& prefix, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        std::string path = folder + prefix + std::to_string(i) + ".jpg";
        // The width 24+i and the red channel 10*i make each file's content differ; for i = 11 the
        // image is 35 wide and its red value is 110.
        EXPECT_TRUE(platform::Image(24 + i, 16, QColor(10 * i, 100, 200)).SaveJpeg(path)) << path;
        paths.push_back(path);
    }
    return paths;
}

// Several threads add pictures, comment and record history while another keeps replacing the
// shared database: nothing fails and no row is written twice.
TEST(CFilesDBThreads, AddCommentHistoryAndReopenAtOnce) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::string pictures = pvtest::MakeScratchDir("pictures") + "/";
    const std::vector<std::string> known = MakePictures(pictures, "known", 4);
    // The space and apostrophe in the prefix carry quotes through every write path.
    const std::vector<std::string> fresh = MakePictures(pictures, "fresh O'Brien ", 12);
    for (const std::string& path : known)
        ASSERT_GT(idx->AddImage(path), 0);

    // Shared by all threads: any call that reports failure increments this counter, and the final
    // check expects zero.
    std::atomic<int> failures{0};
    std::atomic<int> historyRows{0};
    std::atomic<bool> adding{true};
    // How often adding a file created a row: once per file, whichever thread came first.
    std::vector<std::atomic<int>> created(fresh.size());
    std::vector<std::thread> threads;
    // The adders stride by 3, so each file goes to exactly one adder: adder 0 takes 0, 3, 6, 9 and
    // adder 1 takes 1, 4, 7, 10.
    for (size_t adder = 0; adder < 3; ++adder) {
        threads.emplace_back([&, adder] {
            // Each adder has its own files; the same file from several threads is the next test.
            for (size_t i = adder; i < fresh.size(); i += 3) {
                const int32_t result = idx->AddImage(fresh[i]);
                // Negative means failure and positive means a row was created; zero counts as
                // neither.
                if (result < 0)
                    ++failures;
                else if (result > 0)
                    ++created[i];
            }
        });
    }
    // Six rounds over the four known pictures; the last round is 5, which is why the final comment
    // text checked below is "comment 5 \"i".
    threads.emplace_back([&] {
        for (int round = 0; round < 6; ++round)
            for (size_t i = 0; i < known.size(); ++i)
                if (idx->SetComment(known[i], 0,
                                    "comment " + std::to_string(round) + " \"" + std::to_string(i)) < 0)
                    ++failures;
    });
    // Five rounds over four known paths give 20 AddHistory calls, the 20 expected in historyRows
    // and in the History table.
    threads.emplace_back([&] {
        for (int round = 0; round < 5; ++round)
            for (const std::string& path : known) {
                if (idx->AddHistory(path, "Export To Html", "Html", "file:///x'.html", "", "", 0, 16, 0, 0))
                    ++historyRows;
                else
                    ++failures;
                std::vector<HistoryRecord> rows;
                if (!idx->GetHistory(path, rows))
                    ++failures;
            }
    });
    // Runs until adding is cleared, which happens only after every writer has joined, so reopening
    // overlaps all the writes.
    std::thread reopener([&] {
        while (adding) {
            if (!idx->ReopenDatabase())
                ++failures;
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    adding = false;
    reopener.join();

    EXPECT_EQ(failures, 0);
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_EQ(created[i], 1) << fresh[i];
    EXPECT_EQ(historyRows, 20);
    const std::string db = idx.DbPath();
    EXPECT_EQ(RowsWrittenTwice(db), Rows{});
    // The opened index already holds one Images row, so 1 + 4 known + 12 fresh gives 17.
    EXPECT_EQ(One(db, "select count(*) from Images;"), std::to_string(1 + known.size() + fresh.size()));
    EXPECT_EQ(One(db, "select count(*) from History;"), "20");
    for (size_t i = 0; i < known.size(); ++i) {
        int32_t rowid = 0;
        TagRecord comment;
        // The comment must be found, which this test expects as a return value of 1.
        ASSERT_EQ(idx->GetComment(known[i], rowid, comment), 1);
        EXPECT_EQ(comment.TagText, "comment 5 \"" + std::to_string(i));
    }
    EXPECT_EQ(One(db, "PRAGMA integrity_check;"), "ok");
}

// A search on its own connection while other threads write and the shared database is replaced.
TEST(CFilesDBThreads, SearchWhileOthersWrite) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::vector<std::string> files = MakePictures(pvtest::MakeScratchDir("search") + "/", "sea", 9);

    struct Hits {
        std::mutex lock;
        std::condition_variable ended;
        std::vector<std::string> paths;
        int done = 0;
        // Static so it can be passed as a plain function pointer; the Hits object travels as user.
        // A nonzero done marks the final call, and every other call carries one hit path.
        static int Callback(const char* path, int32_t, int32_t done, void* user) {
            auto* self = static_cast<Hits*>(user);
            std::lock_guard<std::mutex> guard(self->lock);
            if (done) {
                ++self->done;
                self->ended.notify_all();
            } else {
                self->paths.push_back(path);
            }
            return 0;
        }
        // The reset happens under the lock before StartSearch, so a done count left over from the
        // previous round cannot satisfy the wait.
        void Run(CFilesDB& index, const std::string& text, int32_t flags) {
            {
                std::lock_guard<std::mutex> guard(lock);
                paths.clear();
                done = 0;
            }
            index.StartSearch(text, &Callback, this, flags);
            std::unique_lock<std::mutex> guard(lock);
            // The predicate covers spurious wakeups and a final call that arrives before the wait
            // begins.
            ended.wait(guard, [&] { return done > 0; });
        }
    };

    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::thread adder([&] {
        for (const std::string& path : files) {
            if (idx->AddImage(path) <= 0)
                ++failures;
            if (!idx->AddHistory(path, "Grabbed from internet", "Internet", "", "sea " + path, "", 0, 8, 0,
                                 0))
                ++failures;
        }
    });
    std::thread reopener([&] {
        while (writing) {
            // The result is ignored here, so a failed reopen does not count as a failure in this
            // test.
            idx->ReopenDatabase();
            std::this_thread::yield();
        }
    });
    Hits hits;
    for (int round = 0; round < 5; ++round) {
        hits.Run(*idx, "sea", 0x33);
        // Each of the five rounds must end with exactly one final call while the adder and the
        // reopener are running.
        EXPECT_EQ(hits.done, 1);
    }
    adder.join();
    writing = false;
    reopener.join();
    idx->StopSearch();
    EXPECT_EQ(failures, 0);
    // This search runs only after all writers have finished. Both lists are sorted because the
    // test does not fix the order of hits.
    hits.Run(*idx, "sea", 0x1);
    idx->StopSearch();
    std::sort(hits.paths.begin(), hits.paths.end());
    std::vector<std::string> expected = files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hits.paths, expected);
}

// The start-up comparison of the word index with its rows runs on a worker: searches, comments and
// additions go on beside it (the searches scan meanwhile), its rebuild leaves an index that agrees
// with the rows, and an index object may go while its check still runs.
TEST(CFilesDBThreads, WordIndexCheckedBesideSearchesAndWrites) {
    // Held through a unique_ptr so its inner index object can be swapped and later destroyed.
    auto idx = std::make_unique<ScratchIndex>();
    (*idx).Open();
    const std::string folder = pvtest::MakeScratchDir("check") + "/";
    const std::vector<std::string> files = MakePictures(folder, "pic", 3);
    const std::vector<std::string> later = MakePictures(folder, "later", 4);
    int32_t needle = 0;
    for (const std::string& path : files)
        ASSERT_GT((*idx)->AddImage(path), 0);
    // needle receives the row id of files[1]; all 6000 raw tag rows below are attached to it.
    ASSERT_TRUE((*idx)->GetImageId(files[1], needle));
    // Rows written by a program that does not keep the index: it no longer agrees with them.
    bool ok = false;
    // Written directly to the file, bypassing CFilesDB. Every 1000th row is "needle i" (six rows)
    // and the rest are "hay i", so the word index no longer matches the rows.
    Raw(idx->DbPath(),
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
        "insert into Tags (ImageId, Flags, TagText) select " +
            std::to_string(needle) + ", 0, case when i % 1000 = 0 then 'needle ' || i else 'hay ' || i end from n;",
        &ok);
    ASSERT_TRUE(ok);

    struct Hits {
        std::mutex lock;
        std::condition_variable ended;
        std::vector<std::string> paths;
        bool done = false;
        static int Callback(const char* path, int32_t, int32_t done, void* user) {
            auto* self = static_cast<Hits*>(user);
            std::lock_guard<std::mutex> guard(self->lock);
            if (done) {
                self->done = true;
                self->ended.notify_all();
            } else {
                self->paths.push_back(path);
            }
            return 0;
        }
        std::vector<std::string> Run(CFilesDB& index, const std::string& text, int32_t flags = 0x2) {
            {
                std::lock_guard<std::mutex> guard(lock);
                paths.clear();
                done = false;
            }
            index.StartSearch(text, &Callback, this, flags);
            std::unique_lock<std::mutex> guard(lock);
            ended.wait(guard, [&] { return done; });
            return paths;
        }
    };

    // Each round opens a new CFilesDB on the same file, so the index check starts again on a
    // worker while the writer and the searches run.
    for (int round = 0; round < 2; ++round) {
        // A new start on the same file.
        idx->index = std::make_unique<CFilesDB>();
        (*idx)->SetDataFolder(idx->folder);
        (*idx).Open();
        std::atomic<int> failures{0};
        std::thread writer([&] {
            for (size_t i = 0; i < later.size(); ++i) {
                // Only round 0 adds files, because in round 1 they already exist and AddImage
                // would not return a positive value.
                if (round == 0 && (*idx)->AddImage(later[i]) <= 0)
                    ++failures;
                if ((*idx)->SetComment(files[0], 0, "comment " + std::to_string(i)) < 0)
                    ++failures;
            }
        });
        Hits hits;
        for (int search = 0; search < 3; ++search)
            EXPECT_EQ(hits.Run(**idx, "needle"), std::vector<std::string>{files[1]});
        writer.join();
        (*idx)->WaitTagIndexCheck();
        EXPECT_FALSE((*idx)->TagIndexChecking());
        EXPECT_EQ(failures.load(), 0);
        // Asked again, the index itself gives the hits.
        EXPECT_EQ(hits.Run(**idx, "needle"), std::vector<std::string>{files[1]});
        // "comment 3" is the text from the writer's last iteration (i = 3), and all four comments
        // went to files[0].
        EXPECT_EQ(hits.Run(**idx, "comment 3", 0x10), std::vector<std::string>{files[0]});
        (*idx)->StopSearch();
    }

    // Gone while its check may still run: the worker stops and is joined.
    idx->index = std::make_unique<CFilesDB>();
    (*idx)->SetDataFolder(idx->folder);
    (*idx).Open();
    // Destroys the index object while its check may still be running; the FTS integrity-check
    // afterwards confirms TagsFts was left consistent.
    idx->index.reset();
    Raw(idx->DbPath(), "INSERT INTO TagsFts(TagsFts, rank) VALUES('integrity-check', 0);", &ok);
    EXPECT_TRUE(ok);
}

// Threads that set the comment of the same picture at the same moment leave one comment row, holding
// one of their texts, whether they name the picture by path or by its row.
TEST(CFilesDBThreads, SameCommentFromSeveralThreadsMakesOneRow) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    constexpr int kThreads = 6;
    std::vector<std::string> paths;
    std::vector<int32_t> rowids;
    for (int i = 0; i < 120; ++i) {
        paths.push_back("/pictures/race " + std::to_string(i) + ".jpg");
        int32_t rowid = 0;
        // Rows are inserted directly, so no picture files exist on disk for these paths.
        ASSERT_TRUE(idx->GetDb()->insert_image_path(paths.back(), 0, 0, &rowid));
        rowids.push_back(rowid);
    }
    // All six threads wait at the barrier before each picture, so their SetComment calls on that
    // picture start together.
    std::barrier start(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < paths.size(); ++i) {
                start.arrive_and_wait();
                // Odd threads pass the row id and even threads pass 0, so the same picture is
                // named both by its row and by its path.
                const int32_t rowid = t % 2 ? rowids[i] : 0;
                if (idx->SetComment(paths[i], rowid, "from thread " + std::to_string(t)) < 0)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failures, 0);
    const std::string db = idx.DbPath();
    EXPECT_EQ(RowsWrittenTwice(db), Rows{});
    // Exactly one comment row (Flags=256) per picture, 120 in total. In the query below, '_' in
    // LIKE matches the single digit 0 to 5 of a thread number.
    EXPECT_EQ(One(db, "select count(*) from Tags where Flags=256;"), std::to_string(paths.size()));
    EXPECT_EQ(One(db, "select count(*) from Tags where Flags=256 and TagText not like 'from thread _';"),
              "0");
}

// Two threads adding one file at the same moment must make one row between them.
TEST(CFilesDBThreads, SameFileFromSeveralThreadsMakesOneRow) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::vector<std::string> files = MakePictures(pvtest::MakeScratchDir("same") + "/", "same", 8);
    std::vector<std::atomic<int>> created(files.size());
    std::vector<std::thread> threads;
    for (int adder = 0; adder < 3; ++adder) {
        // All three adders walk the same files in the same order, so they collide on each file;
        // created must still reach exactly 1.
        threads.emplace_back([&] {
            for (size_t i = 0; i < files.size(); ++i)
                if (idx->AddImage(files[i]) > 0)
                    ++created[i];
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(created[i], 1) << files[i];
    EXPECT_EQ(RowsWrittenTwice(idx.DbPath()), Rows{});
    // One existing row plus the eight files gives 9.
    EXPECT_EQ(One(idx.DbPath(), "select count(*) from Images;"), std::to_string(1 + files.size()));
}

} // namespace
