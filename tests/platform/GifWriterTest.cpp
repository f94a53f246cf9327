#include "platform/GifWriter.h"
#include "support/TestIsolation.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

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

void ExpectNear(QRgb actual, QColor expected, int tolerance = 8) {
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance);
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance);
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance);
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
    ExpectNear(d.frames[0].pixel(5, 5), QColor(200, 30, 30));
    ExpectNear(d.frames[0].pixel(35, 5), QColor(20, 40, 220));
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
        ExpectNear(d.frames[0].pixel(15, 15), Qt::red);
        ExpectNear(d.frames[1].pixel(15, 15), Qt::green);
        ExpectNear(d.frames[2].pixel(15, 15), Qt::blue);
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
    ExpectNear(d.frames[0].pixel(128, 32), QColor(128, 128, 127), 24);
}

TEST(GifWriter, TransparencyBecomesWhiteAndSizesMayDiffer) {
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    std::string bytes;
    ASSERT_TRUE(platform::EncodeGif({{Image(clear), 10}, {Flat(20, 5, Qt::black), 10}}, bytes));
    const Decoded d = Decode(bytes);
    ASSERT_EQ(d.frames.size(), 2u);
    ExpectNear(d.frames[0].pixel(5, 5), Qt::white);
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
