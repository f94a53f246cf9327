/*
 * Tests CThumbnailThread's static FitPicture and MakeThumbnail, and the ThumbnailModel path that
 * offers an excluded picture back to the index. Make wraps one Job with the given path, size, mode
 * and image id, and calls MakeThumbnail directly without a thread. Pictures that fit in the box
 * are enlarged onto a square yellow canvas, and larger ones are fitted without a canvas.
 * Unreadable files get a square failure picture that does not count as made. The IndexedPictures
 * fixture opens the index once per suite, and its tests expect indexed pictures to come from their
 * cached bitmaps rather than from decoding the JPEG.
 */
#include "OrganizerTestFiles.h"

#include "organizer/CThumbnailThread.h"
#include "organizer/ThumbnailModel.h"

#include "annotation/PathsAndFiles.h"
#include "platform/Image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Job = CThumbnailThread::Job;

// The two trailing null arguments are passed as is to MakeThumbnail.
CThumbnailThread::Result Make(const std::string& path, int size, int mode = 0, int32_t imageId = 0) {
    return CThumbnailThread::MakeThumbnail(Job{0, path, imageId, mode, size}, nullptr, nullptr);
}

// Exact pure yellow only: a blended edge pixel does not count.
bool IsYellow(QRgb c) {
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 0;
}

struct IndexedPictures : testing::Test {
    // Runs once before all IndexedPictures tests, so every test shares the same open index.
    static void SetUpTestSuite() { orgtest::OpenIndex(); }
    // Initialised for each test, so every test writes into a fresh scratch folder.
    std::string folder = pvtest::MakeScratchDir("pictures") + "/";
};

} // namespace

TEST(ThumbnailFit, SmallPictureIsEnlargedAndCentredOnYellow) {
    const platform::Image picture(40, 30, QColor(10, 200, 10));
    const QImage thumb = CThumbnailThread::FitPicture(picture, 64);
    ASSERT_EQ(thumb.size(), QSize(64, 64));
    // 64 x 48 in the middle: 8-pixel bands above and below
    for (int x : {0, 32, 63}) {
        EXPECT_TRUE(IsYellow(thumb.pixel(x, 0)));
        EXPECT_TRUE(IsYellow(thumb.pixel(x, 7)));
        EXPECT_FALSE(IsYellow(thumb.pixel(x, 8)));
        EXPECT_FALSE(IsYellow(thumb.pixel(x, 55)));
        EXPECT_TRUE(IsYellow(thumb.pixel(x, 56)));
        EXPECT_TRUE(IsYellow(thumb.pixel(x, 63)));
    }
}

TEST(ThumbnailFit, LargePictureGetsItsFittedSizeWithoutCanvas) {
    struct Case {
        QSize picture;
        int box;
        QSize thumb;
    } cases[] = {// single-precision scale, truncated: the long side may come out one short
                 {{800, 600}, 128, {127, 95}},
                 {{600, 800}, 64, {47, 63}},
                 {{129, 129}, 128, {127, 127}},
                 {{256, 128}, 128, {128, 64}},
                 {{128, 64}, 128, {128, 128}}}; // a picture inside the box gets the square canvas
    for (const Case& c : cases) {
        const platform::Image picture(c.picture.width(), c.picture.height(), Qt::gray);
        // Streams the picture's width so that a failure names its case.
        EXPECT_EQ(CThumbnailThread::FitPicture(picture, c.box).size(), c.thumb) << c.picture.width();
    }
}

TEST(ThumbnailFit, DecodedJpegIsFittedByItsFullSize) {
    const std::string path = orgtest::WriteJpeg(pvtest::MakeScratchDir() + "/big.jpg", 1600, 1200);
    const CThumbnailThread::Result r = Make(path, 64);
    EXPECT_TRUE(r.made);
    EXPECT_TRUE(r.fromJpeg);
    // The 1600 x 1200 JPEG fits a 64 box at 63 x 47, the same one-short truncation, and the source
    // size reports the full picture, not the decoded one.
    EXPECT_EQ(r.thumbnail.size(), QSize(63, 47));
    EXPECT_EQ(QSize(r.sourceWidth, r.sourceHeight), QSize(1600, 1200));
    // A plain picture has only the made flag, with no annotation flag.
    EXPECT_EQ(r.flags, THUMB_FLAG_MADE);
}

TEST(ThumbnailFit, UnreadableFilesGetTheFailurePicture) {
    const std::string folder = pvtest::MakeScratchDir();
    platform::WriteFileAtomically(folder + "/broken.jpg", "not a jpeg at all");
    ::mkfifo((folder + "/fifo.jpg").c_str(), 0600);
    for (const std::string& path : {folder + "/missing.jpg", folder + "/broken.jpg", folder + "/fifo.jpg"}) {
        const CThumbnailThread::Result r = Make(path, 48);
        EXPECT_EQ(r.flags, THUMB_FLAG_MADE) << path;
        // The flags still say made even though made is false.
        EXPECT_FALSE(r.made) << path; // the failure picture is not counted as made
        EXPECT_EQ(r.thumbnail.size(), QSize(48, 48)) << path;
    }
}

TEST_F(IndexedPictures, IndexHitWithoutCacheFileShowsTheFailurePicture) {
    const std::string path = orgtest::WriteJpeg(folder + "hit.jpg");
    const int32_t id = GetFilesDB().AddImage(path);
    ASSERT_GT(id, 0);
    ::unlink(GetThumbCachePath(id, GetFilesDB().GetDataFolder()).c_str());
    const CThumbnailThread::Result r = Make(path, 64, 1, id);
    EXPECT_FALSE(r.fromJpeg);
    EXPECT_FALSE(r.made);
    const QImage failure = CThumbnailThread::FitPicture(platform::Image(QImage(":/bitmaps/269.png")), 64);
    // Both images are converted to RGB32 so that only pixels are compared, not the image format.
    EXPECT_EQ(r.thumbnail.convertToFormat(QImage::Format_RGB32),
              failure.convertToFormat(QImage::Format_RGB32));
    // an id the index never gave has no cache path at all
    EXPECT_FALSE(Make(path, 64, 1, 0).made);
}

TEST_F(IndexedPictures, CachedBitmapAndItsAnnotationMark) {
    const std::string plain = orgtest::WriteJpeg(folder + "plain.jpg", 400, 300);
    const std::string noted = orgtest::WriteJpeg(folder + "noted.jpg", 400, 300);
    ASSERT_TRUE(orgtest::Annotate(noted, {"a tag"}));
    ASSERT_GT(GetFilesDB().AddImage(plain), 0);
    ASSERT_GT(GetFilesDB().AddImage(noted), 0);
    for (int size : {48, 64, 128}) {
        // These calls pass mode 0 and no id, yet both results are expected from the cache rather
        // than the JPEG.
        const CThumbnailThread::Result p = Make(plain, size);
        const CThumbnailThread::Result n = Make(noted, size);
        EXPECT_FALSE(p.fromJpeg) << size;
        EXPECT_FALSE(n.fromJpeg) << size;
        // the index marks the unannotated picture with 0x2: no mark at any size
        EXPECT_EQ(p.flags, THUMB_FLAG_MADE) << size;
        EXPECT_EQ(n.flags, THUMB_FLAG_MADE | THUMB_FLAG_ANNOTATED) << size;
        // the cached 127 x 95 bitmap is used as it is at 128, fitted again below it
        const QSize expected = size == 128 ? QSize(127, 95) : platform::FitIntoBox(127, 95, size, size);
        EXPECT_EQ(p.thumbnail.size(), expected) << size;
    }
}

TEST_F(IndexedPictures, ExcludedRowIsDecodedAndOfferedToTheIndex) {
    const std::string path = orgtest::WriteJpeg(folder + "excluded.jpg", 400, 300);
    ASSERT_TRUE(orgtest::Annotate(path, {"kept out"}));
    ASSERT_GT(GetFilesDB().AddImage(path), 0);
    GetFilesDB().RemoveImage(path, true); // marks the row with 0x1

    // Records what the model offers to the index. The calls arrive from the worker thread, so they
    // are stored under the mutex.
    struct Host : ThumbnailModelHost {
        std::mutex lock;
        std::vector<std::string> offered;
        bool noteGiven = false;
        QSize size;
        void ThumbReady(int) override {}
        void RunFinished() override {}
        bool AddToIndexIfAllowed(const std::string& p, int w, int h, int, CQuillNote* note,
                                 const platform::Image* picture, uint64_t) override {
            std::lock_guard guard(lock);
            offered.push_back(p);
            noteGiven = note != nullptr && note->HasAnnotation();
            size = {w, h};
            EXPECT_NE(picture, nullptr);
            return true;
        }
    } host;
    std::vector<OrganizerItem> items{{0, 0, 0, path, "excluded.jpg"}};
    {
        // The model lives in its own scope, so it is destroyed before the test reads what the host
        // recorded.
        ThumbnailModel model(&host);
        model.SetItems(&items);
        ASSERT_TRUE(model.AddItem(0));
        // Waits until the item has finished and the thread has stopped, so the offer has been
        // made.
        while (model.IsThreadRunning() || model.FinishedCount() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(model.IsAnnotated(0));
    }
    EXPECT_EQ(host.offered, std::vector<std::string>{path});
    EXPECT_TRUE(host.noteGiven);
    // The offer carries the full 400 x 300 size and the annotation read from the file.
    EXPECT_EQ(host.size, QSize(400, 300));
}
