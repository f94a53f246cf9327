/*
 * Tests platform::Image: the arithmetic for fitting into a box and for choosing a JPEG decode
 * scale, JPEG encode and decode, and how chroma sampling and ICC profiles pass through transforms.
 * It also covers how broken, oversized or unopenable input is reported, saving and loading each
 * file format, scaling quality, rotation and cropping. Pictures come from Quadrants, whose
 * quarters ExpectQuadrants checks as red, green, blue and white, or from EncodeJpegRows, which
 * fills each row through a callback so the tests control the exact bytes a decoder sees. Colour
 * checks allow a tolerance because JPEG is lossy. Failures are checked through the return value,
 * LastError and IsNull together.
 */
#include "platform/Image.h"
#include "platform/AtomicFile.h"
#include "support/ColourNear.h"
#include "support/JpegEncode.h"
#include "support/JpegTraits.h"
#include "support/Quadrants.h"
#include "support/TestIsolation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <thread>

using platform::Image;
using platform::ImageError;

namespace {

using pvtest::Quadrants;

// Encodes through Image::EncodeJpeg itself; a failure marks the test failed but still returns
// whatever bytes were made.
std::string JpegOf(const QImage& img, int quality = 90) {
    std::string bytes;
    EXPECT_TRUE(Image(img).EncodeJpeg(bytes, quality));
    return bytes;
}

// Within what this format keeps of a flat colour.
void ExpectJpegNear(QRgb actual, QColor expected, int tolerance = 12) {
    // The default tolerance of 12 per channel covers what JPEG loses on a flat colour.
    pvtest::ExpectNear(actual, expected, tolerance);
}

// Samples the centre of each quarter: (w/4, h/4) top left red, (3w/4, h/4) top right green, (w/4,
// 3h/4) bottom left blue, (3w/4, 3h/4) bottom right white.
void ExpectQuadrants(const QImage& img) {
    const int w = img.width(), h = img.height();
    ExpectJpegNear(img.pixel(w / 4, h / 4), QColor(255, 0, 0));
    ExpectJpegNear(img.pixel(3 * w / 4, h / 4), QColor(0, 255, 0));
    ExpectJpegNear(img.pixel(w / 4, 3 * h / 4), QColor(0, 0, 255));
    ExpectJpegNear(img.pixel(3 * w / 4, 3 * h / 4), QColor(255, 255, 255));
}

} // namespace

TEST(ImageGeometry, FitIntoBoxKeepsTheSinglePrecisionRule) {
    struct Case {
        int w, h, fitW, fitH;
    };
    // 800x600 gives 127x95 while 4000x3000 of the same ratio gives 128x96, so the result is not
    // plain ratio arithmetic. Pictures smaller than the box, 64x64 and 1x1, are enlarged to fill
    // it, and 10000x1 keeps a height of 1.
    const Case cases[] = {
        {4000, 3000, 128, 96}, {3000, 4000, 96, 128}, {800, 600, 127, 95}, {129, 129, 127, 127},
        {100, 50, 127, 63},    {64, 64, 128, 128},    {1, 1, 128, 128},    {10000, 1, 127, 1},
    };
    for (const Case& c : cases) {
        const QSize fit = platform::FitIntoBox(c.w, c.h, 128, 128);
        EXPECT_EQ(fit, QSize(c.fitW, c.fitH)) << c.w << "x" << c.h;
    }
    // A zero side gives an empty size.
    EXPECT_TRUE(platform::FitIntoBox(0, 10, 128, 128).isEmpty());
}

TEST(ImageGeometry, FitIntoNonSquareBoxNeverOverflows) {
    // Height binds first: 100x90 into 200x50 gives 55x50, since 100 * 50 / 90 is 55.5 and the
    // width is rounded down. For 100x200 into 50x300 width binds, giving 50x100.
    EXPECT_EQ(platform::FitIntoBox(100, 90, 200, 50), QSize(55, 50));
    EXPECT_EQ(platform::FitIntoBox(100, 200, 50, 300), QSize(50, 100));
}

TEST(ImageGeometry, JpegScaleIsTheSmallestThatHoldsTheNeed) {
    struct Case {
        int w, h, needW, needH, eighths;
    };
    // Each result is the smallest n in eighths whose output, rounded up, covers the need on both
    // sides. 1000x750 at 2/8 gives 250 wide, under 256, so 3/8 is chosen (375x282). 300x200 at 7/8
    // gives 175 high, under 192, so 8/8. 9x9 at 1/8 rounds up to 2x2, which covers 2x2.
    const Case cases[] = {
        {4000, 3000, 256, 192, 1}, {1600, 1200, 256, 192, 2}, {1000, 750, 256, 192, 3},
        {300, 240, 256, 192, 7},   {300, 200, 256, 192, 8},   {9, 9, 2, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::JpegScaleEighths(c.w, c.h, QSize(c.needW, c.needH)), c.eighths)
            << c.w << "x" << c.h;
}

TEST(ImageJpeg, EncodeThenDecodeKeepsSizeAndColours) {
    const std::string bytes = JpegOf(Quadrants(64, 48));
    Image img;
    ASSERT_TRUE(img.LoadJpegData(bytes));
    EXPECT_EQ(img.Size(), QSize(64, 48));
    EXPECT_EQ(img.SourceSize(), QSize(64, 48));
    ExpectQuadrants(img.Pixels());
    QSize header;
    // ReadJpegSize reads the size from the header without a full decode.
    ASSERT_TRUE(Image::ReadJpegSize(bytes, header));
    EXPECT_EQ(header, QSize(64, 48));
}

TEST(ImageJpeg, QualityChangesTheEncoding) {
    QImage noise(64, 64, QImage::Format_RGB32);
    // A fixed seed makes the noise the same on every run, so the size comparison is repeatable.
    std::srand(7);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb(std::rand() % 256, std::rand() % 256, std::rand() % 256));
    EXPECT_LT(JpegOf(noise, 30).size(), JpegOf(noise, 95).size());
}

TEST(ImageJpeg, ReducedDecodeForABoxKeepsTheSourceSize) {
    const std::string bytes = JpegOf(Quadrants(1600, 1200));
    Image img;
    // With these options the 1600x1200 source decodes at a quarter, 400x300, while SourceSize
    // still reports the full size.
    ASSERT_TRUE(img.LoadJpegData(bytes, {128, 128, 2}));
    EXPECT_EQ(img.Size(), QSize(400, 300));
    EXPECT_EQ(img.SourceSize(), QSize(1600, 1200));
    ExpectQuadrants(img.Pixels());
}

// Pixels with detail in every channel, so that colour smoothing at the edges of a part shows.
std::string NoisyJpeg(int w, int h, int components, J_COLOR_SPACE space,
                      const pvtest::JpegEncodeOptions& options) {
    // The seed is set once per picture and rand is called inside the row callback, so the pixels
    // depend on rows being produced in order, top to bottom.
    std::srand(11);
    return pvtest::EncodeJpegRows(
        w, h, components, space, 92,
        [w, components](int y, std::vector<unsigned char>& row) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < components; ++c)
                    row[std::size_t(x * components + c)] =
                        static_cast<unsigned char>((x * (3 + c) + y * (5 - c) + std::rand() % 64) & 0xFF);
        },
        options);
}

// A part decodes to exactly the pixels the whole decode has there, wherever it lies, and the rows
// below it are never needed.
TEST(ImageJpeg, RegionDecodeGivesTheWholeDecodesPixels) {
    const struct {
        const char* name;
        std::string bytes;
    } pictures[] = {
        {"colour 4:2:0", NoisyJpeg(301, 203, 3, JCS_RGB, {})},
        {"colour 4:2:2", NoisyJpeg(301, 203, 3, JCS_RGB, {JCS_UNKNOWN, false, 2, 1})},
        {"progressive", NoisyJpeg(301, 203, 3, JCS_RGB, {JCS_UNKNOWN, true})},
        {"grey", NoisyJpeg(301, 203, 1, JCS_GRAYSCALE, {})},
        {"cmyk", NoisyJpeg(301, 203, 4, JCS_CMYK, {})},
    };
    // The picture is 301x203, not a multiple of 8 or 16, so parts cross block edges. The regions
    // include one past the right and bottom edges, one with a negative origin, the whole picture
    // and the single last pixel.
    const QRect regions[] = {QRect(0, 0, 120, 80),  QRect(37, 53, 101, 77),  QRect(250, 150, 200, 200),
                             QRect(0, 0, 301, 203), QRect(-10, -10, 30, 30), QRect(300, 202, 1, 1)};
    for (const auto& picture : pictures) {
        Image whole;
        ASSERT_TRUE(whole.LoadJpegData(picture.bytes)) << picture.name;
        for (const QRect& region : regions) {
            SCOPED_TRACE(testing::Message() << picture.name << " " << region.x() << "," << region.y() << " "
                                            << region.width() << "x" << region.height());
            // The expected part is the region clipped to the picture: (250,150,200,200) becomes
            // (250,150,51,53), and (-10,-10,30,30) becomes (0,0,20,20).
            const QRect part = region.intersected(QRect(0, 0, 301, 203));
            Image cut;
            ASSERT_TRUE(cut.LoadJpegRegion(picture.bytes, region));
            EXPECT_EQ(cut.SourceSize(), QSize(301, 203));
            // Exact QImage equality, not a tolerance: the region decode must reproduce the whole
            // decode's pixels bit for bit.
            EXPECT_EQ(cut.Pixels(), whole.Pixels().copy(part));
        }
    }
    // Only the rows down to the part's last are read: a file cut below them still gives the part.
    const std::string bytes = NoisyJpeg(301, 203, 3, JCS_RGB, {});
    Image top;
    EXPECT_TRUE(top.LoadJpegRegion(bytes.substr(0, bytes.size() / 2), QRect(0, 0, 301, 40)));
    Image bottom;
    EXPECT_FALSE(bottom.LoadJpegRegion(bytes.substr(0, bytes.size() / 2), QRect(0, 160, 301, 40)));
    // A part outside the picture, or bytes that are no picture, fail.
    Image none;
    EXPECT_FALSE(none.LoadJpegRegion(bytes, QRect(400, 400, 10, 10)));
    EXPECT_FALSE(none.LoadJpegRegion("not a picture", QRect(0, 0, 10, 10)));
    // After only failed loads the image stays null.
    EXPECT_TRUE(none.IsNull());
}

// What a JPEG source says of its colours and chroma goes with the picture through every change and
// into every JPEG made of it: its sampling, and its ICC profile when that describes RGB data.
TEST(ImageJpeg, SamplingAndColourProfileGoWithThePicture) {
    struct Case {
        const char* name;
        int lumaH, lumaV;
        std::string icc;
        QSize sampling;
        bool keepsProfile;
    };
    // The 150000-byte profile is longer than one JPEG marker segment can hold, so it has to be
    // split on writing and joined on reading. The grey profile is dropped because it does not
    // describe RGB pixels.
    const Case cases[] = {
        {"4:4:4 with an RGB profile", 1, 1, pvtest::FakeIccProfile("RGB "), {1, 1}, true},
        {"4:2:2 without a profile", 2, 1, "", {2, 1}, false},
        {"4:2:0 with a long RGB profile", 2, 2, pvtest::FakeIccProfile("RGB ", 150000), {2, 2}, true},
        {"a grey profile does not describe RGB pixels", 1, 1, pvtest::FakeIccProfile("GRAY"), {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pvtest::JpegEncodeOptions options;
        options.lumaH = c.lumaH;
        options.lumaV = c.lumaV;
        options.icc = c.icc;
        const std::string source = pvtest::EncodeJpegRows(
            48, 32, 3, JCS_RGB, 92,
            [](int y, std::vector<unsigned char>& row) {
                for (std::size_t x = 0; x < row.size(); ++x)
                    row[x] = static_cast<unsigned char>((x * 5 + std::size_t(y) * 3) & 0xFF);
            },
            options);
        Image img;
        ASSERT_TRUE(img.LoadJpegData(source));
        EXPECT_EQ(img.ChromaSampling(), c.sampling);
        EXPECT_EQ(img.IccProfile(), c.keepsProfile ? c.icc : std::string());

        struct Made {
            const char* how;
            Image image;
            QSize sampling;
        };
        // A quarter turn swaps the sampling's axes, so 2x1 becomes 1x2; a half turn keeps it.
        const Made made[] = {
            {"as it is", img, c.sampling},
            {"scaled", img.Scaled(30, 20), c.sampling},
            {"cut", img.Cropped(QRect(4, 4, 16, 16)), c.sampling},
            {"turned a quarter", img.Rotated(1), c.sampling.transposed()},
            {"turned half", img.Rotated(2), c.sampling},
        };
        for (const Made& m : made) {
            SCOPED_TRACE(m.how);
            std::string encoded;
            ASSERT_TRUE(m.image.EncodeJpeg(encoded, 90));
            const pvtest::JpegTraits traits = pvtest::ReadJpegTraits(encoded);
            ASSERT_TRUE(traits.ok);
            EXPECT_EQ(QSize(traits.lumaH, traits.lumaV), m.sampling);
            // Every JPEG written carries 1x1 chroma factors; only the luma factors change.
            EXPECT_EQ(QSize(traits.chromaH, traits.chromaV), QSize(1, 1));
            EXPECT_EQ(traits.icc, c.keepsProfile ? c.icc : std::string());
        }
    }
    // A picture not decoded from a JPEG is written 4:2:0 without a profile.
    std::string plain;
    // Uses EncodeJpeg's default quality.
    ASSERT_TRUE(Image(Quadrants(16, 16)).EncodeJpeg(plain));
    const pvtest::JpegTraits traits = pvtest::ReadJpegTraits(plain);
    EXPECT_EQ(QSize(traits.lumaH, traits.lumaV), QSize(2, 2));
    EXPECT_EQ(traits.iccSegments, 0);
}

TEST(ImageJpeg, GreyscaleDecodesToRgb) {
    QImage grey(32, 32, QImage::Format_Grayscale8);
    grey.fill(QColor(90, 90, 90));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // Encoded by Qt's own writer, then read through the generic LoadData path instead of the
    // JPEG-only loader.
    ASSERT_TRUE(grey.save(&buffer, "JPG"));
    Image img;
    ASSERT_TRUE(img.LoadData(std::string_view(encoded.constData(), size_t(encoded.size()))));
    ExpectJpegNear(img.Pixels().pixel(5, 5), QColor(90, 90, 90), 3);
}

// A CMYK JPEG as print software writes it (Adobe marker, inverted values).
std::string CmykJpeg(const unsigned char cmyk[4], int w, int h) {
    // Each pixel gets the same four bytes; the loop stops once fewer than four bytes of the row
    // remain.
    return pvtest::EncodeJpegRows(w, h, 4, JCS_CMYK, 0, [cmyk](int, std::vector<unsigned char>& row) {
        for (std::size_t x = 0; x + 4 <= row.size(); x += 4)
            std::copy(cmyk, cmyk + 4, row.begin() + std::ptrdiff_t(x));
    });
}

TEST(ImageJpeg, CmykDecodesToRgb) {
    struct Case {
        unsigned char cmyk[4];
        QColor rgb;
    };
    // Values are stored inverted, so 255 means no ink. {255,0,0,255} is no cyan, full magenta,
    // full yellow and no black, which is red. {255,255,255,0} is full black only.
    const Case cases[] = {{{255, 0, 0, 255}, QColor(255, 0, 0)},
                          {{0, 255, 255, 255}, QColor(0, 255, 255)},
                          {{255, 255, 255, 0}, QColor(0, 0, 0)},
                          {{255, 255, 255, 255}, QColor(255, 255, 255)}};
    for (const Case& c : cases) {
        Image img;
        ASSERT_TRUE(img.LoadJpegData(CmykJpeg(c.cmyk, 16, 16)));
        ExpectJpegNear(img.Pixels().pixel(8, 8), c.rgb, 6);
    }
}

TEST(ImageJpeg, BrokenDataGivesAnErrorNotACrash) {
    const std::string good = JpegOf(Quadrants(256, 256));
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    // A file missing only its end marker still decodes, but half a file with an end marker stuck
    // on does not.
    const Case cases[] = {
        {"empty", "", false},
        {"two bytes", good.substr(0, 2), false},
        {"header only", good.substr(0, 300), false},
        {"half", good.substr(0, good.size() / 2), false},
        {"half with an end marker", good.substr(0, good.size() / 2) + "\xFF\xD9", false},
        {"not a jpeg", "GIF89a and then some", false},
        {"end marker missing", good.substr(0, good.size() - 2), true},
    };
    for (const Case& c : cases) {
        Image img;
        EXPECT_EQ(img.LoadJpegData(c.bytes), c.decodes) << c.name;
        // LastError is None exactly when the load succeeded.
        EXPECT_EQ(img.LastError() == ImageError::None, c.decodes) << c.name;
        EXPECT_EQ(img.IsNull(), !c.decodes) << c.name;
    }
    Image img;
    EXPECT_FALSE(img.LoadJpegData(good.substr(0, good.size() / 2)));
    // A file cut in half is reported specifically as Truncated.
    EXPECT_EQ(img.LastError(), ImageError::Truncated);
}

TEST(ImageJpeg, DamagedBytesAreSurvived) {
    const std::string good = JpegOf(Quadrants(96, 64));
    // Seed 11 makes the 300 damaged copies the same on each run; each gets 4 random bytes
    // overwritten. A load either succeeds with a positive width or reports an error, and a crash
    // fails the whole run.
    std::srand(11);
    for (int round = 0; round < 300; ++round) {
        std::string bad = good;
        for (int k = 0; k < 4; ++k)
            bad[size_t(std::rand()) % bad.size()] = char(std::rand() % 256);
        Image img;
        if (img.LoadJpegData(bad)) {
            EXPECT_GT(img.Width(), 0);
        } else {
            EXPECT_NE(img.LastError(), ImageError::None);
        }
    }
}

TEST(ImageJpeg, HugeClaimedSizeIsRefusedBeforeDecoding) {
    std::string bytes = JpegOf(Quadrants(16, 16));
    // Finds the baseline frame header; after its two marker bytes come a two-byte length and a
    // one-byte precision, so height is at +5..+6 and width at +7..+8, big-endian.
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    bytes[sof + 5] = bytes[sof + 7] = '\xFD'; // 65000 x 65000
    bytes[sof + 6] = bytes[sof + 8] = '\xE8';
    QSize claimed;
    ASSERT_TRUE(Image::ReadJpegSize(bytes, claimed));
    EXPECT_EQ(claimed, QSize(65000, 65000));
    Image img;
    // The claimed size is refused from the header alone, with TooLarge, before any pixels are
    // decoded.
    EXPECT_FALSE(img.LoadJpegData(bytes));
    EXPECT_EQ(img.LastError(), ImageError::TooLarge);
    // reduced to an eighth it is small enough to try, and then the data runs out
    EXPECT_FALSE(img.LoadJpegData(bytes, {128, 128, 2}));
    EXPECT_EQ(img.LastError(), ImageError::Truncated);
}

TEST(ImageJpeg, FailedDecodeKeepsThePreviousPicture) {
    Image img;
    ASSERT_TRUE(img.LoadJpegData(JpegOf(Quadrants(20, 10))));
    // A load that fails keeps the earlier 20x10 picture in place.
    EXPECT_FALSE(img.LoadJpegData("\xFF\xD8\xFF"));
    EXPECT_EQ(img.Size(), QSize(20, 10));
}

TEST(ImageFiles, SaveAndLoadEachFormat) {
    const std::string dir = pvtest::MakeScratchDir();
    QImage withAlpha(40, 30, QImage::Format_ARGB32);
    withAlpha.fill(QColor(10, 200, 30, 128));
    struct Case {
        const char* file;
        // A pointer to the save member to test, so one loop covers each format.
        bool (Image::*save)(const std::string&) const;
        bool keepsAlpha;
    };
    const Case cases[] = {{"a.png", &Image::SavePng, true}, {"a.bmp", &Image::SaveBmp, false}};
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.file;
        ASSERT_TRUE((Image(withAlpha).*c.save)(path)) << c.file;
        Image back;
        ASSERT_TRUE(back.Load(path)) << c.file;
        EXPECT_EQ(back.Size(), QSize(40, 30));
        if (c.keepsAlpha) {
            // Only PNG is checked for alpha; BMP is checked for size alone.
            EXPECT_EQ(qAlpha(back.Pixels().pixel(3, 3)), 128) << c.file;
        }
    }
    ASSERT_TRUE(Image(Quadrants(40, 30)).SaveJpeg(dir + "/a.jpg"));
    Image back;
    ASSERT_TRUE(back.Load(dir + "/a.jpg"));
    ExpectQuadrants(back.Pixels());
    EXPECT_FALSE(back.Load(dir + "/missing.png"));
    // A missing file reports OpenFailed.
    EXPECT_EQ(back.LastError(), ImageError::OpenFailed);
}

TEST(ImageFiles, TransparentPixelsBecomeWhiteInAJpeg) {
    QImage clear(16, 16, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    Image back;
    ASSERT_TRUE(back.LoadJpegData(JpegOf(clear)));
    // Fully transparent pixels come out white, within 2, in a JPEG.
    ExpectJpegNear(back.Pixels().pixel(8, 8), QColor(255, 255, 255), 2);
}

// What Qt logs while a test listens.
QStringList& LoggedByQt() {
    // Static because the message handler below is a lambda without captures, which is what
    // converts to a plain QtMessageHandler function pointer.
    static QStringList logged;
    return logged;
}

// Qt's image plugins move to the thread Qt takes for the program's main thread, which must outlive
// them. A picture first encoded and read on a worker, before anything else of Qt ran (each case runs
// in a process of its own), leaves that to the program's main thread: an application made there
// later finds itself on Qt's main thread.
TEST(ImageFiles, AWorkerThatEncodesFirstLeavesQtsMainThreadAlone) {
    // The worker encodes and decodes a BMP before any QCoreApplication exists in this process.
    std::thread worker([] {
        std::string bytes;
        EXPECT_TRUE(Image(Quadrants(8, 8)).EncodeBmp(bytes));
        Image back;
        EXPECT_TRUE(back.LoadData(bytes));
    });
    worker.join();
    LoggedByQt().clear();
    // Collects every Qt message while the application is made and destroyed; any warning shows up
    // in the check below.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { LoggedByQt() << text; });
    {
        int argc = 1;
        char name[] = "platform_tests";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        // The application made on this thread must find itself on Qt's main thread.
        EXPECT_EQ(app.thread(), QThread::currentThread());
    }
    // Restores the previous handler before the check, so later tests log as before.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(LoggedByQt().isEmpty()) << LoggedByQt().join('\n').toStdString();
}

TEST(ImageFiles, SaveIntoAMissingFolderFails) {
    // Missing folders are not created; the save just fails.
    EXPECT_FALSE(Image(Quadrants(8, 8)).SavePng(pvtest::MakeScratchDir() + "/no/such/folder/a.png"));
}

TEST(ImageScale, FlatColourStaysFlatAndQuadrantsStayPut) {
    struct Case {
        int w, h, tw, th;
    };
    // 30x20 to 120x80 checks enlarging as well as reducing.
    const Case cases[] = {{400, 300, 128, 96}, {4000, 3000, 128, 96}, {30, 20, 120, 80}, {101, 77, 50, 33}};
    for (const Case& c : cases) {
        const Image scaled = Image(Quadrants(c.w, c.h)).Scaled(c.tw, c.th);
        ASSERT_EQ(scaled.Size(), QSize(c.tw, c.th));
        ExpectQuadrants(scaled.Pixels());
        // The outer corners must stay within 1 of their quarter's colour, so no colour bleeds in
        // from outside the picture.
        ExpectJpegNear(scaled.Pixels().pixel(0, 0), QColor(255, 0, 0), 1);
        ExpectJpegNear(scaled.Pixels().pixel(c.tw - 1, c.th - 1), QColor(255, 255, 255), 1);
    }
}

TEST(ImageScale, FineDetailAveragesInsteadOfAliasing) {
    // one-pixel stripes: point sampling would give all black or all white
    QImage stripes(256, 64, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 64; ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // 256 stripes into 37 pixels is about 6.9 stripes per pixel, so each output pixel should be
    // near the mean, 128. The check skips columns 0, 1, 35 and 36 at the edges.
    const Image small = Image(stripes).Scaled(37, 9);
    for (int x = 2; x < 35; ++x)
        EXPECT_NEAR(qRed(small.Pixels().pixel(x, 4)), 128, 20) << x;
}

TEST(ImageScale, PremultipliedAlphaHasNoDarkFringe) {
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Left half opaque white, right half fully transparent.
    QPainter(&img).fillRect(0, 0, 32, 64, QColor(255, 255, 255));
    const QImage small = Image(img).Scaled(16, 16).Pixels().convertToFormat(QImage::Format_ARGB32);
    const QRgb edge = small.pixel(8, 8);
    ASSERT_GT(qAlpha(edge), 0);
    // The pixel at (8,8) mixes opaque and transparent source pixels; scaling without
    // premultiplying would pull transparent black into the colour and drop red below 250.
    EXPECT_GE(qRed(edge), 250);
}

TEST(ImageTransform, QuarterTurnsMovePixelsExactly) {
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(255, 0, 0));
    two.setPixel(1, 0, qRgb(0, 0, 255));
    struct Case {
        int turns;
        QSize size;
        QPoint red;
    };
    // Pixels are red then blue. One turn puts red at the top of a 1x2 picture, so positive turns
    // go clockwise; 3 and -1 agree, and 5 acts as 1, so turns count modulo 4.
    const Case cases[] = {{0, {2, 1}, {0, 0}}, {1, {1, 2}, {0, 0}},  {2, {2, 1}, {1, 0}},
                          {3, {1, 2}, {0, 1}}, {-1, {1, 2}, {0, 1}}, {5, {1, 2}, {0, 0}}};
    for (const Case& c : cases) {
        const Image turned = Image(two).Rotated(c.turns);
        ASSERT_EQ(turned.Size(), c.size) << c.turns;
        EXPECT_EQ(turned.Pixels().pixel(c.red), qRgb(255, 0, 0)) << c.turns;
    }
}

TEST(ImageTransform, CropIsCutToThePicture) {
    const Image img(Quadrants(40, 40));
    // A crop running past the picture is clipped: (30,30,50,50) on 40x40 leaves 10x10, all in the
    // white quarter, matched exactly (tolerance 0).
    EXPECT_EQ(img.Cropped(QRect(30, 30, 50, 50)).Size(), QSize(10, 10));
    ExpectJpegNear(img.Cropped(QRect(30, 30, 50, 50)).Pixels().pixel(5, 5), QColor(255, 255, 255), 0);
    // A crop wholly outside the picture gives a null image.
    EXPECT_TRUE(img.Cropped(QRect(50, 50, 5, 5)).IsNull());
}

TEST(ImageTransform, FittedIntoUsesTheBoxRule) {
    // FittedInto gives the same sizes as FitIntoBox for the same inputs.
    EXPECT_EQ(Image(Quadrants(800, 600)).FittedInto(128, 128).Size(), QSize(127, 95));
    EXPECT_EQ(Image(Quadrants(64, 64)).FittedInto(128, 128).Size(), QSize(128, 128));
}

TEST(ImageFiles, FoldersFifosAndDevicesGiveAnErrorNotAnException) {
    const std::string dir = pvtest::MakeScratchDir();
    ASSERT_EQ(::mkfifo((dir + "/fifo.jpg").c_str(), 0600), 0);
    // A folder, a FIFO, a device and a missing file must each fail with OpenFailed from both Load
    // and LoadJpeg, leaving the image null.
    for (const std::string& path : {dir, dir + "/fifo.jpg", std::string("/dev/zero"), dir + "/missing.jpg"}) {
        Image image;
        EXPECT_FALSE(image.Load(path)) << path;
        EXPECT_EQ(image.LastError(), ImageError::OpenFailed) << path;
        EXPECT_FALSE(image.LoadJpeg(path, {128, 128, 2})) << path;
        EXPECT_EQ(image.LastError(), ImageError::OpenFailed) << path;
        EXPECT_TRUE(image.IsNull());
    }
}
