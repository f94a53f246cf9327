#include "platform/JpegEncoder.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Noise over a ramp: every pixel differs, so a misplaced or repeated row changes the file.
QImage Picture(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, int(seed >> 24), (x + y) % 2 ? 255 : 90));
        }
    return image;
}

std::string ReadEncoded(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Band painter copying from source; counts its calls.
platform::JpegBandPainter CopyFrom(const QImage& source, std::atomic<int>& calls) {
    return [&source, &calls](QImage& band, int top) {
        ++calls;
        for (int y = 0; y < band.height(); ++y)
            std::copy_n(source.constScanLine(top + y), source.bytesPerLine(), band.scanLine(y));
        return true;
    };
}

// The encoder fed in bands, and the save that paints and encodes side by side, make the bytes the
// whole-picture encoder makes, whatever the band height.
TEST(JpegEncoder, BandsGiveTheBytesOfTheWholePicture) {
    const QImage source = Picture(61, 45);
    std::string whole;
    ASSERT_TRUE(platform::Image(source).EncodeJpeg(whole, 90));
    const std::string folder = pvtest::MakeScratchDir("bands");
    for (int rows : {1, 7, 16, 45, 60}) {
        SCOPED_TRACE(rows);
        std::string streamed;
        platform::JpegEncoder encoder([&streamed](const char* data, std::size_t n) {
            streamed.append(data, n);
            return true;
        });
        ASSERT_TRUE(encoder.Start(61, 45, 90));
        for (int top = 0; top < 45; top += rows)
            ASSERT_TRUE(encoder.WriteRows(source.copy(0, top, 61, std::min(rows, 45 - top))));
        ASSERT_TRUE(encoder.Finish());
        EXPECT_EQ(streamed, whole);

        const std::string out = folder + "/out.jpg";
        std::atomic<int> calls{0};
        ASSERT_TRUE(platform::SaveJpegInBands(out, source.size(), 90, platform::EvenBands(45, rows),
                                              CopyFrom(source, calls)));
        EXPECT_EQ(ReadEncoded(out), whole);
        EXPECT_EQ(calls.load(), (45 + rows - 1) / rows);
    }
    // Bands of any heights; heights that do not add up to the picture's are refused.
    std::atomic<int> calls{0};
    ASSERT_TRUE(platform::SaveJpegInBands(folder + "/uneven.jpg", source.size(), 90, {3, 30, 1, 11},
                                          CopyFrom(source, calls)));
    EXPECT_EQ(ReadEncoded(folder + "/uneven.jpg"), whole);
    for (const std::vector<int>& heights : std::vector<std::vector<int>>{{}, {44}, {40, 6}, {46, -1}})
        EXPECT_FALSE(platform::SaveJpegInBands(folder + "/bad.jpg", source.size(), 90, heights, CopyFrom(source, calls)));
    EXPECT_FALSE(fs::exists(folder + "/bad.jpg"));
}

// Pixels with alpha are laid on white, as the whole-picture encoder does.
TEST(JpegEncoder, TranslucentRowsAreFlattenedLikeTheWholePicture) {
    const QImage source = Picture(20, 10, QImage::Format_ARGB32);
    std::string whole, streamed;
    ASSERT_TRUE(platform::Image(source).EncodeJpeg(whole, 75));
    platform::JpegEncoder encoder([&streamed](const char* data, std::size_t n) {
        streamed.append(data, n);
        return true;
    });
    ASSERT_TRUE(encoder.Start(20, 10, 75));
    ASSERT_TRUE(encoder.WriteRows(source.copy(0, 0, 20, 4)));
    ASSERT_TRUE(encoder.WriteRows(source.copy(0, 4, 20, 6)));
    ASSERT_TRUE(encoder.Finish());
    EXPECT_EQ(streamed, whole);
}

// Rows that do not fit the picture, a finish before the last row, and a sink that refuses all fail,
// and the encoder stays failed.
TEST(JpegEncoder, MisfitRowsAndRefusedBytesFail) {
    struct Case {
        const char* what;
        int width;
        QList<int> bands; // heights of the bands written
        bool sinkTakes;
        bool rowsOk;
    };
    const Case cases[] = {
        {"too wide", 11, {8}, true, false},
        {"more rows than the picture", 10, {5, 4}, true, false},
        {"finished early", 10, {7}, true, true},
        {"sink refuses", 10, {8}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::JpegEncoder encoder([&c](const char*, std::size_t) { return c.sinkTakes; });
        ASSERT_TRUE(encoder.Start(10, 8, 90));
        bool rows = true;
        for (int h : c.bands)
            rows = encoder.WriteRows(Picture(c.width, h)) && rows;
        EXPECT_EQ(rows, c.rowsOk);
        EXPECT_FALSE(encoder.Finish());
        EXPECT_NE(encoder.LastError(), platform::ImageError::None);
        EXPECT_FALSE(encoder.WriteRows(Picture(10, 1)));
    }
    platform::JpegEncoder empty([](const char*, std::size_t) { return true; });
    EXPECT_FALSE(empty.Start(0, 8, 90));
}

// A painter that gives up or throws half-way, and a file that cannot be written, stop the save:
// the old file stays as it was and no temporary file is left; painting stops soon after a failed
// write.
TEST(JpegEncoder, FailedBandSaveLeavesTheOldFile) {
    const QImage source = Picture(40, 64);
    const std::string folder = pvtest::MakeScratchDir("failed");
    const std::string out = folder + "/out.jpg";
    {
        std::ofstream(out) << "old";
    }
    for (int failAt : {0, 3}) {
        for (bool throws : {false, true}) {
            SCOPED_TRACE(std::to_string(failAt) + (throws ? " throws" : " refuses"));
            int calls = 0;
            EXPECT_FALSE(platform::SaveJpegInBands(out, source.size(), 90, platform::EvenBands(64, 4), [&](QImage& band, int top) {
                if (calls++ == failAt) {
                    if (throws)
                        throw std::runtime_error("no memory");
                    return false;
                }
                band.fill(Qt::red);
                return top >= 0;
            }));
            EXPECT_EQ(calls, failAt + 1);
            EXPECT_EQ(ReadEncoded(out), "old");
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
        }
    }
    std::atomic<int> calls{0};
    EXPECT_FALSE(platform::SaveJpegInBands(folder + "/missing/out.jpg", source.size(), 90, platform::EvenBands(64, 1),
                                           CopyFrom(source, calls)));
    EXPECT_LT(calls.load(), 64);
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

} // namespace
