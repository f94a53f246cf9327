#include "app/editor/ReducedPicture.h"
#include "support/Quadrants.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using pvtest::Quadrants;

int Difference(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

struct SizeCase {
    QSize picture, largest, expected;
};

class ReducedSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ReducedSizeTest, CoversTheLargestDisplayOrKeepsThePicture) {
    const SizeCase c = GetParam();
    const QSize size = ReducedPicture::ReducedSize(c.picture, c.largest);
    EXPECT_EQ(size, c.expected);
    if (size != c.picture) {
        EXPECT_GE(size.width(), c.largest.width());
        EXPECT_GE(size.height(), c.largest.height());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReducedSizeTest,
    testing::Values(SizeCase{{6000, 4000}, {1920, 1080}, {1920, 1280}}, // landscape
                    SizeCase{{4000, 6000}, {1920, 1080}, {1920, 2880}}, // portrait: the width decides
                    SizeCase{{3000, 2000}, {1920, 1080}, {1920, 1280}}, // 41 % of the pixels
                    SizeCase{{2400, 1600}, {1920, 1080}, {2400, 1600}}, // 64 %: not worth a copy
                    SizeCase{{1000, 700}, {1920, 1080}, {1000, 700}},   // smaller than the screen
                    SizeCase{{20000, 10}, {1920, 1080}, {20000, 10}},   // a strip shorter than the screen
                    SizeCase{{6000, 4000}, {0, 0}, {6000, 4000}},       // no screen known
                    SizeCase{{0, 0}, {1920, 1080}, {0, 0}}));

TEST(ReducedPicture, TheCopyServesDisplaysItHoldsOfThatPictureOnly) {
    const QImage picture = Quadrants(2400, 1600);
    ReducedPicture reduced;
    reduced.Prepare(picture, {800, 600});
    const QImage* copy = reduced.For(picture, {800, 533});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size(), QSize(900, 600));
    // Each quarter keeps its colour.
    for (QPoint at : {QPoint(1, 1), QPoint(898, 1), QPoint(1, 598), QPoint(898, 598)})
        EXPECT_LE(Difference(copy->pixel(at), picture.pixel(at.x() * 8 / 3, at.y() * 8 / 3)), 6)
            << at.x() << "," << at.y();
    // A display larger than the copy on either axis is scaled from the picture itself.
    EXPECT_EQ(reduced.For(picture, {901, 500}), nullptr);
    EXPECT_EQ(reduced.For(picture, {800, 601}), nullptr);
    // Another picture of the same size, and this one once changed, are not served a stale copy.
    EXPECT_EQ(reduced.For(Quadrants(2400, 1600), {800, 533}), nullptr);
    QImage changed = picture;
    changed.setPixel(0, 0, qRgb(0, 0, 0));
    EXPECT_EQ(reduced.For(changed, {800, 533}), nullptr);
    EXPECT_NE(reduced.For(picture, {800, 533}), nullptr);
    reduced.Clear();
    EXPECT_EQ(reduced.For(picture, {800, 533}), nullptr);
}

// The display the view expects next is made too, with the very pixels the paint would scale from the
// reduced copy; other displays the copy holds still get the reduced copy.
TEST(ReducedPicture, TheLikelyDisplayIsMadeAtItsSize) {
    const QImage picture = Quadrants(2400, 1600);
    ReducedPicture reduced;
    reduced.Prepare(picture, {800, 600}, {810, 540});
    const QImage* likely = reduced.For(picture, {810, 540});
    ASSERT_NE(likely, nullptr);
    EXPECT_EQ(likely->size(), QSize(810, 540));
    const QImage* copy = reduced.For(picture, {800, 533});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size(), QSize(900, 600));
    EXPECT_EQ(*likely, copy->scaled(810, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // A later guess for the same copy starts nothing: that display is scaled by the paint.
    reduced.Prepare(picture, {800, 600}, {600, 400});
    EXPECT_EQ(reduced.For(picture, {600, 400})->size(), QSize(900, 600));
    // A guess larger than the copy is not made.
    ReducedPicture larger;
    larger.Prepare(picture, {800, 600}, {1000, 600});
    EXPECT_EQ(larger.For(picture, {1000, 600}), nullptr);
    EXPECT_EQ(larger.For(picture, {900, 600})->size(), QSize(900, 600));
}

TEST(ReducedPicture, ASmallPictureGetsNoCopy) {
    const QImage picture = Quadrants(1000, 700);
    ReducedPicture reduced;
    reduced.Prepare(picture, {800, 600});
    EXPECT_EQ(reduced.For(picture, {500, 350}), nullptr);
}

// The worker reads its own reference to the pixels while this thread changes, replaces and drops
// pictures; the copy is read only once the worker has ended.
TEST(ReducedPicture, PicturesChangedOrDroppedWhileTheWorkerRuns) {
    ReducedPicture reduced;
    QImage picture = Quadrants(2400, 1600);
    reduced.Prepare(picture, {800, 600});
    picture.fill(Qt::black); // detaches: the worker goes on with the old pixels
    reduced.Prepare(picture, {800, 600});
    const QImage* copy = reduced.For(picture, {800, 533});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pixel(450, 300), qRgb(0, 0, 0));
    for (int i = 0; i < 3; ++i) {
        reduced.Prepare(Quadrants(2400 + i, 1600), {800, 600});
        picture = QImage();
    }
    // Destroyed with a worker possibly still at work: it is joined.
}

} // namespace
