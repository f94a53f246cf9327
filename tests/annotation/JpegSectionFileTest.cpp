/*
 * Tests JpegSectionFile, a table of a JPEG's segments that can be read from memory, from an open
 * FILE or from a path, and also tests WriteJpegComment. Fixtures are built from one encoded
 * picture's tables and scan, held once in Pic(), with hand-made segments placed before, between or
 * after them. Each test reads a fixture with ReadSections or ReadFile, edits it with FindSection,
 * CreateSection, SetSectionText or RemoveSection, and writes it back with WriteToBuffer or
 * WriteFile. The output bytes are compared with a rebuilt fixture, and jpegfix checks that the
 * result still decodes to the same pixels. File tests run in scratch folders and count the entries
 * left there, to show that a failed save leaves no temporary file behind.
 */
#include "annotation/JpegSectionFile.h"
#include "JpegFixtures.h"
#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using jpegfix::Segment;
using jpegfix::Soi;

namespace {

// The static encodes and splits the picture once per run, so every fixture shares the same tables
// and scan bytes; the scan part begins with the SOS segment itself.
const jpegfix::Picture& Pic() {
    static const jpegfix::Picture pic = jpegfix::SplitPicture(jpegfix::EncodeJpeg());
    return pic;
}

std::string Exif() {
    // The explicit length of 20 keeps the embedded zero bytes, which converting a plain C string
    // would cut at the first one; 42 and 27 below do the same.
    return Segment(0xE1, std::string("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20));
}
std::string Xmp() {
    return Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42));
}
std::string Icc() {
    return Segment(0xE2, std::string("ICC_PROFILE\0\x01\x01profile-bytes", 27));
}
std::string Iptc() {
    return Segment(0xED, "Photoshop 3.0\0008BIM\x04\x04");
}
std::string Com(const std::string& text) {
    return Segment(0xFE, text);
}
std::string App0(int dpi) {
    // Puts dpi into two bytes, high byte first: 72 gives 0x00 0x48, and 300 gives 0x01 0x2C.
    return Segment(0xE0, std::string("JFIF\0\x01\x02\x01\0", 9) + char(dpi >> 8) + char(dpi & 0xFF) +
                             char(0) + char(dpi) + std::string(2, '\0'));
}
std::string SectionPacket(const std::string& text) {
    return Segment(0xE9, text);
}
std::string Trailer() {
    // The count of 24 keeps the leading zero byte in the string.
    return std::string("\x00trailing data after EOI", 24);
}

// A decodable file: SOI, the given segments, the encoder's tables, the scan.
std::string Build(const std::string& before, const std::string& after = "") {
    // Segments passed as after sit between the tables and the scan, so they come just before SOS.
    return Soi() + before + Pic().tables + after + Pic().scan;
}

// A seed of the section fuzz target.
std::string FuzzSeed(const char* name) {
    std::string bytes;
    // The source root is taken as two levels above PV_TEST_DATA_DIR, and the fuzz corpus is found
    // under it.
    const fs::path source = fs::path(PV_TEST_DATA_DIR).parent_path().parent_path();
    // EXPECT rather than ASSERT, so a missing seed reports its name and the function still
    // returns, with an empty string.
    EXPECT_TRUE(platform::ReadWholeFile(source / "fuzz/corpus/JpegSectionFuzz" / name, bytes)) << name;
    return bytes;
}

std::string WriteOut(const JpegSectionFile& file) {
    std::string out;
    // A refused write fails the calling test, and out is returned as the call left it.
    EXPECT_TRUE(file.WriteToBuffer(out));
    return out;
}

std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

void Put(const std::string& path, const std::string& bytes) {
    // An ASSERT inside a helper ends only the helper, so the calling test carries on after a
    // failed write.
    ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size check comes first, so compare never starts before the beginning of the string.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Includes the final entry, which holds the image data, so callers can check where SOS and the
// image data sit.
std::vector<int> Markers(const JpegSectionFile& file) {
    std::vector<int> m;
    for (int i = 0; i < file.Count(); ++i)
        m.push_back(file.Section(i).marker);
    return m;
}

size_t EntriesIn(const std::string& dir) {
    // Counts everything directly in dir, files and folders alike; the tests use it to show that a
    // save left nothing beside its target.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

// Reading and writing back without a change reproduces the file, whatever other programs stored.
TEST(JpegSectionFile, UnchangedRoundTripIsByteIdentical) {
    std::string many;
    // Forty segments cycle through eight APP markers starting at 0xE3, which pushes the table well
    // past twenty entries.
    for (int i = 0; i < 40; ++i)
        many += Segment(0xE3 + i % 8, "segment " + std::to_string(i));
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"all metadata",
         Build(App0(72) + Exif() + Xmp() + Icc() + Iptc() + Com("first") + Com("second") + SectionPacket("packet"))},
        {"trailing data", Build(App0(96)) + Trailer()},
        {"APP1 first", Build(Exif() + Com("c"))},
        {"more than twenty segments", Build(App0(72) + many)},
        {"grey picture", jpegfix::EncodeJpeg(9, 5, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each input must decode before it is used, so a failure points at the section code and
        // not at the fixture.
        ASSERT_TRUE(jpegfix::Decodes(c.input));
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadSections(c.input, JpegReadMetadata | JpegReadImage)) << file.LastError();
        // Byte equality covers the trailing data, the segment order and the grey picture's own
        // tables.
        EXPECT_EQ(WriteOut(file), c.input);
    }
}

TEST(JpegSectionFile, TableKeepsEverySegmentInOrder) {
    const std::string input = Build(App0(72) + Exif() + Xmp() + Com("a") + Com("b"));
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(input, JpegReadImage));
    const std::vector<int> m = Markers(file);
    ASSERT_GE(m.size(), 8u);
    // The two APP1 and the two COM segments stay separate entries, in the order they appear in the
    // file.
    EXPECT_EQ(std::vector<int>(m.begin(), m.begin() + 5), (std::vector<int>{0xE0, 0xE1, 0xE1, 0xFE, 0xFE}));
    EXPECT_EQ(m[m.size() - 2], JpegMarkerSOS);
    EXPECT_EQ(m.back(), JpegImageDataMarker);
    EXPECT_TRUE(file.HaveImageData());
    // Body() leaves out the length field that the entry's data starts with.
    EXPECT_EQ(file.Section(3).Body(), "a");
    // The image data is never found, not even by its own marker value.
    EXPECT_EQ(file.FindSection(JpegImageDataMarker), nullptr);
    // Only the first match is returned: the first comment at index 3, not the second one at index
    // 4.
    EXPECT_EQ(file.FindSection(0xFE), &file.Section(3));
}

// Nothing is added ahead of the segments: a JFIF header would make decoders take the components of
// an Adobe RGB file as YCbCr, and give a file a density it never had.
TEST(JpegSectionFile, NoJfifIsAddedToFilesWithoutOne) {
    // An 8x8 RGB picture in which the first channel of every pixel is 250 and the others follow
    // the row, y*20.
    const std::string adobeRgb =
        pvtest::EncodeJpegRows(8, 8, 3, JCS_RGB, 90,
                               [](int y, std::vector<unsigned char>& row) {
                                   for (std::size_t i = 0; i < row.size(); ++i)
                                       row[i] = static_cast<unsigned char>(i % 3 == 0 ? 250 : y * 20);
                               },
                               {JCS_RGB});
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"tables first", Build("")},
        {"comment first", Build(Com("x") + App0(72))},
        {"own APP0 kept", Build(App0(72))},
        {"APP1 first", Build(Xmp())},
        {"Adobe RGB", adobeRgb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadSections(c.input, JpegReadMetadata | JpegReadImage));
        JpegSection* comment = file.FindSection(JpegMarkerCOM);
        // The data {0x00, 0x02} is a length field that counts only its own two bytes, so the new
        // comment starts empty.
        if (comment == nullptr)
            comment = file.CreateSection(JpegMarkerCOM, {0x00, 0x02});
        ASSERT_TRUE(file.SetSectionText("x", comment));
        const std::string out = WriteOut(file);
        // Absence of JFIF is checked only for inputs that had none; the "own APP0 kept" case has
        // one, and it stays.
        if (c.input.find("JFIF") == std::string::npos) {
            EXPECT_EQ(out.find("JFIF"), std::string::npos);
        }
        EXPECT_TRUE(jpegfix::Decodes(out));
        EXPECT_EQ(jpegfix::DecodedPixels(out), jpegfix::DecodedPixels(c.input));
    }
}

// Whatever the table writes reads back as the same table, also at the limit of its size.
TEST(JpegSectionFile, WhatIsWrittenReadsBack) {
    // Foreign segments ahead of the tables up to one entry short of the table's limit.
    const std::string tail = Pic().tables + Pic().scan;
    JpegSectionFile plain;
    // Counts the entries of a file with no foreign segments. The loop then adds APP3 segments
    // until the table holds JpegMaxSections - 1 entries, so the comment added below fills it
    // exactly.
    ASSERT_TRUE(plain.ReadSections(Soi() + tail, JpegReadImage));
    std::string full;
    for (int i = plain.Count(); i < JpegMaxSections - 1; ++i)
        full += Segment(0xE3, "s" + std::to_string(i));
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"full table without APP0", Soi() + full + tail},
        // A fuzz finding with fill bytes and a full table, each of its segments given its 0xFF and a
        // marker (FF 00 marks none).
        {"fuzz finding", FuzzSeed("full-table-prefixed.jpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadSections(c.input, JpegReadMetadata | JpegReadImage)) << file.LastError();
        // CreateSection returns null when the table is already full, as it can be for the fuzz
        // seed; the round trip is checked either way.
        if (JpegSection* added = file.CreateSection(JpegMarkerCOM, {0x00, 0x02})) {
            ASSERT_TRUE(file.SetSectionText("added", added));
        }
        const std::string out = WriteOut(file);
        JpegSectionFile again;
        ASSERT_TRUE(again.ReadSections(out, JpegReadMetadata | JpegReadImage)) << again.LastError();
        // Reading the output back gives the same number of entries, and writing it again gives the
        // same bytes.
        EXPECT_EQ(again.Count(), file.Count());
        EXPECT_EQ(WriteOut(again), out);
    }
    // A table whose start of scan is gone or not last would not read back: it is not written.
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(Build(App0(72)), JpegReadImage));
    // Count() - 2 is the SOS entry; after removing it, the image data is no longer preceded by a
    // start of scan.
    ASSERT_TRUE(file.RemoveSection(file.Count() - 2));
    std::string out;
    EXPECT_FALSE(file.WriteToBuffer(out));
}

TEST(JpegSectionFile, ReplacesOneSegmentAndKeepsTheRest) {
    const std::string before = App0(72) + Exif() + Com("note");
    const std::string after = Xmp() + Com("other");
    const std::string input = Build(before + SectionPacket("old packet") + after);
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(input, JpegReadMetadata | JpegReadImage));
    JpegSection* packet = file.FindSection(JpegMarkerAPP9);
    ASSERT_NE(packet, nullptr);
    // The body grows in place, and the expected bytes show that the length field is rewritten to
    // match.
    ASSERT_TRUE(file.SetSectionText("a new and longer packet", packet));
    EXPECT_EQ(packet->marker, JpegMarkerAPP9);
    const std::string out = WriteOut(file);
    EXPECT_EQ(out, Build(before + SectionPacket("a new and longer packet") + after));
    EXPECT_TRUE(jpegfix::Decodes(out));
    // Everything from SOS onward is still the encoder's scan, byte for byte.
    EXPECT_EQ(jpegfix::FromScan(out), Pic().scan);
}

// A new segment follows the first two segments, but never lands behind the start of scan.
TEST(JpegSectionFile, InsertsAfterTheFirstTwoSegmentsOrBeforeTheScan) {
    // Keeps the bytes from the first FF C0 up to the next FF C4, so that case holds a SOF segment
    // and SOS and nothing else, and so does not decode.
    const std::string sof = Pic().tables.substr(Pic().tables.find("\xFF\xC0"));
    const std::string sofOnly = sof.substr(0, sof.find("\xFF\xC4"));
    // For "tables only", each 2 + 0x43 steps over one marker and a segment whose length field
    // reads 0x43, so 138 bytes in all. The packet therefore lands after the first two table
    // segments.
    const struct {
        const char* name;
        std::string input;
        std::string expected;
        bool decodes;
    } cases[] = {
        {"JFIF picture", Build(App0(72) + Exif() + Com("c")),
         Build(App0(72) + Exif() + SectionPacket("p") + Com("c")), true},
        {"tables only", Build(""),
         Soi() + Pic().tables.substr(0, 2 + 0x43 + 2 + 0x43) + SectionPacket("p") +
             Pic().tables.substr(2 + 0x43 + 2 + 0x43) + Pic().scan,
         true},
        {"only SOF and SOS", Soi() + sofOnly + Pic().scan, Soi() + sofOnly + SectionPacket("p") + Pic().scan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadSections(c.input, JpegReadMetadata | JpegReadImage));
        // The new entry goes after the first two segments: after APP0 and Exif in the first case,
        // and just ahead of the scan when only SOF and SOS exist.
        JpegSection* s = file.CreateSection(JpegMarkerAPP9, {0x00, 0x02});
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(file.SetSectionText("p", s));
        const std::string out = WriteOut(file);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(EndsWith(out, Pic().scan));
        EXPECT_EQ(jpegfix::Decodes(out), c.decodes);
        JpegSectionFile again;
        // Even a file that does not decode must read back as a segment table.
        EXPECT_TRUE(again.ReadSections(out, JpegReadImage));
    }
}

TEST(JpegSectionFile, RefusesMalformedNewSegments) {
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(Build(App0(72)), JpegReadImage));
    const int before = file.Count();
    // Refused: no length field at all, a length of 5 that needs three body bytes but has one, the
    // SOS marker, and 0xD0. Each failure leaves Count() unchanged.
    EXPECT_EQ(file.CreateSection(0xFE, {}), nullptr);
    EXPECT_EQ(file.CreateSection(0xFE, {0x00, 0x05, 'a'}), nullptr);
    EXPECT_EQ(file.CreateSection(JpegMarkerSOS, {0x00, 0x02}), nullptr);
    EXPECT_EQ(file.CreateSection(0xD0, {0x00, 0x02}), nullptr);
    EXPECT_EQ(file.Count(), before);
    EXPECT_FALSE(file.SetSectionText("x", nullptr));
    // The last entry is the image data, which cannot take text.
    EXPECT_FALSE(file.SetSectionText("x", &file.Section(file.Count() - 1)));
}

TEST(JpegSectionFile, SectionTextFitsTheLengthField) {
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(Build(App0(72) + Com("old")), JpegReadMetadata | JpegReadImage));
    JpegSection* com = file.FindSection(JpegMarkerCOM);
    ASSERT_NE(com, nullptr);
    // 65534 body bytes plus the two length bytes make 65536, which does not fit in the 16-bit
    // length field; the old body is kept.
    EXPECT_FALSE(file.SetSectionText(std::string(65534, 'x'), com));
    EXPECT_EQ(com->Body(), "old");
    // 65533 + 2 = 65535, so the length bytes, stored high byte first, are both 0xFF.
    ASSERT_TRUE(file.SetSectionText(std::string(65533, 'x'), com));
    EXPECT_EQ(com->data[0], 0xFF);
    EXPECT_EQ(com->data[1], 0xFF);
    EXPECT_TRUE(jpegfix::Decodes(WriteOut(file)));
    // Text may hold a zero byte and FF D9; both are stored as they are.
    ASSERT_TRUE(file.SetSectionText(std::string("\0bin\xFF\xD9", 6), com));
    EXPECT_EQ(com->Body(), std::string("\0bin\xFF\xD9", 6));
}

// Six 0xFF bytes before a marker are one prefix and five fill bytes; a seventh is refused.
TEST(JpegSectionFile, FillBytesBeforeMarkers) {
    const std::string fill5(5, '\xFF');
    // Five fill bytes come before APP0, before the comment, before the tables and before the scan;
    // the rewrite drops every one of them.
    const std::string input = Soi() + fill5 + App0(72) + fill5 + Com("c") + Pic().tables + fill5 + Pic().scan;
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(input, JpegReadMetadata | JpegReadImage)) << file.LastError();
    const std::string out = WriteOut(file);
    EXPECT_EQ(out, Build(App0(72) + Com("c")));
    EXPECT_TRUE(jpegfix::Decodes(out));
    EXPECT_EQ(jpegfix::FromScan(out), Pic().scan);

    JpegSectionFile seven;
    // App0 brings its own 0xFF, so six more make seven in a row.
    EXPECT_FALSE(seven.ReadSections(Soi() + std::string(6, '\xFF') + App0(72) + Pic().tables + Pic().scan,
                                    JpegReadImage));
    EXPECT_EQ(seven.LastError(), "too many padding bytes");
}

TEST(JpegSectionFile, DamagedFilesFailWithoutCrashing) {
    const std::string good = Build(App0(72) + Exif() + Com("comment"));
    // scanAt is where the SOS segment starts.
    const size_t scanAt = good.size() - Pic().scan.size();
    // Every cut before the end of the SOS segment fails the read.
    for (size_t cut = 0; cut < scanAt + 12; ++cut) {
        JpegSectionFile file;
        EXPECT_FALSE(file.ReadSections(good.substr(0, cut), JpegReadMetadata | JpegReadImage)) << cut;
        std::string out;
        EXPECT_FALSE(file.WriteToBuffer(out)) << cut;
    }
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"not a JPEG", "GIF89a" + good},
        {"EOI before the scan", Soi() + App0(72) + std::string("\xFF\xD9", 2) + Pic().tables + Pic().scan},
        {"length 0", Soi() + std::string("\xFF\xFE\x00\x00", 4) + Pic().tables + Pic().scan},
        {"length 1", Soi() + std::string("\xFF\xFE\x00\x01", 4) + Pic().tables + Pic().scan},
        {"segment longer than the file", Soi() + std::string("\xFF\xFE\xFF\xF0", 4) + "short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegSectionFile file;
        EXPECT_FALSE(file.ReadSections(c.input, JpegReadMetadata | JpegReadImage));
    }
    // A scan cut short is kept as it is: the container never decodes it.
    const std::string cutScan = good.substr(0, good.size() - 40);
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(cutScan, JpegReadImage));
    EXPECT_EQ(WriteOut(file), cutScan);
}

// Bytes between segments that belong to none are skipped as libjpeg skips them (it decodes such a
// file with a warning): the table holds the segments the decoder reads, a rewrite leaves the stray
// bytes out and keeps every segment byte for byte, and the result decodes without a warning.
TEST(JpegSectionFile, StrayBytesBetweenSegmentsAreSkipped) {
    const std::string stray = std::string("\0\0", 2);
    const std::string fill = std::string(5, '\xFF');
    const std::string before = App0(72) + Exif() + SectionPacket("packet") + Com("comment");
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"after SOI", Soi() + "x" + before + Pic().tables + Pic().scan},
        {"zeros after APP0", Soi() + App0(72) + stray + Exif() + SectionPacket("packet") + Com("comment") +
                                 Pic().tables + Pic().scan},
        // as written by a camera: "Exif" segment, two zero bytes, then the quantisation table
        {"zeros after EXIF", Soi() + App0(72) + Exif() + stray + SectionPacket("packet") + Com("comment") +
                                 Pic().tables + Pic().scan},
        {"zeros before the tables", Build(before + stray)},
        {"before SOS", Build(before, stray)},
        {"run of other bytes", Build(before + std::string("stray \x01\x7F\x80\xFE bytes"))},
        {"segment without its 0xFF", Build(before + std::string("\xE0\x00\x04", 3) + "ab")},
        {"FF 00 between segments", Build(before + std::string("\xFF\x00\xFF\x00", 4))},
        {"stray bytes, then fill bytes", Build(before + "ab" + fill)},
        {"fill bytes alone", Soi() + fill + App0(72) + fill + Exif() + fill + SectionPacket("packet") + fill +
                                 Com("comment") + fill + Pic().tables + fill + Pic().scan},
    };
    // The clean file is what every stray-byte case should rewrite to, and its pixels are what
    // libjpeg should read from each input.
    const std::string clean = Build(before);
    const std::vector<unsigned char> pixels = jpegfix::DecodedPixels(clean);
    ASSERT_FALSE(pixels.empty());
    const std::string dir = pvtest::MakeScratchDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // libjpeg reads the same picture from the input
        EXPECT_EQ(jpegfix::DecodedPixels(c.input), pixels);
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadSections(c.input, JpegReadMetadata | JpegReadImage)) << file.LastError();
        const std::string out = WriteOut(file);
        EXPECT_EQ(out, clean);
        EXPECT_TRUE(jpegfix::Decodes(out));

        const std::string path = dir + "/picture.jpg";
        Put(path, c.input);
        // Saving through WriteJpegComment also drops the stray bytes and replaces the comment
        // where it stood.
        ASSERT_TRUE(WriteJpegComment(path, "changed"));
        const std::string saved = Read(path);
        EXPECT_EQ(saved, Build(App0(72) + Exif() + SectionPacket("packet") + Com("changed")));
        EXPECT_TRUE(jpegfix::Decodes(saved));
    }
}

// A file that holds nothing but stray bytes after some point fails, as does the section fuzz
// target's finding (which libjpeg cannot read either); neither is changed by a rewrite.
TEST(JpegSectionFile, StrayBytesToTheEndFail) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"zeros after SOI", Soi() + std::string(100, '\0')},
        {"letters after APP0", Soi() + App0(72) + "stray"},
        {"FF 00 after APP0", Soi() + App0(72) + std::string("\xFF\x00", 2)},
        {"fuzz finding", FuzzSeed("full-table-roundtrip.jpg")},
    };
    const std::string dir = pvtest::MakeScratchDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // libjpeg gets no pixels from any of these inputs.
        EXPECT_TRUE(jpegfix::DecodedPixels(c.input).empty());
        JpegSectionFile file;
        EXPECT_FALSE(file.ReadSections(c.input, JpegReadMetadata | JpegReadImage));
        const std::string path = dir + "/picture.jpg";
        Put(path, c.input);
        // The failed save leaves the file on disk byte for byte as it was.
        EXPECT_FALSE(WriteJpegComment(path, "comment"));
        EXPECT_EQ(Read(path), c.input);
    }
}

// Entries before the scan: up to 254, so that SOS and the image data fit the 256-entry table.
TEST(JpegSectionFile, SegmentTableLimit) {
    // withSegments(n) holds APP0, n - 8 comments and the seven table segments, n entries before
    // the scan. For 254 that is 246 comments, and SOS plus the image data bring the table to 256.
    auto withSegments = [](int n) {
        std::string s = Soi() + App0(72);
        // APP0, the comments, and the encoder's seven table segments.
        for (int i = 1; i < n - 7; ++i)
            s += Com(std::to_string(i));
        return s + Pic().tables + Pic().scan;
    };
    {
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadSections(withSegments(254), JpegReadImage)) << file.LastError();
        EXPECT_EQ(file.Count(), JpegMaxSections);
        // With the table full, no further segment is accepted.
        EXPECT_EQ(file.CreateSection(0xE9, {0x00, 0x02}), nullptr);
        EXPECT_TRUE(jpegfix::Decodes(WriteOut(file)));
    }
    {
        JpegSectionFile file;
        EXPECT_FALSE(file.ReadSections(withSegments(255), JpegReadImage));
        EXPECT_EQ(file.LastError(), "Too many sections in jpg file");
    }
}

TEST(JpegSectionFile, WritingNeedsTheImageData) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/a.jpg";
    const std::string input = Build(App0(72));
    Put(path, input);
    JpegSectionFile file;
    // Reading metadata only leaves the image data out, so a write-back is refused, the file is
    // untouched and no temporary file is left.
    ASSERT_TRUE(file.ReadFile(path, JpegReadMetadata));
    EXPECT_FALSE(file.HaveImageData());
    EXPECT_FALSE(file.WriteFile(path));
    EXPECT_EQ(file.LastError(), "Can't write back - didn't read all");
    EXPECT_EQ(Read(path), input);
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(JpegSectionFile, ReadFileFailures) {
    const std::string dir = pvtest::MakeScratchDir();
    JpegSectionFile file;
    EXPECT_FALSE(file.ReadFile(dir + "/missing.jpg", JpegReadImage));
    Put(dir + "/bad.jpg", Soi() + App0(72));
    EXPECT_FALSE(file.ReadFile(dir + "/bad.jpg", JpegReadImage));
    // A failed read leaves the table empty.
    EXPECT_EQ(file.Count(), 0);
}

TEST(JpegSectionFile, WriteFileReplacesKeepingModeAndLink) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string real = dir + "/real.jpg";
    const std::string link = dir + "/link.jpg";
    Put(real, Build(App0(72) + SectionPacket("one")));
    ::chmod(real.c_str(), 0640);
    // The save goes through a link to a file with mode 0640.
    fs::create_symlink(real, link);

    JpegSectionFile file;
    ASSERT_TRUE(file.ReadFile(link, JpegReadMetadata | JpegReadImage));
    ASSERT_TRUE(file.SetSectionText("two", file.FindSection(JpegMarkerAPP9)));
    ASSERT_TRUE(file.WriteFile(link));
    // The link stays a link, the file it points at gets the new bytes and keeps mode 0640, and the
    // folder still holds only these two entries.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), Build(App0(72) + SectionPacket("two")));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir), 2u);
}

// An open file, a regular one or a pipe, reads like the same bytes in memory.
TEST(JpegSectionFile, ReadFromOpenFiles) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string input = Build(App0(72) + Exif() + Com("c")) + Trailer();
    Put(dir + "/a.jpg", input);
    std::FILE* regular = std::fopen((dir + "/a.jpg").c_str(), "rb");
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    // The whole input is written and the write end closed before any reading, so the reader sees
    // end of file after the last byte.
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(fds[1]);
    std::FILE* pipe = ::fdopen(fds[0], "rb");
    for (std::FILE* f : {regular, pipe}) {
        ASSERT_NE(f, nullptr);
        JpegSectionFile file;
        EXPECT_TRUE(file.ReadSections(f, JpegReadMetadata | JpegReadImage));
        std::fclose(f);
        EXPECT_EQ(WriteOut(file), input);
    }
}

// A picture read from a file leaves its scan there; a file changed since is not mixed into a save.
TEST(JpegSectionFile, ImageDataHeldInTheSourceFile) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/a.jpg";
    const std::string input = Build(App0(72) + SectionPacket("one")) + Trailer();
    Put(path, input);
    {
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadFile(path, JpegReadMetadata | JpegReadImage));
        // The file is removed after the read; the save must still take the scan from the file that
        // was opened.
        fs::remove(path); // the container still reads the picture it opened
        ASSERT_TRUE(file.SetSectionText("two", file.FindSection(JpegMarkerAPP9)));
        ASSERT_TRUE(file.WriteFile(path));
        EXPECT_EQ(Read(path), Build(App0(72) + SectionPacket("two")) + Trailer());
        const JpegSection& image = file.Section(file.Count() - 1);
        // The SOS segment's size is two marker bytes plus its big-endian length field, read from
        // bytes 2 and 3 of the scan. The image entry holds the rest of the scan and the trailer.
        const size_t sos = 2 + size_t((uint8_t(Pic().scan[2]) << 8) | uint8_t(Pic().scan[3]));
        EXPECT_EQ(image.size(), Pic().scan.size() - sos + Trailer().size());
        // LoadImageData brings the scan into memory, so Body() then returns the bytes themselves.
        ASSERT_TRUE(file.LoadImageData());
        EXPECT_EQ(std::string(image.Body()), Pic().scan.substr(sos) + Trailer());
    }
    {
        JpegSectionFile file;
        ASSERT_TRUE(file.ReadFile(path, JpegReadMetadata | JpegReadImage));
        const std::string changed = Build(App0(72) + SectionPacket("one")) + "grown by another program, now longer";
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Overwrites the source in place with different, longer content after the read.
        std::fwrite(changed.data(), 1, changed.size(), f);
        std::fclose(f);
        // Because the source changed, both the save to a new path and the write to a buffer are
        // refused, and no copy.jpg or temporary file appears.
        EXPECT_FALSE(file.WriteFile(dir + "/copy.jpg"));
        std::string out;
        EXPECT_FALSE(file.WriteToBuffer(out));
        EXPECT_EQ(EntriesIn(dir), 1u);
    }
}

namespace {

// Runs body in a child process (so limits and identities stay there); true when it exited 0.
template <typename Body> bool InChild(Body body) {
    // The child leaves through _exit, which skips atexit handlers and the test framework's
    // teardown. The parent waits and returns true only for a normal exit with status 0.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// A failed save leaves the original byte-identical and no temporary file behind.
TEST(JpegSectionFile, FailedWritesLeaveTheOriginal) {
    const std::string input = Build(App0(72) + SectionPacket(std::string(3000, 'p')));
    auto change = [](const std::string& path) {
        JpegSectionFile file;
        if (!file.ReadFile(path, JpegReadMetadata | JpegReadImage))
            return false;
        // The new 60000-byte packet makes the saved file far larger than the original, which holds
        // a 3000-byte packet.
        file.SetSectionText(std::string(60000, 'n'), file.FindSection(JpegMarkerAPP9));
        // Success here means the save failed and recorded a nonzero errno.
        return !file.WriteFile(path) && file.WriteErrno() != 0;
    };

    // Disk full: the file size limit stops the temporary file midway.
    {
        const std::string dir = pvtest::MakeScratchDir("full");
        const std::string path = dir + "/a.jpg";
        Put(path, input);
        EXPECT_TRUE(InChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit lets the original size plus 100 bytes through, so the larger new file is
            // stopped partway.
            const rlimit limit{static_cast<rlim_t>(input.size() + 100),
                               static_cast<rlim_t>(input.size() + 100)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return change(path);
        }));
        EXPECT_EQ(Read(path), input);
        EXPECT_EQ(EntriesIn(dir), 1u);
    }
    // A file its owner may not write is refused.
    {
        const std::string dir = pvtest::MakeScratchDir("readonly-file");
        const std::string path = dir + "/a.jpg";
        Put(path, input);
        ::chmod(path.c_str(), 0444);
        EXPECT_TRUE(change(path));
        EXPECT_EQ(Read(path), input);
        EXPECT_EQ(EntriesIn(dir), 1u);
    }
    // A folder that may not be written; checked as an ordinary user, since root writes anywhere.
    {
        char tmpl[] = "/tmp/pv-jpeg-ro-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        const std::string dir = tmpl;
        const std::string path = dir + "/a.jpg";
        Put(path, input);
        ::chmod(path.c_str(), 0666);
        ::chmod(dir.c_str(), 0555);
        EXPECT_TRUE(InChild([&] {
            // Run as root, the child switches to group and then user 65534 before trying the save,
            // and fails the case if either switch is refused.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return false;
            return change(path);
        }));
        EXPECT_EQ(Read(path), input);
        EXPECT_EQ(EntriesIn(dir), 1u);
        ::chmod(dir.c_str(), 0755);
        fs::remove_all(dir);
    }
}

TEST(JpegSectionFile, CommentWriterChangesOnlyTheFirstComment) {
    const std::string dir = pvtest::MakeScratchDir();
    const struct {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"no comment", Build(App0(72) + Exif() + Xmp()), Build(App0(72) + Exif() + Com("new text") + Xmp())},
        {"two comments", Build(App0(72) + Com("first") + Exif() + Com("second")),
         Build(App0(72) + Com("new text") + Exif() + Com("second"))},
        {"no APP0", Build(Com("old")), Build(Com("new text"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/pic.jpg";
        Put(path, c.input);
        ASSERT_TRUE(WriteJpegComment(path, "new text"));
        const std::string out = Read(path);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(jpegfix::Decodes(out));
        EXPECT_EQ(EntriesIn(dir), 1u);
    }
    // A missing file and a file that is not a JPEG both fail, and the latter is left unchanged.
    EXPECT_FALSE(WriteJpegComment(dir + "/missing.jpg", "x"));
    Put(dir + "/text.jpg", "not a picture");
    EXPECT_FALSE(WriteJpegComment(dir + "/text.jpg", "x"));
    EXPECT_EQ(Read(dir + "/text.jpg"), "not a picture");
}

// The in-memory form lets a caller save new pixels and a packet in one replacement.
TEST(JpegSectionFile, BufferReadWritesAFile) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/a.jpg";
    Put(path, Build(App0(72)));
    // A fresh 32x24 picture is read from memory and written over a path holding a different
    // picture, so the saved file has the new pixels and the packet together.
    const std::string encoded = jpegfix::EncodeJpeg(32, 24);
    JpegSectionFile file;
    ASSERT_TRUE(file.ReadSections(encoded, JpegReadMetadata | JpegReadImage));
    JpegSection* s = file.CreateSection(JpegMarkerAPP9, {0x00, 0x02});
    ASSERT_TRUE(file.SetSectionText("packet", s));
    ASSERT_TRUE(file.WriteFile(path));
    int w = 0, h = 0;
    EXPECT_TRUE(jpegfix::Decodes(Read(path), &w, &h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    JpegSectionFile back;
    ASSERT_TRUE(back.ReadFile(path, JpegReadImage));
    ASSERT_NE(back.FindSection(JpegMarkerAPP9), nullptr);
    EXPECT_EQ(back.FindSection(JpegMarkerAPP9)->Body(), "packet");
}
