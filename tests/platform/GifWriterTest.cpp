#include "platform/GifWriter.h"
#include "support/ColourNear.h"
#include "support/GifRead.h"
#include "support/TestIsolation.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cstdlib>

#include <gtest/gtest.h>

using platform::GifFrame;
using platform::Image;

namespace {

Image Flat(int w, int h, QColor colour) {
    return Image(w, h, colour);
}

struct Decoded {
    std::vector<QImage> frames;
    std::vector<int> delaysMs;
    int loopCount = -2;
};

Decoded Decode(const std::string& bytes) {
    QByteArray data(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    Decoded out;
    QImage frame;
    while (reader.read(&frame)) {
        out.frames.push_back(frame);
        out.delaysMs.push_back(reader.nextImageDelay());
    }
    out.loopCount = reader.loopCount();
    return out;
}

// Within what this format keeps of a flat colour.
void ExpectGifNear(QRgb actual, QColor expected, int tolerance = 8) {
    pvtest::ExpectNear(actual, expected, tolerance);
}

} // namespace

TEST(GifWriter, SingleFrameKeepsItsColours) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QPainter(&img).fillRect(20, 0, 20, 20, QColor(20, 40, 220));
    std::string bytes;
    ASSERT_TRUE(platform::EncodeGif({{Image(img), 0}}, bytes));
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0].size(), QSize(40, 20));
    ExpectGifNear(d.frames[0].pixel(5, 5), QColor(200, 30, 30));
    ExpectGifNear(d.frames[0].pixel(35, 5), QColor(20, 40, 220));
}

TEST(GifWriter, AnimationHasEveryFrameDelayAndLoop) {
    const std::vector<GifFrame> frames = {
        {Flat(30, 30, Qt::red), 50}, {Flat(30, 30, Qt::green), 120}, {Flat(30, 30, Qt::blue), 7}};
    struct Case {
        int loop;
        int readBack; // QImageReader: -1 forever
    };
    for (const Case& c : {Case{0, -1}, Case{3, 3}}) {
        std::string bytes;
        ASSERT_TRUE(platform::EncodeGif(frames, bytes, c.loop));
        const Decoded d = Decode(bytes);
        ASSERT_EQ(d.frames.size(), 3u);
        EXPECT_EQ(d.delaysMs, (std::vector<int>{500, 1200, 70}));
        EXPECT_EQ(d.loopCount, c.readBack);
        ExpectGifNear(d.frames[0].pixel(15, 15), Qt::red);
        ExpectGifNear(d.frames[1].pixel(15, 15), Qt::green);
        ExpectGifNear(d.frames[2].pixel(15, 15), Qt::blue);
    }
}

TEST(GifWriter, ManyColoursAreReducedNotRefused) {
    QImage ramp(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.setPixel(x, y, qRgb(x, y * 4, 255 - x));
    std::string bytes;
    ASSERT_TRUE(platform::EncodeGif({{Image(ramp), 0}}, bytes));
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.frames.size(), 1u);
    ExpectGifNear(d.frames[0].pixel(128, 32), QColor(128, 128, 127), 24);
}

TEST(GifWriter, TransparencyBecomesWhiteAndSizesMayDiffer) {
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    std::string bytes;
    ASSERT_TRUE(platform::EncodeGif({{Image(clear), 10}, {Flat(20, 5, Qt::black), 10}}, bytes));
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.frames.size(), 2u);
    ExpectGifNear(d.frames[0].pixel(5, 5), Qt::white);
}

TEST(GifWriter, RefusesNothingToWrite) {
    std::string bytes = "kept";
    EXPECT_FALSE(platform::EncodeGif({}, bytes));
    EXPECT_FALSE(platform::EncodeGif({{Image(), 10}}, bytes));
    EXPECT_EQ(bytes, "kept");
    const std::string dir = pvtest::MakeScratchDir();
    EXPECT_TRUE(platform::SaveGif(dir + "/a.gif", {{Flat(4, 4, Qt::red), 0}}));
    EXPECT_FALSE(platform::SaveGif(dir + "/missing/a.gif", {{Flat(4, 4, Qt::red), 0}}));
}

// The key colour gets an exact entry of its own, flagged transparent; a colour close to it (which a
// median-cut cell would merge with it) stays opaque and every other pixel keeps its colour.
TEST(GifWriter, KeyColourBecomesTheTransparentIndex) {
    const QRgb key = qRgb(255, 142, 255);
    QImage img(30, 10, QImage::Format_RGB32);
    img.fill(key);
    QPainter p(&img);
    p.fillRect(0, 0, 10, 10, QColor(250, 140, 250)); // almost the key colour
    p.fillRect(20, 0, 10, 10, Qt::black);
    p.end();
    GifFrame plain{Image(img), 7};
    GifFrame keyed{Image(img), 9};
    keyed.transparentColor = key;
    std::string bytes;
    ASSERT_TRUE(platform::EncodeGif({plain, keyed}, bytes));
    const pvtest::GifRead gif = pvtest::ReadGif(bytes);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[0].transparent, -1);
    const pvtest::GifReadFrame& f = gif.frames[1];
    ASSERT_GE(f.transparent, 0);
    EXPECT_EQ(f.palette.at(size_t(f.transparent)), 0xFF8EFFu);
    EXPECT_EQ(f.delay, 9);
    EXPECT_TRUE(f.IsTransparent(15, 5));
    EXPECT_FALSE(f.IsTransparent(5, 5));
    EXPECT_FALSE(f.IsTransparent(25, 5));
    EXPECT_EQ(f.Rgb(25, 5), 0x000000u);
    ExpectGifNear(QColor::fromRgb(f.Rgb(5, 5)).rgb(), QColor(250, 140, 250));
    // A frame that is all key colour is all transparent.
    QImage allKey(4, 4, QImage::Format_RGB32);
    allKey.fill(key);
    GifFrame empty{Image(allKey), 0};
    empty.transparentColor = key;
    ASSERT_TRUE(platform::EncodeGif({empty}, bytes));
    const pvtest::GifRead blank = pvtest::ReadGif(bytes);
    ASSERT_TRUE(blank.ok);
    EXPECT_TRUE(blank.frames.at(0).IsTransparent(3, 3));
}

// A smooth two-way ramp with far more shades than a palette holds: dithering mixes neighbouring
// entries, so the average over an area stays close to the original, while without it whole
// patches take one entry.
TEST(GifWriter, DitheringKeepsTheAverageOfARamp) {
    QImage ramp(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x, y * 4, 100));
    // Mean absolute error of the 8 x 8 blocks' average red and green, per pixel.
    auto blockError = [&ramp](const pvtest::GifReadFrame& f) {
        long long error = 0;
        for (int by = 0; by < 64; by += 8)
            for (int bx = 0; bx < 256; bx += 8)
                for (int shift : {16, 8}) {
                    long long sum = 0, want = 0;
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x) {
                            sum += (f.Rgb(x, y) >> shift) & 0xFF;
                            want += (ramp.pixel(x, y) >> shift) & 0xFF;
                        }
                    error += std::llabs(sum - want);
                }
        return double(error) / (256 * 64 * 2);
    };
    std::string plainBytes, ditheredBytes;
    GifFrame dithered{Image(ramp), 0};
    dithered.dither = true;
    ASSERT_TRUE(platform::EncodeGif({{Image(ramp), 0}}, plainBytes));
    ASSERT_TRUE(platform::EncodeGif({dithered}, ditheredBytes));
    const pvtest::GifRead plain = pvtest::ReadGif(plainBytes), mixed = pvtest::ReadGif(ditheredBytes);
    ASSERT_TRUE(plain.ok && mixed.ok);
    const double plainError = blockError(plain.frames[0]), mixedError = blockError(mixed.frames[0]);
    EXPECT_LT(mixedError, plainError);
    EXPECT_LT(mixedError, 1.0);
}
