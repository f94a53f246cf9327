#include "IndexTestUtil.h"

#include "index/CAddFolderThread.h"
#include "index/CFilesDB.h"
#include "platform/Image.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace indextest;

namespace {

// What the add-folder worker reported, shared with the threads that work beside it.
struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> added;   // paths reported with a new row id
    std::vector<int32_t> otherValues; // values other than a new row id for a file
    int finalCalls = 0;
    size_t calls = 0;

    static int Record(int32_t value, const std::string* text, int32_t done, void* userData) {
        auto* self = static_cast<Progress*>(userData);
        std::lock_guard guard(self->lock);
        ++self->calls;
        if (done) {
            ++self->finalCalls;
        } else if (text && text->size() > 4 && text->compare(text->size() - 4, 4, ".jpg") == 0) {
            if (value > 0)
                self->added.push_back(*text);
            else
                self->otherValues.push_back(value);
        }
        self->changed.notify_all();
        return 0;
    }
    // Blocks until the worker has reported more than `seen` calls; false once it has ended.
    bool WaitForMore(size_t& seen) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return calls > seen || finalCalls > 0; });
        seen = calls;
        return finalCalls == 0;
    }
    // A path reported so far, picked by a running number; empty before the first.
    std::string Pick(size_t n) {
        std::lock_guard guard(lock);
        return added.empty() ? std::string() : added[n % added.size()];
    }
};

std::vector<std::string> MakeTree(const std::string& root, int folders, int perFolder) {
    std::vector<std::string> paths;
    for (int f = 0; f < folders; ++f) {
        const std::string folder = root + "/f" + std::to_string(f);
        EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
        for (int i = 0; i < perFolder; ++i) {
            const std::string path = folder + "/p" + std::to_string(i) + ".jpg";
            EXPECT_TRUE(
                platform::Image(12 + i % 9, 10, QColor(i % 256, 50 * f % 256, 90)).SaveJpeg(path, 70));
            paths.push_back(path);
        }
    }
    return paths;
}

// A folder is added while another thread keeps writing comments and history through the same
// index, on pictures indexed before and on those the worker has just added: nothing fails and no
// row is written twice.
TEST(AddFolderThreads, AddFolderWhileCommentsAndHistoryAreWritten) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::string known = pvtest::MakeScratchDir("known") + "/";
    std::vector<std::string> knownPaths;
    for (int i = 0; i < 4; ++i) {
        knownPaths.push_back(known + "k" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(platform::Image(16, 16, QColor(0, 0, 40 * i)).SaveJpeg(knownPaths.back()));
        ASSERT_GT(idx->AddImage(knownPaths.back()), 0);
    }
    const std::string root = pvtest::MakeScratchDir("tree");
    const std::vector<std::string> pictures = MakeTree(root, 3, 100);

    Progress progress;
    std::atomic<int> failures{0};
    std::atomic<int> historyRows{0};
    std::atomic<int> freshComments{0};
    ASSERT_TRUE(idx->StartAddFolder(root, &Progress::Record, &progress));
    std::thread writer([&] {
        // One round of writes per call of the worker, so both keep going side by side.
        size_t seen = 0;
        for (size_t n = 0; progress.WaitForMore(seen); ++n) {
            const std::string& path = knownPaths[n % knownPaths.size()];
            if (idx->SetComment(path, 0, "note " + std::to_string(n)) < 0)
                ++failures;
            if (idx->AddHistory(path, "Export To Html", "Html", "file:///o'k.html", "", "", 0, 16, 0, 0))
                ++historyRows;
            else
                ++failures;
            std::vector<HistoryRecord> rows;
            if (!idx->GetHistory(path, rows))
                ++failures;
            const std::string fresh = progress.Pick(n * 7);
            if (!fresh.empty()) {
                const int32_t r = idx->SetComment(fresh, 0, "fresh \"" + std::to_string(n % 3));
                if (r < 0)
                    ++failures;
                else if (r > 0)
                    ++freshComments;
            }
        }
    });
    {
        std::unique_lock guard(progress.lock);
        progress.changed.wait(guard, [&] { return progress.finalCalls > 0; });
    }
    writer.join();
    idx->StopAddFolder();
    EXPECT_FALSE(idx->IsAddFolderRunning());

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(progress.finalCalls, 1);
    EXPECT_TRUE(progress.otherValues.empty());
    EXPECT_EQ(progress.added.size(), pictures.size());
    const std::string db = idx.DbPath();
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM Images WHERE FilePath LIKE '" + root + "/%'"),
              std::to_string(pictures.size()));
    EXPECT_EQ(RowsWrittenTwice(db), Rows{});
    EXPECT_TRUE(Raw(db, "SELECT ROWID FROM Tags WHERE ImageId NOT IN (SELECT ROWID FROM Images)").empty());
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM History"), std::to_string(historyRows.load()));
    EXPECT_GT(historyRows.load(), 0);
}

// Stopping from another thread while pictures are added and the database is being replaced: the
// worker ends, the end is reported once, and every row the worker made
// was reported to the caller.
TEST(AddFolderThreads, StopWhileAddingAndReopening) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::string root = pvtest::MakeScratchDir("stoptree");
    const std::vector<std::string> pictures = MakeTree(root, 2, 40);

    Progress progress;
    std::atomic<bool> reopening{true};
    std::atomic<int> reopenFailures{0};
    ASSERT_TRUE(idx->StartAddFolder(root, &Progress::Record, &progress));
    std::thread reopener([&] {
        size_t seen = 0;
        while (reopening && progress.WaitForMore(seen))
            if (!idx->ReopenDatabase())
                ++reopenFailures;
    });
    {
        std::unique_lock guard(progress.lock);
        progress.changed.wait(guard, [&] { return progress.added.size() >= 10 || progress.finalCalls > 0; });
    }
    // The stop waits a second at most; the worker ends by itself soon after, whatever it was doing.
    idx->StopAddFolder();
    for (int i = 0; i < 600 && idx->IsAddFolderRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(idx->IsAddFolderRunning());
    reopening = false;
    reopener.join();

    EXPECT_EQ(reopenFailures.load(), 0);
    std::lock_guard guard(progress.lock);
    EXPECT_EQ(progress.finalCalls, 1);
    EXPECT_TRUE(progress.otherValues.empty());
    const std::string db = idx.DbPath();
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM Images WHERE FilePath LIKE '" + root + "/%'"),
              std::to_string(progress.added.size()));
    EXPECT_EQ(RowsWrittenTwice(db), Rows{});
}

// Four decoding threads add a folder while other threads search, edit comments and replace the
// database: every picture is reported once, in the order of the list, with the id of its own
// row; no row is written twice; searches and comment edits keep finishing while the add runs.
TEST(AddFolderThreads, FourDecodersWhileSearchingCommentingAndReopening) {
    ScratchIndex idx;
    idx.Open();
    ASSERT_TRUE(idx->IsOpen());
    const std::string known = pvtest::MakeScratchDir("tagged") + "/k.jpg";
    ASSERT_TRUE(platform::Image(16, 16, QColor(0, 90, 0)).SaveJpeg(known));
    ASSERT_GT(idx->AddImage(known), 0);
    ASSERT_EQ(idx->SetComment(known, 0, "harbour"), 1);
    const std::string root = pvtest::MakeScratchDir("four");
    const std::vector<std::string> pictures = MakeTree(root, 3, 60);

    CAddFolderThread worker;
    worker.Owner = &*idx;
    worker.Folder = root;
    worker.Workers = 4;
    StrList listed;
    ASSERT_TRUE(worker.ListFolder(listed, root));
    Progress progress;
    worker.Callback = &Progress::Record;
    worker.UserData = &progress;
    ASSERT_TRUE(worker.Start());

    std::atomic<bool> running{true};
    std::atomic<int> failures{0}, searchesDuringAdd{0}, commentsDuringAdd{0};
    auto addStillRunning = [&] {
        std::lock_guard guard(progress.lock);
        return progress.finalCalls == 0;
    };
    std::thread searcher([&] {
        // The search's own database, as the search worker has it.
        while (running) {
            Database own(idx.DbPath());
            struct Found {
                int hits = 0;
            } found;
            const bool ok = own.search_images(
                "harbour", 3, nullptr,
                [](const char*, int32_t, int32_t, void* user) {
                    ++static_cast<Found*>(user)->hits;
                    return 0;
                },
                &found);
            if (!ok || found.hits != 1)
                ++failures;
            else if (addStillRunning())
                ++searchesDuringAdd;
        }
    });
    std::thread commenter([&] {
        for (int n = 0; running; ++n) {
            const std::string fresh = progress.Pick(size_t(n) * 5);
            if (!fresh.empty() && idx->SetComment(fresh, 0, "seen " + std::to_string(n % 4)) < 0)
                ++failures;
            if (idx->SetComment(known, 0, n % 2 ? "harbour" : "harbour view") < 0)
                ++failures;
            else if (addStillRunning())
                ++commentsDuringAdd;
        }
    });
    std::thread reopener([&] {
        size_t seen = 0;
        while (running && progress.WaitForMore(seen))
            if (!idx->ReopenDatabase())
                ++failures;
    });
    ASSERT_TRUE(worker.Join());
    running = false;
    searcher.join();
    commenter.join();
    reopener.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(searchesDuringAdd.load(), 0);
    EXPECT_GT(commentsDuringAdd.load(), 0);
    std::lock_guard guard(progress.lock);
    EXPECT_EQ(progress.finalCalls, 1);
    EXPECT_TRUE(progress.otherValues.empty());
    EXPECT_EQ(progress.added, listed.Strings()) << "every picture once, in the order of the list";
    EXPECT_EQ(worker.SkippedCount.load(), 0);
    EXPECT_EQ(worker.DatabaseFailureCount.load(), 0);
    const std::string db = idx.DbPath();
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM Images WHERE FilePath LIKE '" + root + "/%'"),
              std::to_string(pictures.size()));
    EXPECT_EQ(RowsWrittenTwice(db), Rows{});
    for (size_t i = 0; i < progress.added.size(); i += 17) {
        int32_t rowid = 0;
        EXPECT_TRUE(idx->GetImageId(progress.added[i], rowid));
        EXPECT_TRUE(std::ifstream(idx.folder + "thumbs/" +
                                  [&] {
                                      char name[16];
                                      std::snprintf(name, sizeof name, "%.7di.tb", rowid);
                                      return std::string(name);
                                  }())
                        .good())
            << progress.added[i];
    }
}

} // namespace
