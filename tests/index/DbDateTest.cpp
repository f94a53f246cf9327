/*
 * Checks the database date helpers against tables of cases. ParseDbDate writes into a SYSTEMTIME
 * whose fields all start at 77, so any field it never writes still reads 77 afterwards.
 * FormatDbDate is checked for zero padding and for text that parses back. CutUtf8 is checked to
 * shorten text to a byte limit without leaving part of a multi-byte sequence.
 */
#include "index/DbDate.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    const char* text;
    int result;
    SYSTEMTIME expected; // fields not reached keep the starting value 77
};

// Sets the six date fields and puts 77 in wDayOfWeek and wMilliseconds, which the parser must
// leave alone.
SYSTEMTIME Filled(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
    SYSTEMTIME t;
    t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
    t.wDayOfWeek = 77, t.wMilliseconds = 77;
    return t;
}

TEST(DbDate, ParsesAsFarAsTheSeparatorsGo) {
    // Per these cases a field is stored only once the separator after it is present, except the
    // seconds, which end the text; so "2007-03-05" leaves the day at 77. Text that is present but
    // not digits gives 0 with result 1, and no range is checked, so second 60 passes. Only empty
    // text returns 0.
    const DateCase cases[] = {
        {"2007-03-05 14:02:09", 1, Filled(2007, 3, 5, 14, 2, 9)},
        {"2007-03-05", 1, Filled(2007, 3, 77, 77, 77, 77)},
        {"2007-03-05 14", 1, Filled(2007, 3, 5, 77, 77, 77)},
        {"", 0, Filled(77, 77, 77, 77, 77, 77)},
        {"x-y-z a:b:c", 1, Filled(0, 0, 0, 0, 0, 0)},
        {"1999-12-31 23:59:60", 1, Filled(1999, 12, 31, 23, 59, 60)},
    };
    for (const DateCase& c : cases) {
        SYSTEMTIME t = Filled(77, 77, 77, 77, 77, 77);
        EXPECT_EQ(ParseDbDate(c.text, &t), c.result) << c.text;
        EXPECT_EQ(t.wYear, c.expected.wYear) << c.text;
        EXPECT_EQ(t.wMonth, c.expected.wMonth) << c.text;
        EXPECT_EQ(t.wDay, c.expected.wDay) << c.text;
        EXPECT_EQ(t.wHour, c.expected.wHour) << c.text;
        EXPECT_EQ(t.wMinute, c.expected.wMinute) << c.text;
        EXPECT_EQ(t.wSecond, c.expected.wSecond) << c.text;
        EXPECT_EQ(t.wDayOfWeek, 77) << c.text;
        EXPECT_EQ(t.wMilliseconds, 77) << c.text;
    }
    EXPECT_EQ(ParseDbDate(nullptr, nullptr), 0);
}

TEST(DbDate, FormatReadsBack) {
    SYSTEMTIME t = Filled(2024, 2, 29, 7, 5, 3);
    // Each part is padded to two digits, so hour 7 becomes "07".
    EXPECT_EQ(FormatDbDate(t), "2024-02-29 07:05:03");
    SYSTEMTIME back;
    ASSERT_EQ(ParseDbDate(FormatDbDate(t).c_str(), &back), 1);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wSecond, 3);
}

TEST(DbDate, CutNeverSplitsACharacter) {
    struct CutCase {
        std::string text;
        size_t max;
        std::string expected;
    };
    const std::string e = "\xC3\xA9";            // 2 bytes
    const std::string euro = "\xE2\x82\xAC";     // 3 bytes
    const std::string clef = "\xF0\x9D\x84\x9E"; // 4 bytes
    // A limit inside a sequence drops the whole sequence: "a" plus a 3-byte sequence cut at 2 or 3
    // keeps only "a", and cut at 4 keeps all of it.
    const CutCase cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"ab" + e, 3, "ab"},
        {"ab" + e, 4, "ab" + e},
        {"a" + euro, 2, "a"},
        {"a" + euro, 3, "a"},
        {"a" + euro, 4, "a" + euro},
        {"a" + clef + "b", 4, "a"},
        {"a" + clef + "b", 5, "a" + clef},
        {"\x80\x80\x80\x80\x80", 3, "\x80\x80\x80"}, // stray continuation bytes: plain byte cut
        {std::string(126, 'a') + e, 127, std::string(126, 'a')},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(CutUtf8(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

} // namespace
