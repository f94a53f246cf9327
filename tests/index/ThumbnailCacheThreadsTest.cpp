/*
 * Checks that a thumbnail cache file is never read half-written. The main thread rewrites one
 * picture sixty times, switching between a wide and a tall source, and calls RefreshImage each
 * time. Meanwhile an adder thread indexes twenty more pictures and a reader thread loads the
 * cached thumbnail in a loop. The reader counts every opened file that does not decode to one of
 * the two expected thumbnail sizes. done is set only after the adder has joined, so the reader
 * keeps going through all of the writes.
 */
#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Image.h"
#include "support/TestIsolation.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

std::string Jpeg(int w, int h) {
    std::string bytes;
    EXPECT_TRUE(platform::Image(w, h, QColor(90, 160, 40)).EncodeJpeg(bytes));
    return bytes;
}

} // namespace

// The organizer reads cache files while the index rewrites them: every read must be a whole file.
TEST(ThumbnailCacheThreads, ReadersSeeWholeThumbnailsWhileOthersAreIndexed) {
    const std::string data = pvtest::MakeScratchDir("data") + "/";
    const std::string pictures = pvtest::MakeScratchDir("pictures");
    SetShippedFileFolders({pictures});
    CFilesDB index;
    index.SetDataFolder(data);
    index.Initialize();

    // The two sources differ only in orientation, so every thumbnail they produce has one of the
    // two sizes the reader accepts.
    const std::string wide = Jpeg(400, 200), tall = Jpeg(200, 400);
    const std::string path = pictures + "/p.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, wide));
    const int32_t rowid = index.AddImage(path);
    ASSERT_GT(rowid, 0);
    std::string thumbPath;
    int32_t flags = 0;
    ASSERT_EQ(index.GetThumbnailPath(path, thumbPath, flags), 1);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::string bytes;
            // A failed read is skipped and not counted, so only files that could be opened are
            // judged.
            if (!platform::ReadWholeFile(thumbPath, bytes))
                continue;
            platform::Image thumb;
            const bool whole =
                thumb.LoadData(bytes) && (thumb.Size() == QSize(127, 63) || thumb.Size() == QSize(63, 127));
            reads.fetch_add(1);
            if (!whole)
                bad.fetch_add(1);
        }
    });
    std::thread adder([&] {
        for (int i = 0; i < 20; ++i) {
            const std::string other = pictures + "/o" + std::to_string(i) + ".jpg";
            platform::WriteFileAtomically(other, wide);
            EXPECT_GT(index.AddImage(other), 0);
        }
    });
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(platform::WriteFileAtomically(path, i % 2 ? wide : tall));
        index.RefreshImage(path, rowid);
    }
    adder.join();
    // This is set only after the adder joins, so reads overlap both the refreshes and the
    // additions.
    done.store(true);
    reader.join();
    SetShippedFileFolders({});
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}
