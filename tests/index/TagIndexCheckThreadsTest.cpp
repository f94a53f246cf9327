// The start-up comparison of the word index only reads: a write of the user-interface thread made while
// it holds its snapshot finishes before the comparison does, and the comparison still finds the index
// sound afterwards.
#include "IndexTestUtil.h"

#include "index/Database.h"
#include "index/TagIndexCheck.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace indextest;

TEST(TagIndexCheckThreads, WriteDuringTheComparisonDoesNotWaitForIt) {
    ScratchIndex idx;
    idx.Open();
    idx->WaitTagIndexCheck();
    {
        Database db(idx.DbPath());
        for (int i = 0; i < 200; ++i) {
            TagRecord rec;
            rec.ImageId = 1;
            rec.TagText = "tag number " + std::to_string(i);
            ASSERT_TRUE(db.insert_tag(rec));
        }
    }
    const int32_t row = std::stoi(One(idx.DbPath(), "select min(ROWID) from Tags;"));

    std::mutex lock;
    std::condition_variable changed;
    bool reading = false;
    bool written = false;
    bool ended = false;
    TagIndexCheck check(
        idx.DbPath(), TagIndexCheck::Work::Compare,
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            ended = true;
        },
        [&] {
            // Parked inside the comparison's read snapshot until the write below has returned.
            std::unique_lock<std::mutex> guard(lock);
            reading = true;
            changed.notify_all();
            changed.wait(guard, [&] { return written; });
        });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return reading; });
    }
    const bool wrote = idx->SetTagText(row, "changed while compared");
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(ended);
        written = true;
    }
    changed.notify_all();
    check.Wait();
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(check.Rebuilt());
    EXPECT_EQ(One(idx.DbPath(), "select TagText from Tags where ROWID=" + std::to_string(row) + ";"),
              "changed while compared");
    // The write kept rows and index in step: a second comparison agrees as well.
    TagIndexCheck again(idx.DbPath(), TagIndexCheck::Work::Compare, nullptr);
    again.Wait();
    EXPECT_FALSE(again.Rebuilt());
}
