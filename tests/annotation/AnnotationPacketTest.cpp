/*
 * Table-driven tests of the note-text, colour, number and UTF-8 helpers; each failing case prints
 * its input.
 */
#include "annotation/AnnotationPacket.h"

#include <gtest/gtest.h>

#include <string>

// CR LF and a lone CR both become an escaped br tag, LF alone stays, and a backslash becomes
// "&#092;" while an apostrophe stays as it is.
TEST(AnnotationPacketText, Escape) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\r\nb", "a&lt;br&gt;b"},
        {"a\rb", "a&lt;br&gt;b"}, // a lone CR is a line break too; the next character stays
        {"a\nb", "a\nb"},
        {"\"<>&\\'", "&quot;&lt;&gt;&amp;&#092;'"},
        {"Grüße", "Grüße"},
        {"\r\n\r\n", "&lt;br&gt;&lt;br&gt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeNoteText(c.in), c.out) << c.in;
}

// Unescaping turns the escaped br tag back into CR LF, drops a trailing lone ampersand, and
// decodes "&amp;lt;" only once.
TEST(AnnotationPacketText, Unescape) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a&lt;br&gt;b", "a\r\nb"},
        {"&apos;&quot;&amp;&lt;&gt;&#092;", "'\"&<>\\"},
        {"&copy;", "copy;"}, // an unknown reference loses its ampersand
        {"&amp;lt;", "&lt;"},
        {"tail&", "tail"},
        {"&&lt;", "<"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeNoteText(c.in), c.out) << c.in;
    // Text that already holds references comes back unchanged after an escape followed by an
    // unescape.
    for (const std::string text : {"x \\ y", "She said \"hi\"\r\nline", "&amp; &lt;br&gt; &#092;"})
        EXPECT_EQ(UnescapeNoteText(EscapeNoteText(text)), text);
    EXPECT_EQ(ReplaceQuotesWithBackticks("it's \"x\""), "it`s `x`");
}

TEST(AnnotationPacketColor, FormatAndParse) {
    // FormatNoteColor writes the low byte first, so 0x0000FF prints as "#ff0000".
    EXPECT_EQ(FormatNoteColor(0x0000FF), "#ff0000");
    EXPECT_EQ(FormatNoteColor(0xC8FFC8), "#c8ffc8");
    EXPECT_EQ(FormatNoteColor(0xFF123456), "#563412"); // the top byte is not part of a colour
    const struct {
        const char* text;
        int version;
        COLORREF expected;
        int missing;
    } cases[] = {
        {nullptr, 7, 0xAAFFFF, 1},   {"", 7, 0xAAFFFF, 1},
        {"#0000ff", 7, 0xFF0000, 0}, {"#0000ff", 2, 0x0000FF, 0},
        {"#0000ff", 3, 0xFF0000, 0}, {"255", 7, 255, 0},
        {"255", 0, 255, 0},          {"#zz", 7, 0, 0},
        {"junk", 7, 0, 0},
    };
    // Null or empty text gives the default and sets missing to 1. "#0000ff" reads as 0xFF0000 from
    // version 3 on but as 0x0000FF at version 2. A plain number is taken as it is. Unreadable text
    // gives 0 without counting as missing.
    for (const auto& c : cases) {
        int32_t missing = 0;
        EXPECT_EQ(ParseNoteColor(c.text, c.version, 0xAAFFFF, &missing), c.expected)
            << (c.text ? c.text : "null");
        EXPECT_EQ(missing, c.missing);
    }
    // A null missing pointer is accepted.
    EXPECT_EQ(ParseNoteColor(nullptr, 7, 1, nullptr), 1u);
}

// Leading blanks and a sign are read, reading stops at the first non-digit, and overflow clamps to
// the int32 range.
TEST(AnnotationPacketNumbers, ReadLikeAtoi) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{nullptr, 0},
                 {"", 0},
                 {"12", 12},
                 {"  -7x", -7},
                 {"+3", 3},
                 {"abc", 0},
                 {"99999999999", INT32_MAX},
                 {"-99999999999", INT32_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseNoteInt(c.text), c.value) << (c.text ? c.text : "null");
}

// CutUtf8 keeps at most max bytes without splitting a character: "€x" with max 2 gives "" because
// € needs three bytes, and an incomplete trailing sequence is dropped.
TEST(AnnotationPacketUtf8, CutAndFaceNames) {
    const struct {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"abc", 5, "abc"}, {"abcdef", 3, "abc"}, {"aШ", 2, "a"},        {"aШ", 3, "aШ"}, {"a\xD0", 5, "a"},
        {"€x", 2, ""},     {"a🙂", 4, "a"},    {"a🙂", 5, "a🙂"}, {"", 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutUtf8(c.in, c.max), c.out) << c.in << " " << c.max;
    EXPECT_EQ(SafeFaceName("Say \"Hi\" \\ Sans"), "Say Hi  Sans");
    EXPECT_EQ(SafeFaceName(std::string(40, 'F')), std::string(31, 'F'));
}
