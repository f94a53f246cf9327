/*
 * Tests that IPTC datasets inside a JPEG's Photoshop APP13 block become tab-aligned display text,
 * and that control bytes and bad UTF-8 become U+FFFD. The helpers build input from the inside out:
 * Dataset makes one IPTC dataset, Resource wraps datasets in an 8BIM resource, App13 puts
 * resources in a segment, and IptcJpeg places segments after SOI ahead of a real encoded picture.
 * Bad or missing blocks must give kNoIptcData.
 */
#include "annotation/DisplayText.h"
#include "annotation/IptcText.h"
#include "JpegFixtures.h"

#include <gtest/gtest.h>

using jpegfix::Segment;
using jpegfix::Soi;

namespace {

std::string Dataset(int record, int tag, const std::string& data) {
    // Dataset layout is tag byte 0x1C, record, tag, then a two-byte big-endian length; "Title"
    // gives length bytes 00 05.
    std::string s{'\x1C', char(record), char(tag), char(data.size() >> 8), char(data.size() & 0xFF)};
    return s + data;
}

// One 8BIM resource with an empty name.
std::string Resource(unsigned id, const std::string& data) {
    std::string s = "8BIM";
    s += char(id >> 8);
    s += char(id & 0xFF);
    // The name is a Pascal string padded to even length, so an empty name takes two zero bytes.
    s += std::string(2, '\0'); // empty name, padded
    const size_t n = data.size();
    // The data size is four bytes, big-endian.
    s += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    s += data;
    // Data is padded to even length, so 15 bytes of filler are followed by one zero byte.
    if (n % 2)
        s += '\0';
    return s;
}

std::string App13(const std::string& resources) {
    // The signature includes its terminating zero, so the length 14 is given explicitly.
    return Segment(0xED, std::string("Photoshop 3.0\0", 14) + resources);
}

std::string IptcJpeg(const std::string& segments) {
    static const std::string picture = jpegfix::EncodeJpeg(16, 8);
    // substr(2) drops the picture's own SOI so the test segments sit between the new SOI and the
    // picture's segments.
    return Soi() + segments + picture.substr(2);
}

// A record 1, dataset 90 value of ESC % G declares UTF-8; without it, text is read as Latin-1.
const std::string kUtf8 = Dataset(1, 90, "\x1B%G");

} // namespace

TEST(IptcText, Datasets) {
    struct Case {
        const char* name;
        std::string jpeg;
        std::string expected;
    };
    const std::string head = "\tIPTC data:\r\n\r\n";
    // In the truncated resource case, the 12-byte resource header plus the 6-byte dataset make 18
    // bytes, and cutting at 14 keeps a declared size of 6 but only 2 data bytes.
    const Case cases[] = {
        {"character set alone", IptcJpeg(App13(Resource(0x0404, kUtf8))), head},
        {"markup comes out literally",
         IptcJpeg(App13(Resource(0x0404, kUtf8 + Dataset(2, 120, "<b>bold</b>") + Dataset(2, 5, "Title")))),
         head + "\tCaption: \t\t\t<b>bold</b>\r\n\tObjectName: \t\tTitle\r\n"},
        {"control bytes and bad UTF-8 are replaced",
         IptcJpeg(App13(Resource(0x0404, kUtf8 + Dataset(2, 120, "a\x01" "b\xC3(\tc")))),
         head + "\tCaption: \t\t\ta\xEF\xBF\xBD" "b\xEF\xBF\xBD(\tc\r\n"},
        {"without a character set the text is Latin-1",
         IptcJpeg(App13(Resource(0x0404, Dataset(2, 120, "caf\xE9")))), head + "\tCaption: \t\t\tcaf\xC3\xA9\r\n"},
        {"a zero byte ends the text", IptcJpeg(App13(Resource(0x0404, Dataset(2, 120, std::string("ab\0cd", 5))))),
         head + "\tCaption: \t\t\tab\r\n"},
        {"other resources come first",
         IptcJpeg(App13(Resource(0x03ED, std::string(15, 'x')) + Resource(0x0404, Dataset(2, 5, "T")))),
         head + "\tObjectName: \t\tT\r\n"},
        {"stray bytes before the block, skipped as the decoder skips them",
         IptcJpeg(std::string("\0\0x\xFF\x00", 5) + App13(Resource(0x0404, Dataset(2, 5, "T")))),
         head + "\tObjectName: \t\tT\r\n"},
        {"no Photoshop block", IptcJpeg(""), kNoIptcData},
        {"no IPTC resource", IptcJpeg(App13(Resource(0x03ED, "abcd"))), kNoIptcData},
        {"a resource longer than its block", IptcJpeg(App13(Resource(0x0404, Dataset(2, 5, "T")).substr(0, 14))),
         kNoIptcData},
        {"not a JPEG", "GIF89a", kNoIptcData},
        {"a dataset longer than its record",
         IptcJpeg(App13(Resource(0x0404, Dataset(2, 5, "T") + std::string("\x1C\x02\x78\x80\x04\xFF\xFF\xFF\xFF", 9)))),
         kNoIptcData},
        {"a record number the library does not name", IptcJpeg(App13(Resource(0x0404, Dataset(249, 7, "x")))),
         head + "\t249:7: \t\t\tx\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IptcTextFromJpeg(c.jpeg), c.expected) << c.name;
}

TEST(IptcText, LongTextsAreCutWithoutSplittingACharacter) {
    // 257 ASCII bytes and a two-byte character across the 258-byte limit
    const std::string text = std::string(257, 'a') + "\xC3\xA9" + "zz";
    // The 257 a's plus the lead byte of é would fill the 258-byte limit, so the whole é is dropped
    // rather than split.
    const std::string shown = IptcTextFromJpeg(IptcJpeg(App13(Resource(0x0404, kUtf8 + Dataset(2, 120, text)))));
    EXPECT_NE(shown.find(std::string(257, 'a') + "\r\n"), std::string::npos);
    // No replacement character shows that the cut left no half sequence.
    EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(IptcText, BlocksOverTheLimitAreRefused) {
    // a block spread over two segments is joined; 70,000 bytes are too many
    const std::string record = Resource(0x0404, Dataset(2, 5, "T"));
    // Each filler resource is 12 + 34990 = 35002 bytes, so the two segments together pass 70,000
    // bytes.
    const std::string filler = Resource(0x03ED, std::string(34990, 'x'));
    const std::string two = App13(filler) + App13(filler + record);
    EXPECT_GT(PhotoshopBlockOf(IptcJpeg(two)).size(), kMaxPhotoshopBlock);
    EXPECT_EQ(IptcTextFromJpeg(IptcJpeg(two)), kNoIptcData);
    // the same record in a small block is read
    EXPECT_EQ(IptcTextFromJpeg(IptcJpeg(App13(record))), "\tIPTC data:\r\n\r\n\tObjectName: \t\tT\r\n");
}

TEST(DisplayText, KeepsTabsAndLineBreaksOnly) {
    EXPECT_EQ(DisplayTextFromUtf8("a\tb\r\nc\x7F" "d\x1B"), "a\tb\r\nc\xEF\xBF\xBD" "d\xEF\xBF\xBD");
    EXPECT_EQ(DisplayTextFromUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80"), "\xE2\x82\xAC \xF0\x9F\x98\x80");
    // overlong forms, surrogates and cut sequences are not characters
    EXPECT_EQ(DisplayTextFromUtf8("\xC0\xAF|\xED\xA0\x80|\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD|" "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|" "\xEF\xBF\xBD\xEF\xBF\xBD");
    // 0x85 is a Latin-1 C1 control and is replaced, while E9 becomes é.
    EXPECT_EQ(DisplayTextFromLatin1("\xE9\x85"), "\xC3\xA9\xEF\xBF\xBD");
}
