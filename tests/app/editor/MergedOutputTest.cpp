/*
 * GoogleTest table tests of MergedOutput's pure helpers. They cover the names derived from a
 * picture path, the temporary merged copy and the output rectangle built from mat, zoom and scale.
 * They also cover the size limits for a merged picture and the size of an upload copy. Each case
 * is named in its failure output by SCOPED_TRACE or a streamed message.
 */
#include "app/editor/MergedOutput.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(MergedOutput, FileNameHelpers) {
    struct Case {
        const char* path;
        const char* merged;
        const char* animation;
        const char* xml;
    };
    // With a '/', the name is the last path part minus its last extension, plus " Merged.jpg",
    // ".gif" or ".xml". Without one, fixed names are used.
    const Case cases[] = {
        {"/photos/beach.jpg", "beach Merged.jpg", "beach.gif", "beach.xml"},
        // Only the last extension goes.
        {"/photos/beach.day.jpg", "beach.day Merged.jpg", "beach.day.gif", "beach.day.xml"},
        {"/photos/README", "README Merged.jpg", "README.gif", "README.xml"},
        // A dot in a folder name is not the file's extension.
        {"/photos.old/beach", "beach Merged.jpg", "beach.gif", "beach.xml"},
        {"./beach.jpg", "beach Merged.jpg", "beach.gif", "beach.xml"},
        // Without any '/': the fixed names.
        {"beach.jpg", "Merged.jpg", "Animation.gif", "Exported.xml"},
        {"", "Merged.jpg", "Animation.gif", "Exported.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(MakeMergedFileName(path), QString::fromUtf8(c.merged));
        EXPECT_EQ(MakeAnimationFileName(path), QString::fromUtf8(c.animation));
        EXPECT_EQ(MakeTagsXmlFileName(path), QString::fromUtf8(c.xml));
    }
}

// The temporary merged copy keeps the visible name, in a private folder, and two copies of the
// same picture never share a file.
TEST(MergedOutput, TempMergedFileNames) {
    // Two calls for the same path must give two distinct files that already exist, each still
    // named "beach Merged.jpg".
    const QString a = MakeTempMergedFileName(QStringLiteral("/photos/beach.jpg"));
    const QString b = MakeTempMergedFileName(QStringLiteral("/photos/beach.jpg"));
    const QString bare = MakeTempMergedFileName(QStringLiteral("beach.jpg"));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).fileName(), QStringLiteral("beach Merged.jpg"));
    EXPECT_EQ(QFileInfo(b).fileName(), QStringLiteral("beach Merged.jpg"));
    EXPECT_TRUE(QFileInfo(a).isFile());
    // A bare name still gets an absolute path in a folder.
    EXPECT_TRUE(bare.startsWith(QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(bare).fileName(), QStringLiteral("Merged.jpg"));
}

TEST(MergedOutput, OutputRectTruncatesEachSide) {
    struct Case {
        IntRect mat;
        float zoom, scale;
        IntRect out;
    };
    // Each side is divided by zoom, multiplied by scale and truncated toward zero. For example,
    // -31 at scale 0.5 gives -15.5, which becomes -15, and 211 gives 105. In the zoom 0.25 row, 50
    // / 0.25 * 0.5 gives 100.
    const Case cases[] = {
        {{0, 0, 200, 100}, 1.0f, 1.0f, {0, 0, 200, 100}},
        {{0, 0, 201, 101}, 1.0f, 0.5f, {0, 0, 100, 50}},
        // A mat larger than the picture; negative sides truncate toward zero.
        {{-30, -10, 210, 110}, 1.0f, 0.5f, {-15, -5, 105, 55}},
        {{-31, -11, 211, 111}, 1.0f, 0.5f, {-15, -5, 105, 55}},
        // Display units at zoom 0.5 taken back to picture pixels.
        {{-15, -5, 105, 55}, 0.5f, 1.0f, {-30, -10, 210, 110}},
        {{0, 0, 50, 40}, 0.25f, 0.5f, {0, 0, 100, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergedOutputRect(c.mat, c.zoom, c.scale), c.out)
            << c.mat.left << "," << c.mat.top << "," << c.mat.right << "," << c.mat.bottom << " zoom " << c.zoom
            << " scale " << c.scale;
    // Zoom 0 yields an empty rectangle instead of a division by zero.
    EXPECT_EQ(MergedOutputRect({0, 0, 10, 10}, 0.0f, 1.0f), IntRect{});
}

TEST(MergedOutput, SizeBounds) {
    // The cases bound each side to 1..32000 and the area to 200,000,000 pixels: 32000 x 6250 is
    // exactly that limit, and one more row exceeds it.
    EXPECT_TRUE(MergedSizeAllowed(1, 1));
    EXPECT_TRUE(MergedSizeAllowed(32000, 6250));
    EXPECT_FALSE(MergedSizeAllowed(32000, 6251)); // over 200 megapixels
    EXPECT_FALSE(MergedSizeAllowed(32001, 1));
    EXPECT_FALSE(MergedSizeAllowed(1, 32001));
    EXPECT_FALSE(MergedSizeAllowed(0, 10));
    EXPECT_FALSE(MergedSizeAllowed(10, -1));
}

TEST(MergedOutput, UploadCopySizes) {
    struct Case {
        int w, h, nw, nh;
    };
    // The longer side is capped at 1024 with the ratio kept and truncated: 3000x2000 gives 2000 *
    // 1024 / 3000 = 682.67, so 682. A side that would shrink to 0.03 still comes out as 1, and
    // pictures within 1024 keep their size.
    const Case cases[] = {
        {3000, 2000, 1024, 682}, {2000, 3000, 682, 1024}, {1024, 1024, 1024, 1024},
        {1025, 1025, 1024, 1024}, {800, 600, 800, 600},    {1024, 100, 1024, 100},
        {100000, 3, 1024, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadCopySize(c.w, c.h), QSize(c.nw, c.nh)) << c.w << "x" << c.h;
}
