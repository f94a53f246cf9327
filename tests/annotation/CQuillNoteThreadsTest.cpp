/*
 * Eight threads each load, edit and save their own copy of a JPEG twelve times, and then the main
 * thread reloads every copy to check that each round's tag was kept and the last edits survived.
 * Each worker reads its own path and writes only its own slot of `failures`, so the shared vectors
 * need no lock. Joining every thread before the checks makes all saves visible to the reads.
 */
#include "NoteTestJpeg.h"

#include "annotation/CQuillNote.h"
#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Notes share nothing: workers that each edit and save their own picture must not disturb one another
// (the XML layer's shared entity table and write options are only read).
TEST(CQuillNoteThreads, EightWorkersEditAndSaveTheirOwnFiles) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    const std::string dir = pvtest::MakeScratchDir("threads");
    std::vector<std::string> paths;
    for (int i = 0; i < kThreads; ++i) {
        paths.push_back(dir + "/p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(platform::WriteFileAtomically(paths.back(), notetest::RichJpeg().Whole()));
    }
    // One counter per worker, read only after the join, so no two threads ever write the same
    // element.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i) {
        // `i` is captured by value so each thread keeps its own index; `paths` and `failures` are
        // captured by reference and stay alive because every thread is joined below.
        workers.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                CQuillNote note;
                // A failed load skips the whole round, so no tag is added and the count check
                // below comes up short.
                if (!note.LoadFromFile(paths[i], false)) {
                    ++failures[i];
                    continue;
                }
                note.SetImageSize(1600, 1200);
                note.SetDisplaySize(800, 600);
                TagInfo tag;
                // clear of the left edge, where a left turn would put the box past the foot
                tag.x = 10 + i * 10;
                tag.y = round;
                tag.width = 50;
                tag.height = 20;
                tag.text = "worker " + std::to_string(i) + " round " + std::to_string(round);
                tag.region = {1, 2, 3, 4, RegionKindRect};
                // `&&` stops at the first failing step, which skips the save too, so that round's
                // tag is never written. The left and right turns must cancel, because the checks
                // below expect the tag's `x` unchanged.
                const bool ok =
                    note.AddTag(tag) && note.SetTagColor(0x0000FF * (i + 1)) &&
                    note.SetCaption(CaptionInfo{i, round, 10, 10, "caption " + std::to_string(i)}) &&
                    note.RotateLeft() && note.RotateRight() && note.SaveToFile(paths[i], paths[i], false);
                if (!ok)
                    ++failures[i];
            }
        });
    }
    for (std::thread& t : workers)
        t.join();

    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(failures[i], 0) << i;
        CQuillNote note;
        ASSERT_TRUE(note.LoadFromFile(paths[i], true));
        note.SetImageSize(1600, 1200);
        note.SetDisplaySize(800, 600);
        // Each round loads the previous save and adds one tag, so twelve clean rounds leave
        // exactly `kRounds` tags.
        ASSERT_EQ(note.GetTagCount(), kRounds) << i;
        TagInfo tag;
        // Index `kRounds - 1` (11) holding the last round's text shows that tags keep the order in
        // which they were added.
        ASSERT_TRUE(note.GetTag(kRounds - 1, tag));
        EXPECT_EQ(tag.text, "worker " + std::to_string(i) + " round " + std::to_string(kRounds - 1));
        EXPECT_EQ(tag.x, 10 + i * 10);
        EXPECT_EQ(tag.region, (RegionInfo{1, 2, 3, 4, RegionKindRect}));
        CaptionInfo caption;
        ASSERT_TRUE(note.GetCaption(caption));
        EXPECT_EQ(caption.text, "caption " + std::to_string(i));
    }
}
