/*
 * Checks platform::FoldCase, which maps UTF-8 text so that capitals and small letters compare
 * alike, and platform::IsAscii. The table covers Latin, Greek, Cyrillic and Deseret capitals,
 * folds that turn one character into two such as ß to "ss", titlecase letters, and caseless and
 * four-byte characters. It also covers malformed input, whose bytes must come through unchanged
 * while the valid letters around them still fold.
 */
#include "platform/CaseFold.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseFold, CapitalsAndSmallLettersOfEveryScriptFoldAlike) {
    struct FoldCase {
        const char* text;
        const char* folded;
    };
    // In the malformed cases (a stray byte, a lead byte cut off at the end, an overlong form, an
    // encoded surrogate, a sequence past U+10FFFF, lone continuation bytes) the bad bytes stay as
    // they are, and the next valid letter is still folded.
    const FoldCase cases[] = {
        {"", ""},
        {"Beach HOUSE 50%", "beach house 50%"},
        {"\xC3\x96land", "\xC3\xB6land"},                         // Öland
        {"\xC3\xB6", "\xC3\xB6"},                                 // ö stays
        {"\xCE\xA3\xCE\xBF\xCF\x82", "\xCF\x83\xCE\xBF\xCF\x83"}, // Σος: both sigmas become σ
        {"\xC3\x9F", "ss"},                                       // ß
        {"STRA\xC3\x9F"
         "E",
         "strasse"},                                                              // STRAßE
        {"\xE1\xBA\x9E", "ss"},                                                   // capital sharp s
        {"\xC7\x84", "\xC7\x86"},                                                 // Ǆ
        {"\xC7\x85", "\xC7\x86"},                                                 // ǅ
        {"\xD0\x9C\xD0\x9E\xD0\xA0\xD0\x95", "\xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5"}, // МОРЕ
        {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},                                 // ЁЖ
        {"\xE6\xB5\xB7\xE8\xBE\xB9", "\xE6\xB5\xB7\xE8\xBE\xB9"},                 // 海边: no case
        {"\xF0\x9F\x8C\x8A Wave", "\xF0\x9F\x8C\x8A wave"},                       // a four-byte character
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                                 // Deseret capital long I
        {"A\xFF"
         "B",
         "a\xFF"
         "b"},            // stray bytes stay
        {"\xC3", "\xC3"}, // cut sequence
        {"\xC3\x96\xC3", "\xC3\xB6\xC3"},
        {"\xC0\xAF"
         "X",
         "\xC0\xAF"
         "x"},                                            // overlong '/'
        {"\xED\xA0\x80\xC3\x89", "\xED\xA0\x80\xC3\xA9"}, // surrogate, then É
        {"\xF4\x90\x80\x80Z", "\xF4\x90\x80\x80z"},       // past U+10FFFF
        {"\x80\x80\xC3\x84", "\x80\x80\xC3\xA4"},
    };
    for (const FoldCase& c : cases)
        EXPECT_EQ(platform::FoldCase(c.text), c.folded) << c.text;
}

TEST(CaseFold, EmbeddedNulIsKept) {
    // The explicit length of 4 keeps the NUL inside the string; folding must not stop at it and
    // must still fold the Ö after it.
    const std::string text("A\0\xC3\x96", 4);
    EXPECT_EQ(platform::FoldCase(text), std::string("a\0\xC3\xB6", 4));
}

TEST(CaseFold, AsciiTest) {
    // The empty string counts as ASCII.
    EXPECT_TRUE(platform::IsAscii(""));
    EXPECT_TRUE(platform::IsAscii("Plain text 123 ~"));
    // Any byte with the high bit set makes the text non-ASCII, whether it is part of valid UTF-8
    // or, as in the next line, not.
    EXPECT_FALSE(platform::IsAscii("caf\xC3\xA9"));
    EXPECT_FALSE(platform::IsAscii("\xFF"));
}

} // namespace
