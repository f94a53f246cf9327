/*
 * Checks `ExifReader` and `ExifRewriter` against EXIF blocks built byte by byte. `ExifBuilder`
 * lays out a TIFF header, its directories and their out-of-line values in either byte order,
 * `App1` wraps that in an APP1 segment, and `Jpeg` puts the segments between SOI and the frame and
 * scan of an encoded 40x24 picture. `ReadBytes` feeds a buffer of exactly the input's size and
 * copies the reader's record and thumbnail out before that buffer goes away. Most block tests run
 * once per byte order through `ExifByteOrder`.
 */
#include "annotation/ExifReader.h"
#include "JpegFixtures.h"
#include "annotation/ExifRewriter.h"
#include "platform/AtomicFile.h"
#include "support/CommentOrders.h"
#include "support/TestIsolation.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using jpegfix::Segment;
using jpegfix::Soi;

namespace {

// Builds the TIFF structure of an EXIF block in either byte order.
class ExifBuilder {
public:
    // One directory entry: tag, TIFF type code, count and raw value bytes, unless `link` makes
    // `Tiff` write a directory's offset instead.
    struct Entry {
        unsigned tag, type;
        std::uint32_t count;
        std::string value; // already in the block's byte order
        int link = -1;     // index of the directory this entry points at
    };
    // With `next` at -1, `Tiff` writes 0 as the next-directory offset, which ends the chain.
    struct Dir {
        std::vector<Entry> entries;
        int next = -1; // index of the next directory
    };

    explicit ExifBuilder(bool bigEndian) : m_be(bigEndian) {}

    // Big-endian puts the high byte first. For example 42 (0x002A) becomes bytes 00 2A with `m_be`
    // set and 2A 00 without it.
    std::string U16(unsigned v) const {
        std::string s(2, '\0');
        s[m_be ? 0 : 1] = char(v >> 8);
        s[m_be ? 1 : 0] = char(v & 0xFF);
        return s;
    }
    // Built from two 16-bit halves, with the high half first only in big-endian order.
    std::string U32(std::uint32_t v) const {
        return m_be ? U16(v >> 16) + U16(v & 0xFFFF) : U16(v & 0xFFFF) + U16(v >> 16);
    }
    // The type codes are the TIFF ones: 3 SHORT, 4 LONG, 5 RATIONAL, and 10 SRATIONAL when
    // `Rational` is given that type.
    Entry Short(unsigned tag, unsigned v) const { return {tag, 3, 1, U16(v)}; }
    Entry Long(unsigned tag, std::uint32_t v) const { return {tag, 4, 1, U32(v)}; }
    Entry Rational(unsigned tag, std::int32_t n, std::int32_t d, unsigned type = 5) const {
        return {tag, type, 1, U32(std::uint32_t(n)) + U32(std::uint32_t(d))};
    }
    // The count includes the terminating NUL, so "Model 7" has count 8 and, at more than 4 bytes,
    // is stored out of line.
    Entry Ascii(unsigned tag, const std::string& text) const {
        return {tag, 2, std::uint32_t(text.size() + 1), text + '\0'};
    }
    Entry Undefined(unsigned tag, const std::string& bytes) const {
        return {tag, 7, std::uint32_t(bytes.size()), bytes};
    }
    // Four zero bytes are placeholders; `Tiff` writes the linked directory's offset over them.
    Entry Link(unsigned tag, int dir) const { return {tag, 4, 1, std::string(4, '\0'), dir}; }

    // TIFF header, the directories in order, then the values that do not fit an entry.
    std::string Tiff(const std::vector<Dir>& dirs, std::uint32_t firstOffset = 8) const {
        // First pass: each directory takes a 2-byte count, 12 bytes per entry and a 4-byte next
        // link. From offset 8, seven entries take 2+84+4 = 90 bytes, so the next directory starts
        // at 98, and `pos` ends where the out-of-line data begins.
        std::vector<std::uint32_t> at;
        std::uint32_t pos = firstOffset;
        for (const Dir& d : dirs) {
            at.push_back(pos);
            pos += 2 + 12 * std::uint32_t(d.entries.size()) + 4;
        }
        // Byte-order mark, 42, then the first directory's offset. `resize` pads with zeros up to
        // `firstOffset` so the first directory starts there.
        std::string head = std::string(m_be ? "MM" : "II") + U16(42) + U32(firstOffset);
        head.resize(firstOffset, '\0');
        std::string data;
        std::string body;
        for (const Dir& d : dirs) {
            body += U16(unsigned(d.entries.size()));
            for (const Entry& e : d.entries) {
                body += U16(e.tag) + U16(e.type) + U32(e.count);
                // Links resolve through `at`. Values of up to 4 bytes sit in the entry, padded
                // with zeros. Longer ones are appended to `data`, and the entry gets their offset
                // counted from the TIFF header like `at`.
                if (e.link >= 0) {
                    body += U32(at[size_t(e.link)]);
                } else if (e.value.size() <= 4) {
                    body += e.value + std::string(4 - e.value.size(), '\0');
                } else {
                    body += U32(pos + std::uint32_t(data.size()));
                    data += e.value;
                }
            }
            // The next-directory link is resolved the same way as entry links.
            body += U32(d.next >= 0 ? at[size_t(d.next)] : 0);
        }
        return head + body + data;
    }

    // Prefixes the six-byte "Exif" identifier with its two NULs and wraps the result in an APP1
    // (0xE1) segment.
    static std::string App1(const std::string& tiff) {
        return Segment(0xE1, std::string("Exif\0\0", 6) + tiff);
    }

private:
    bool m_be;
};

// Function-local static, so the picture is encoded once and shared by every test.
const std::string& ExifPicture() {
    static const std::string jpeg = jpegfix::EncodeJpeg(40, 24);
    return jpeg;
}

// SOI, the given segments, the encoder's tables and scan.
std::string Jpeg(const std::string& segments) {
    // The encoder's tables and scan follow the given segments, so every case still has the 40x24
    // frame that the `Width` checks rely on.
    const auto pic = jpegfix::SplitPicture(ExifPicture());
    return Soi() + segments + pic.tables + pic.scan;
}

// A copy of the reader's outcome that stays usable after the reader and the input buffer are gone.
struct Result {
    bool ok;
    ExifInfo info;
    std::string lastError;
    std::string thumbnail;
};

// Reads from a buffer of exactly the input's size, so any read past it is caught.
Result ReadBytes(const std::string& jpeg) {
    std::vector<std::uint8_t> exact(jpeg.begin(), jpeg.end());
    ExifReader reader;
    Result r{};
    r.ok = reader.ReadJpegBytes(exact.data(), exact.size());
    // `reader.info` is a pointer; the whole record is copied out.
    std::memcpy(&r.info, reader.info, sizeof r.info);
    r.lastError = reader.LastError;
    // `ThumbnailPointer` points into `exact`, which dies at return, so the bytes are copied now.
    if (r.info.ThumbnailPointer)
        r.thumbnail.assign(reinterpret_cast<const char*>(r.info.ThumbnailPointer), r.info.ThumbnailLength);
    return r;
}

} // namespace

// The parameter is `true` for big-endian ("MM") blocks and `false` for little-endian ("II").
class ExifByteOrder : public ::testing::TestWithParam<bool> {};

TEST_P(ExifByteOrder, ReadsTheTagTable) {
    const ExifBuilder b(GetParam());
    const std::string thumb = "\xFF\xD8thumbnail bytes\xFF\xD9";
    // IFD0 links to the Exif directory (index 1) through 0x8769 and chains on to IFD1 (index 2)
    // through `next`.
    ExifBuilder::Dir ifd0{{b.Ascii(0x010F, "Maker Corporation of a very long name"),
                           b.Ascii(0x0110, "Model 7"), b.Short(0x0112, 6), b.Rational(0x011A, 180, 1),
                           b.Rational(0x011B, 72, 1), b.Short(0x0128, 3), b.Link(0x8769, 1)},
                          2};
    ExifBuilder::Dir exif{
        {b.Rational(0x829A, 1, 250),   b.Rational(0x829D, 28, 10),
         b.Short(0x8822, 2),           b.Short(0x8827, 2),
         b.Undefined(0x9000, "0230"),  b.Ascii(0x9003, "2010:01:02 03:04:05"),
         b.Rational(0x9102, 5, 1),     b.Rational(0x9201, 8, 1, 10),
         b.Rational(0x9203, 3, 2, 10), b.Rational(0x9204, -1, 3, 10),
         b.Rational(0x9206, 5, 2),     b.Short(0x9207, 5),
         b.Short(0x9208, 1),           b.Short(0x9209, 0x19),
         b.Rational(0x920A, 60, 10),   b.Undefined(0x9286, std::string("ASCII\0\0\0Hello   ", 16)),
         b.Long(0xA002, 4000),         b.Long(0xA003, 3000),
         b.Rational(0xA20E, 1000, 1),  b.Rational(0xA20F, 1000, 1),
         b.Short(0xA210, 3),           b.Short(0x1234, 99)}};
    // IFD1 gives the thumbnail's offset (0x0201), first as 0, and its length (0x0202).
    ExifBuilder::Dir ifd1{{b.Long(0x0201, 0), b.Long(0x0202, std::uint32_t(thumb.size()))}};
    // The thumbnail goes at the end; its offset is the TIFF length before it.
    std::string tiff = b.Tiff({ifd0, exif, ifd1});
    // Both entries are inline LONGs, so changing the offset leaves the size unchanged and the
    // rebuilt TIFF ends exactly where `thumb` is appended.
    ifd1.entries[0] = b.Long(0x0201, std::uint32_t(tiff.size()));
    tiff = b.Tiff({ifd0, exif, ifd1}) + thumb;

    const Result r = ReadBytes(Jpeg(ExifBuilder::App1(tiff)));
    ASSERT_TRUE(r.ok);
    const ExifInfo& i = r.info;
    EXPECT_TRUE(i.IsExif) << r.lastError;
    // The 37-character make comes back cut to its first 31 characters.
    EXPECT_STREQ(i.CameraMake, "Maker Corporation of a very lon");
    EXPECT_STREQ(i.CameraModel, "Model 7");
    EXPECT_EQ(i.Orientation, 6);
    EXPECT_FLOAT_EQ(i.Xresolution, 180);
    EXPECT_FLOAT_EQ(i.Yresolution, 72);
    // Unit 3 (centimetres) is stored as 1/2.54 inch per unit.
    EXPECT_FLOAT_EQ(i.ResolutionUnit, 0.3937007874f);
    EXPECT_FLOAT_EQ(i.ExposureTime, 1.0f / 250); // the ShutterSpeedValue after it does not replace it
    EXPECT_FLOAT_EQ(i.ApertureFNumber, 2.8f);
    EXPECT_EQ(i.ExposureProgram, 2);
    // A stored ISO of 2 reads as 400, while "ISO 100 stays" in `ValueRules` shows that 100 is kept
    // as it is.
    EXPECT_EQ(i.ISOequivalent, 400);
    EXPECT_STREQ(i.Version, "0230");
    EXPECT_STREQ(i.DateTime, "2010:01:02 03:04:05");
    EXPECT_EQ(i.CompressionLevel, 5);
    EXPECT_FLOAT_EQ(i.Brightness, 1.5f);
    // The -1/3 comes from a signed (type 10) rational.
    EXPECT_FLOAT_EQ(i.ExposureBias, -1.0f / 3);
    EXPECT_FLOAT_EQ(i.Distance, 2.5f);
    EXPECT_EQ(i.MeteringMode, 5);
    EXPECT_EQ(i.Whitebalance, 1);
    // The flash value 0x19 is reported as 1.
    EXPECT_EQ(i.FlashUsed, 1);
    EXPECT_FLOAT_EQ(i.FocalLength, 6.0f);
    // The eight-byte "ASCII" prefix is dropped and the trailing spaces are trimmed.
    EXPECT_STREQ(i.Comments, "Hello");
    EXPECT_FLOAT_EQ(i.FocalplaneXRes, 1000);
    EXPECT_FLOAT_EQ(i.FocalplaneYRes, 1000);
    EXPECT_FLOAT_EQ(i.FocalplaneUnits, 0.3937007874f);
    // 4000 pixels times 0.3937 (unit per centimetre) divided by 1000 (resolution) gives about
    // 1.575.
    EXPECT_NEAR(i.CCDWidth, 4000 * 0.3937007874 / 1000, 1e-4);
    EXPECT_EQ(r.thumbnail, thumb);
    // Width and height come from the JPEG frame (40x24), not from the EXIF 4000x3000.
    EXPECT_EQ(i.Width, 40);
    EXPECT_EQ(i.Height, 24);
    EXPECT_EQ(i.IsColor, 1);
    // 0xC0 is the SOF0 marker of the encoded picture.
    EXPECT_EQ(i.Process, 0xC0);
}

// Cases that each change one thing of a small block.
TEST_P(ExifByteOrder, ValueRules) {
    const ExifBuilder b(GetParam());
    using Dir = ExifBuilder::Dir;
    // Each case gives the directories, the first directory's offset, the expected `IsExif`, the
    // expected `LastError` (nullptr leaves it unchecked) and extra checks. The shutter speed 8
    // gives 2^-8 = 1/256 s and the aperture value 4 gives f/4. The offset-plus-size case wraps in
    // 32 bits: 0xFFFFFFF8 + 16 = 8.
    const struct {
        const char* name;
        std::vector<Dir> dirs;
        std::uint32_t firstOffset;
        bool isExif;
        const char* lastError;
        std::function<void(const ExifInfo&)> check;
    } cases[] = {
        {"orientation 9 is dropped, the rest is read",
         {{{b.Short(0x0112, 9), b.Ascii(0x010F, "Make")}}},
         8,
         true,
         "Undefined rotation value",
         [](const ExifInfo& i) {
             EXPECT_EQ(i.Orientation, 0);
             EXPECT_STREQ(i.CameraMake, "Make");
         }},
        {"ISO 100 stays",
         {{{b.Short(0x8827, 100)}}},
         8,
         true,
         "",
         [](const ExifInfo& i) { EXPECT_EQ(i.ISOequivalent, 100); }},
        {"shutter speed without exposure time",
         {{{b.Rational(0x9201, 8, 1, 10)}}},
         8,
         true,
         "",
         [](const ExifInfo& i) { EXPECT_FLOAT_EQ(i.ExposureTime, 1.0f / 256); }},
        {"aperture value without F-number",
         {{{b.Rational(0x9202, 4, 1)}}},
         8,
         true,
         "",
         [](const ExifInfo& i) { EXPECT_FLOAT_EQ(i.ApertureFNumber, 4.0f); }},
        {"comment without the ASCII prefix",
         {{{b.Undefined(0x9286, "plain text  ")}}},
         8,
         true,
         "",
         [](const ExifInfo& i) { EXPECT_STREQ(i.Comments, "plain text"); }},
        {"ASCII prefix with nothing after it",
         {{{b.Undefined(0x9286, std::string("ASCII\0\0\0  ", 10))}}},
         8,
         true,
         "",
         [](const ExifInfo& i) { EXPECT_STREQ(i.Comments, ""); }},
        {"zero count reads as zero",
         {{{{0x829A, 5, 0, ""}, {0x010F, 2, 0, ""}}}},
         8,
         true,
         "",
         [](const ExifInfo& i) {
             // Entries with count 0 and no value bytes leave the fields at zero and empty.
             EXPECT_EQ(i.ExposureTime, 0);
             EXPECT_STREQ(i.CameraMake, "");
         }},
        {"first directory at 12",
         {{{b.Short(0x8822, 3)}}},
         12,
         true,
         "",
         [](const ExifInfo& i) { EXPECT_EQ(i.ExposureProgram, 3); }},
        {"first directory at 20",
         {{{b.Short(0x8822, 3)}}},
         20,
         false,
         "Suspicious offset of first IFD value",
         [](const ExifInfo& i) { EXPECT_EQ(i.ExposureProgram, 0); }},
        {"type code 13",
         {{{{0x8822, 13, 1, b.U16(3)}}}},
         8,
         false,
         "Illegal format code in EXIF dir",
         [](const ExifInfo&) {}},
        {"value offset beyond the block",
         {{{{0x010F, 2, 8, b.U32(0x7000)}}}},
         8,
         false,
         "Illegal pointer offset value in EXIF.",
         [](const ExifInfo&) {}},
        // 0x40000000 rationals are 2^33 bytes: a 32-bit product would wrap to 0.
        {"count whose byte size overflows",
         {{{{0x829A, 5, 0x40000000, b.U32(8)}}}},
         8,
         false,
         "Illegal pointer offset value in EXIF.",
         [](const ExifInfo&) {}},
        {"offset plus size overflows",
         {{{{0x010F, 2, 16, b.U32(0xFFFFFFF8)}}}},
         8,
         false,
         "Illegal pointer offset value in EXIF.",
         [](const ExifInfo&) {}},
        {"sub-directory link outside",
         {{{{0x8769, 4, 1, b.U32(0x10000)}}}},
         8,
         false,
         "Illegal subdirectory link",
         [](const ExifInfo&) {}},
        {"directory linking to itself ends",
         {{{b.Link(0x8769, 0), b.Short(0x8822, 4)}, 0}},
         8,
         true,
         nullptr,
         [](const ExifInfo& i) { EXPECT_EQ(i.ExposureProgram, 4); }},
        {"two directories linking to each other end",
         {{{b.Link(0xA005, 1)}, 1}, {{b.Link(0x8769, 0), b.Short(0x9207, 2)}, 0}},
         8,
         true,
         nullptr,
         [](const ExifInfo& i) { EXPECT_EQ(i.MeteringMode, 2); }},
    };
    // Even a rejected block leaves `ok` true and the frame read: a bad EXIF block fails only the
    // EXIF part, never the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = ReadBytes(Jpeg(ExifBuilder::App1(b.Tiff(c.dirs, c.firstOffset))));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.info.IsExif, c.isExif);
        // The two link-loop cases pass nullptr, so they end without any error text being asserted.
        if (c.lastError) {
            EXPECT_EQ(r.lastError, c.lastError);
        }
        c.check(r.info);
        EXPECT_EQ(r.info.Width, 40);
    }
}

// Every prefix of a block is read without touching a byte past it.
TEST_P(ExifByteOrder, CutBlocksStayInBounds) {
    // IFD0 links to and chains on to the second directory, so cuts fall inside entries, links and
    // out-of-line values alike.
    const ExifBuilder b(GetParam());
    const std::string tiff =
        b.Tiff({{{b.Ascii(0x010F, "Make"), b.Link(0x8769, 1), b.Rational(0x011A, 1, 2)}, 1},
                {{b.Undefined(0x9286, "comment text"), b.Rational(0x829A, 1, 60), b.Long(0x0201, 8)}}});
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        // Each prefix is copied into its own exact-size buffer, so any read past the cut is
        // caught; there is nothing else to assert.
        std::vector<std::uint8_t> exact(body.begin(), body.begin() + long(cut));
        ExifReader reader;
        // The length passed is the body plus 2, the same convention as the other `ReadExifBlock`
        // calls here.
        reader.ReadExifBlock(exact.data(), cut + 2);
    }
}

// Names the instances after the byte order instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Exif, ExifByteOrder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

// A picture encoded anew (turned upright, resized) gets orientation 1, its new pixel size and no
// thumbnail of the old pixels; the rest of the block stays readable where it was.
TEST_P(ExifByteOrder, RewriteForNewPixels) {
    const ExifBuilder b(GetParam());
    const std::string thumb = jpegfix::EncodeJpeg(8, 8);
    const std::string later(40, 'U'); // a value stored behind the thumbnail
    // When `thumbnailLast` is true the Exif directory has only inline values, so the thumbnail's
    // bytes end the block; otherwise a UserComment value is stored after them.
    for (const bool thumbnailLast : {true, false}) {
        SCOPED_TRACE(thumbnailLast ? "thumbnail ends the block" : "data follows the thumbnail");
        const auto build = [&](std::uint32_t thumbAt) {
            // The thumbnail is also carried as an UNDEFINED entry (0xC000) of IFD1, which is how
            // its bytes get into the block at all.
            ExifBuilder::Dir ifd0{{b.Ascii(0x010F, "Canon"), b.Short(0x0112, 6), b.Link(0x8769, 2)}, 1};
            ExifBuilder::Dir ifd1{{b.Long(0x0201, thumbAt), b.Long(0x0202, std::uint32_t(thumb.size())),
                                   b.Undefined(0xC000, thumb)}};
            ExifBuilder::Dir exif{{b.Long(0xA002, 640), b.Short(0xA003, 480)}};
            if (!thumbnailLast)
                exif.entries.push_back(b.Undefined(0x9286, "ASCII\0\0\0" + later));
            return b.Tiff({ifd0, ifd1, exif});
        };
        // The first build finds where the thumbnail's bytes land; the second points 0x0201 there,
        // with the layout unchanged.
        const std::string tiff = build(std::uint32_t(build(0).find(thumb)));
        std::string body = std::string("Exif\0\0", 6) + tiff;
        ASSERT_TRUE(ReadBytes(Jpeg(Segment(0xE1, body))).thumbnail == thumb);

        ASSERT_TRUE(ExifRewriter::ForNewPixels(body, 300, 200));
        // The block gets shorter only when the thumbnail was its tail; otherwise it keeps its size
        // so the later values keep their offsets.
        EXPECT_EQ(body.size() < 6 + tiff.size(), thumbnailLast);
        EXPECT_EQ(body.find(thumb), std::string::npos);
        const Result r = ReadBytes(Jpeg(Segment(0xE1, body)));
        ASSERT_TRUE(r.info.IsExif) << r.lastError;
        EXPECT_EQ(r.info.Orientation, 1);
        EXPECT_STREQ(r.info.CameraMake, "Canon");
        EXPECT_EQ(r.info.ThumbnailLength, 0u);
        // `ReadExifBlock` exposes `PixelXDimension` and `PixelYDimension`, the 0xA002 and 0xA003
        // fields that the rewriter sets.
        ExifReader reader;
        ASSERT_TRUE(
            reader.ReadExifBlock(reinterpret_cast<const std::uint8_t*>(body.data()), body.size() + 2));
        EXPECT_EQ(reader.PixelXDimension, 300);
        EXPECT_EQ(reader.PixelYDimension, 200);
        // The comment stored after the old thumbnail must still be found and read.
        if (!thumbnailLast) {
            EXPECT_NE(body.find(later), std::string::npos);
            EXPECT_EQ(std::string(r.info.Comments), later);
        }
    }
    // A size a SHORT cannot hold leaves that field as it was; the others still change.
    std::string wide = std::string("Exif\0\0", 6) + b.Tiff({{{b.Short(0xA002, 10), b.Long(0xA003, 10)}}});
    ASSERT_TRUE(ExifRewriter::ForNewPixels(wide, 70000, 70000));
    ExifReader reader;
    ASSERT_TRUE(reader.ReadExifBlock(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size() + 2));
    EXPECT_EQ(reader.PixelXDimension, 10);
    EXPECT_EQ(reader.PixelYDimension, 70000);
}

TEST(ExifRewriter, DamagedBlocksStayAsTheyAre) {
    const ExifBuilder b(false);
    const std::string good = std::string("Exif\0\0", 6) +
                             b.Tiff({{{b.Short(0x0112, 8), b.Link(0x8769, 1)}, 1}, {{b.Long(0xA002, 5)}, 0}});
    // A bad byte-order mark, a non-EXIF body and an empty string are each refused and left byte
    // for byte as they were.
    for (const std::string& bad : {std::string("Exif\0\0XX*\0", 10), std::string("JFIF\0"), std::string()}) {
        std::string body = bad;
        EXPECT_FALSE(ExifRewriter::ForNewPixels(body, 1, 1));
        EXPECT_EQ(body, bad);
    }
    // Every cut of a block stays in bounds and never grows.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        std::string body = good.substr(0, n);
        ExifRewriter::ForNewPixels(body, 2, 3);
        EXPECT_LE(body.size(), n);
    }
}

TEST(ExifReader, CommentsAndFrame) {
    const ExifBuilder b(false);
    const std::string exif = ExifBuilder::App1(b.Tiff({{{b.Undefined(0x9286, "from exif")}}}));
    const std::string plainExif = ExifBuilder::App1(b.Tiff({{{b.Short(0x8822, 1)}}}));
    // In a COM segment, CR, LF and tab are kept and other control bytes become '?'. The first COM
    // wins, and a COM also replaces a UserComment read before it.
    const struct {
        const char* name;
        std::string segments;
        const char* comments;
    } cases[] = {
        {"line ends kept, control bytes marked", Segment(0xFE, "a\r\nb\x07\tc"), "a\r\nb?\tc"},
        {"only the first comment", Segment(0xFE, "one") + Segment(0xFE, "two"), "one"},
        {"a comment before the block keeps its text", Segment(0xFE, "one") + plainExif, "one"},
        {"a comment before the block's own comment wins", Segment(0xFE, "one") + exif, "one"},
        {"a comment after the block replaces its text", exif + Segment(0xFE, "one"), "one"},
        {"the block's own comment", exif, "from exif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = ReadBytes(Jpeg(c.segments));
        EXPECT_TRUE(r.ok);
        EXPECT_STREQ(r.info.Comments, c.comments);
    }
    // A 20000-byte COM comes back cut to 10238 characters.
    const Result longComment = ReadBytes(Jpeg(Segment(0xFE, std::string(20000, 'x'))));
    EXPECT_EQ(std::strlen(longComment.info.Comments), 10238u);
}

// The comment is the first COM segment's text wherever it stands, the UserComment only without one;
// an APP1 that only starts like an EXIF block changes nothing.
TEST(ExifReader, CommentWhateverTheOrderOfSegments) {
    // Each order supplies the JPEG layout, the expected comment and the expected `IsExif`; a real
    // block's make is "Cam".
    for (const pvtest::CommentOrder& order : pvtest::CommentOrders("harbour lights")) {
        SCOPED_TRACE(order.name);
        const std::string jpeg = pvtest::WithCommentOrder(ExifPicture(), order);
        ASSERT_FALSE(jpeg.empty());
        const Result r = ReadBytes(jpeg);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(std::string(r.info.Comments), order.comment);
        EXPECT_EQ(r.info.IsExif, order.isExif);
        EXPECT_STREQ(r.info.CameraMake, order.isExif ? "Cam" : "");
        EXPECT_EQ(r.info.Width, 40);
    }
}

// A second block never undoes the first good one: a damaged one changes nothing, a good one may add
// its values; the first UserComment with a text is the comment of a picture without COM.
TEST(ExifReader, LaterBlocksAfterAGoodOne) {
    const ExifBuilder b(false);
    const std::string thumb = "thumb";
    // The block has the same thumbnail layout as in `ReadsTheTagTable`: IFD1's offset entry is
    // rebuilt to point just past the TIFF, where `thumb` is appended.
    const auto good = [&](const std::string& comment) {
        ExifBuilder::Dir ifd0{
            {b.Ascii(0x010F, "First"), b.Short(0x8822, 2), b.Short(0x9209, 1), b.Undefined(0x9286, comment)},
            1};
        ExifBuilder::Dir ifd1{{b.Long(0x0201, 0), b.Long(0x0202, std::uint32_t(thumb.size()))}};
        std::string tiff = b.Tiff({ifd0, ifd1});
        ifd1.entries[0] = b.Long(0x0201, std::uint32_t(tiff.size()));
        return ExifBuilder::App1(b.Tiff({ifd0, ifd1}) + thumb);
    };
    // Make is read before the entry of type 13 fails the block.
    const std::string damaged = ExifBuilder::App1(b.Tiff(
        {{{b.Ascii(0x010F, "Damaged"), b.Undefined(0x9286, "damaged words"), {0x8822, 13, 1, b.U16(3)}}}}));
    const std::string second =
        ExifBuilder::App1(b.Tiff({{{b.Short(0x8822, 5), b.Undefined(0x9286, "second")}}}));
    // The thumbnail is expected only when the good block ("First") was read; `flash` and `program`
    // show which block's values were kept.
    const struct {
        const char* name;
        std::string segments;
        const char* comments; // nullptr: not asserted
        const char* make;
        int program;
        int flash;
        bool isExif;
    } cases[] = {
        {"a damaged block after a good one", good("first") + damaged, "first", "First", 2, 1, true},
        {"a damaged block alone", damaged, "damaged words", "Damaged", 0, 0, false},
        {"a good block after a damaged one", damaged + good("first"), nullptr, "First", 2, 1, true},
        {"a second good block", good("first") + second, "first", "First", 5, 0, true},
        {"the first UserComment is empty", good("   ") + second, "second", "First", 5, 0, true},
        {"header only", good("first") + Segment(0xE1, std::string("Exif\0\0MM", 8)), "first", "First", 2, 1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = ReadBytes(Jpeg(c.segments));
        EXPECT_TRUE(r.ok);
        if (c.comments) {
            EXPECT_STREQ(r.info.Comments, c.comments);
        }
        EXPECT_STREQ(r.info.CameraMake, c.make);
        EXPECT_EQ(r.info.ExposureProgram, c.program);
        EXPECT_EQ(r.info.FlashUsed, c.flash);
        EXPECT_EQ(r.info.IsExif, c.isExif);
        EXPECT_EQ(r.thumbnail, c.make == std::string("First") ? thumb : std::string());
    }
}

// SOF0 bodies of 0, 2 and 4 bytes are too short for the dimensions, so the width stays 0, but the
// process is still recorded and the file still reads.
TEST(ExifReader, ShortFrameHeadersStayInBounds) {
    for (const std::string& body :
         {std::string(), std::string("\x08\x00", 2), std::string("\x08\x00\x10\x00", 4)}) {
        const Result r = ReadBytes(Soi() + Segment(0xC0, body) + Segment(0xDA, std::string(10, '\0')));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.info.Process, 0xC0);
        EXPECT_EQ(r.info.Width, 0);
    }
}

// Each case must make the whole read fail, unlike a bad EXIF block.
TEST(ExifReader, DamagedFilesFail) {
    const std::string good = Jpeg(Segment(0xFE, "c"));
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"not a JPEG", "BM" + good},
        {"EOI before the scan", Soi() + std::string("\xFF\xD9", 2)},
        {"seven fill bytes", Soi() + std::string(7, '\xFF') + std::string("\xFE\x00\x02", 3)},
        {"length 1", Soi() + std::string("\xFF\xFE\x00\x01", 4)},
        {"segment longer than the file", Soi() + std::string("\xFF\xFE\x10\x00", 4) + "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ReadBytes(c.input).ok);
    }
    // Every prefix that ends before the scan's first four bytes fails, including the empty one.
    for (size_t cut = 0; cut < good.size() - jpegfix::SplitPicture(good).scan.size() + 4; ++cut)
        EXPECT_FALSE(ReadBytes(good.substr(0, cut)).ok) << cut;
}

// Bytes between segments that belong to none are skipped as the decoder skips them; the block and
// the comment after them are read.
TEST(ExifReader, StrayBytesBetweenSegmentsAreSkipped) {
    // Whatever stray bytes come first, the block and the "c" comment after them must still be
    // read.
    const ExifBuilder b(true);
    const std::string exif = ExifBuilder::App1(b.Tiff({{{b.Short(0x0112, 6)}}}));
    const std::string zeros(2, '\0');
    const struct {
        const char* name;
        std::string segments;
    } cases[] = {
        {"after SOI", "x" + exif + Segment(0xFE, "c")},
        {"zeros after the block", exif + zeros + Segment(0xFE, "c")},
        {"zeros before the block", zeros + exif + Segment(0xFE, "c")},
        {"run of other bytes and FF 00", exif + "ab\x01\xFE" + std::string("\xFF\x00", 2) + Segment(0xFE, "c")},
        {"before the tables", exif + Segment(0xFE, "c") + zeros},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = ReadBytes(Jpeg(c.segments));
        EXPECT_TRUE(r.ok) << r.lastError;
        EXPECT_TRUE(r.info.IsExif);
        EXPECT_EQ(r.info.Orientation, 6);
        EXPECT_STREQ(r.info.Comments, "c");
        EXPECT_EQ(r.info.Width, 40);
    }
}

// The reader is given the caller's record, so results land in `info` directly.
TEST(ExifReader, ReadsAnOpenFileIntoTheCallersRecord) {
    const std::string path = pvtest::MakeScratchDir() + "/a.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, Jpeg(Segment(0xE0, "JFIF") + Segment(0xFE, "note"))));
    ExifInfo info{};
    info.Orientation = 3; // kept: the reader does not clear a caller's record
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ExifReader reader(&info);
    EXPECT_TRUE(reader.ReadJpegFile(f));
    std::fclose(f);
    // A JFIF APP0 alone does not set `IsExif`.
    EXPECT_FALSE(info.IsExif);
    EXPECT_STREQ(info.Comments, "note");
    EXPECT_EQ(info.Width, 40);
    EXPECT_EQ(info.Height, 24);
    EXPECT_EQ(info.Orientation, 3);
}
