/*
 * Tests the table that maps single characters to reference strings, in both directions, along with
 * the text-scanning helpers the parser relies on. Each test builds its own small table or reads
 * the shared default, so no state passes between tests. The parameterised suites name each case by
 * its label.
 */
#include "annotation/XmlEntityTable.h"
#include "annotation/XmlScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// With only one entry, decoding treats "&#000;" as the end of the text, so "a&#000;b" yields "a",
// and any other reference is left as written. Encoding changes only a real NUL byte, which the
// three-argument string keeps.
TEST(XmlEntityTable, DefaultTableMapsOnlyTheTerminator) {
    const XmlEntityTable& table = DefaultXmlEntityTable();
    ASSERT_EQ(table.Entries().size(), 1u);
    EXPECT_EQ(table.Entries()[0].character, '\0');
    EXPECT_STREQ(table.Entries()[0].reference, "&#000;");
    EXPECT_EQ(table.Entries()[0].length, 6);
    EXPECT_EQ(table.Decode("a&#000;b"), "a");
    EXPECT_EQ(table.Decode("&#00;&lt;"), "&#00;&lt;");
    for (const char* text : {"", "<&>\"'", "a&#000;b"})
        EXPECT_EQ(table.Encode(text), text);
    EXPECT_EQ(table.Encode(std::string("a\0b", 3)), "a&#000;b");
}

// Every lookup scans the entries in order and returns the first hit. FindByRef accepts text that
// begins with a reference, so "&lt;x" hits the "&lt;" entry before the exact "&lt;x" one, while
// the cut "&am" matches nothing.
TEST(XmlEntityTable, LookupsTakeTheFirstEntry) {
    const XmlEntityTable table{{'&', "&amp;"}, {'&', "&#38;"}, {'<', "&lt;"}, {'x', "&lt;x"}};
    EXPECT_STREQ(table.FindByChar('&')->reference, "&amp;");
    EXPECT_EQ(table.FindByChar('y'), nullptr);
    EXPECT_EQ(table.FindByRef("&lt;x")->character, '<');
    EXPECT_EQ(table.FindByRef("&#38;")->character, '&');
    EXPECT_EQ(table.FindByRef("&am"), nullptr);
    EXPECT_EQ(table.CountEncodable("a&b<c&"), 3u);
}

struct Coding {
    const char* label;
    std::string plain;
    std::string encoded;
};

class XmlEntityCodingTest : public ::testing::TestWithParam<Coding> {};

// "literalReferenceText" shows that encoding is one pass over characters. The '&' of "&amp;" is
// itself replaced, giving "&amp;amp;", and decoding restores the original text rather than "&".
TEST_P(XmlEntityCodingTest, EncodeAndDecodeAreInverse) {
    const XmlEntityTable table{{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
    const Coding& c = GetParam();
    EXPECT_EQ(table.Encode(c.plain), c.encoded);
    EXPECT_EQ(table.Decode(c.encoded), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Texts, XmlEntityCodingTest,
                         ::testing::Values(Coding{"empty", "", ""}, Coding{"plain", "abc", "abc"},
                                           Coding{"all", "<a & \"b\">", "&lt;a &amp; &quot;b&quot;&gt;"},
                                           Coding{"adjacent", "&&", "&amp;&amp;"},
                                           Coding{"literalReferenceText", "&amp;", "&amp;amp;"}),
                         [](const ::testing::TestParamInfo<Coding>& info) {
                             return std::string(info.param.label);
                         });

// EncodeInto writes at most capacity - 1 characters plus a terminator and never cuts a reference.
// With capacity 6 there is room for 5: "a" uses 1 and "&amp;" needs 5 more, so only "a" is
// written. Capacity 0 writes nothing, not even the terminator, which is why the string check is
// skipped.
TEST(XmlEntityTable, BufferFormsStayWithinCapacity) {
    const XmlEntityTable table{{'&', "&amp;"}};
    struct Case {
        std::size_t capacity;
        std::string encoded;
    };
    for (const Case& c : {Case{0, ""}, Case{1, ""}, Case{2, "a"}, Case{6, "a"}, Case{7, "a&amp;"},
                          Case{8, "a&amp;b"}, Case{64, "a&amp;b"}}) {
        char buffer[80];
        std::memset(buffer, 'Z', sizeof(buffer));
        const std::size_t written = table.EncodeInto("a&b", buffer, c.capacity);
        EXPECT_EQ(written, c.encoded.size()) << c.capacity;
        if (c.capacity > 0) {
            EXPECT_EQ(std::string(buffer), c.encoded) << c.capacity;
        }
        EXPECT_EQ(buffer[c.capacity], 'Z') << c.capacity;
    }
    char small[4];
    // Four bytes hold "x&y" and its terminator, so decoding stops there and returns 3. A null
    // buffer gets nothing written and the call returns 0.
    EXPECT_EQ(table.DecodeInto("x&amp;yz", small, sizeof(small)), 3u);
    EXPECT_STREQ(small, "x&y");
    EXPECT_EQ(table.DecodeInto("x", nullptr, 10), 0u);
}

// References are kept to ten characters, so both the stored entry and its encoding are the cut
// prefix.
TEST(XmlEntityTable, LongReferencesAreCut) {
    const XmlEntityTable table{{'x', "&0123456789abc;"}};
    EXPECT_EQ(table.Entries()[0].length, 10);
    EXPECT_EQ(table.Encode("x"), "&012345678");
}

struct SetValueCase {
    const char* label;
    std::string run;
    bool trim;
    char escape;
    std::string result;
};

class XmlSetValueTest : public ::testing::TestWithParam<SetValueCase> {};

// The target starts as "old" so the cases can show that an empty run, or one left blank by
// trimming, keeps the old value. Each escape is dropped and the character after it is kept, so
// three backslashes and x give one backslash and x.
TEST_P(XmlSetValueTest, TrimsAndRemovesEscapes) {
    const SetValueCase& c = GetParam();
    std::string target = "old";
    XmlSetValue(target, c.run, c.trim, c.escape);
    EXPECT_EQ(target, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, XmlSetValueTest,
    ::testing::Values(SetValueCase{"emptyKeepsTarget", "", false, '\\', "old"},
                      SetValueCase{"blankTrimmedKeepsTarget", " \t\r\n\v\f", true, '\\', "old"},
                      SetValueCase{"blankKeptWithoutTrim", " ", false, '\\', " "},
                      SetValueCase{"trimmed", "  a b \n", true, '\\', "a b"},
                      SetValueCase{"doubledEscape", "a\\\\b", false, '\\', "a\\b"},
                      SetValueCase{"tripleEscape", "\\\\\\x", false, '\\', "\\x"},
                      SetValueCase{"loneTrailingEscape", "a\\", false, '\\', "a"},
                      SetValueCase{"onlyEscapeGivesEmpty", "\\", false, '\\', ""},
                      SetValueCase{"noEscape", "a\\\\b", false, '\0', "a\\\\b"},
                      SetValueCase{"highBytesAreNotSpace", "\xa0x\xa0", true, '\\', "\xa0x\xa0"}),
    [](const ::testing::TestParamInfo<SetValueCase>& info) { return std::string(info.param.label); });

// A miss reports the text length for both results, and the 99 placed in after shows that after is
// always written. Escapes are passed over inside a match, so "-\->" still counts as "-->" from 1
// to 5 unless the escape is '\0'. Letter case is ignored: "X?>" is found for "x?>".
TEST(XmlScan, FindEscapedSkipsEscapesAndStaysInBounds) {
    struct Case {
        std::string text;
        std::string marker;
        char escape;
        std::size_t at;
        std::size_t after;
    };
    for (const Case& c :
         {Case{"ab-->c", "-->", '\\', 2, 5}, Case{"a-\\->b", "-->", '\\', 1, 5},
          Case{"a-\\->b", "-->", '\0', 6, 6}, Case{"a]]", "]]>", '\\', 3, 3}, Case{"x\\?>", "?>", '\\', 2, 4},
          Case{"X?>", "x?>", '\\', 0, 3}, Case{"", "?>", '\\', 0, 0}}) {
        std::size_t after = 99;
        EXPECT_EQ(XmlFindEscaped(c.text, 0, c.marker, c.escape, &after), c.at) << c.text;
        EXPECT_EQ(after, c.after) << c.text;
    }
    // A start past the end is clamped to the text length, so index 5 of "a" gives 1.
    EXPECT_EQ(XmlSkipSpace(" \t\r\nx", 0), 4u);
    EXPECT_EQ(XmlSkipSpace("  ", 0), 2u);
    EXPECT_EQ(XmlSkipSpace("a", 5), 1u);
    EXPECT_TRUE(XmlIsBlank(""));
    EXPECT_TRUE(XmlIsBlank(" \t"));
    EXPECT_FALSE(XmlIsBlank(" x "));
}

} // namespace
