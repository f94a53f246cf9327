/*
 * Checks the hashing and escaping helpers against fixed tables, then the code page conversions.
 * The system page reports UTF-8, so the Ansi conversions pass bytes through. Texts of old packets
 * go through a separate legacy code page chosen by a registry value. The fixture removes that
 * value after each test so a setting cannot reach later tests.
 */
#include "annotation/TextEncodings.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

namespace {

struct DigestCase {
    std::string input;
    std::string md5;
};

class TextEncodingsLegacy : public ::testing::Test {
protected:
    // gtest runs this even after a failed check, so a chosen code page never carries over.
    void TearDown() override { platform::RegDeleteValue("", "LegacyCodePage"); }
};

} // namespace

TEST(TextEncodings, Md5HexTable) {
    // An empty input gives an empty string, not the digest of no bytes. The zero byte in "a\0b" is
    // hashed as one of its three bytes.
    const DigestCase cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
        {"", ""},
    };
    for (const DigestCase& c : cases) {
        EXPECT_EQ(Md5HexOfString(c.input), c.md5) << c.input;
        EXPECT_EQ(Md5Hex(c.input.data(), c.input.size()), c.md5) << c.input;
    }
    // A null pointer or a zero length also gives an empty string.
    EXPECT_EQ(Md5Hex(nullptr, 3), "");
    EXPECT_EQ(Md5Hex("abc", 0), "");
}

TEST(TextEncodings, HexAndPercentTable) {
    const unsigned char bytes[] = {0x00, 0xAB, 0xFF};
    // Two lowercase hex digits per byte, so 0xAB becomes "ab".
    EXPECT_EQ(BytesToHex(bytes, sizeof bytes), "00abff");
    EXPECT_EQ(BytesToHex(nullptr, 4), "");
    EXPECT_EQ(BytesToHex(bytes, 0), "");

    // Every byte is escaped, letters included, with uppercase hex: 'a' is 0x61 and '/' is 0x2F.
    const std::pair<std::string, std::string> percent[] = {
        {"a/", "%61%2F"},
        {"", ""},
        {std::string("\0 \xFF", 3), "%00%20%FF"},
        {"caf\xC3\xA9", "%63%61%66%C3%A9"},
    };
    for (const auto& [input, expected] : percent)
        EXPECT_EQ(PercentEncodeAll(input), expected) << expected;
}

TEST_F(TextEncodingsLegacy, ConversionsTable) {
    struct Case {
        const char* what;
        std::string (*convert)(const std::string&);
        std::string input;
        std::string expected;
    };
    const std::string cafe = "caf\xC3\xA9.jpg";
    // The default legacy page is 1252, where 0xE9 becomes C3 A9 and 0x80 the euro sign. 0x81 has
    // no character there and stays as it is.
    const Case cases[] = {
        // The system code page is UTF-8: its texts cross unchanged, whatever bytes they hold.
        {"utf-8 name stays", AnsiToUtf8, cafe, cafe},
        {"utf-8 name stays on the way out", Utf8ToAnsi, cafe, cafe},
        {"ascii", AnsiToUtf8, "plain 7-bit text", "plain 7-bit text"},
        {"cjk stays", Utf8ToAnsi, "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"arrow stays", Utf8ToAnsi,
         "a\xE2\x86\x92"
         "b",
         "a\xE2\x86\x92"
         "b"},
        {"stray byte stays", AnsiToUtf8, "ab\xFF", "ab\xFF"},
        {"empty", AnsiToUtf8, "", ""},
        // Only texts of old packets are read in the legacy code page.
        {"legacy latin", LegacyToUtf8, "caf\xE9", "caf\xC3\xA9"},
        {"legacy ascii", LegacyToUtf8, "plain 7-bit text", "plain 7-bit text"},
        {"legacy euro sign", LegacyToUtf8, "\x80", "\xE2\x82\xAC"},
        {"legacy byte with no character", LegacyToUtf8, "ab\x81", "ab\x81"},
        {"legacy empty", LegacyToUtf8, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(c.input), c.expected) << c.what;
    // Both hold with no setting written: the system page is UTF-8 and the legacy page is 1252.
    EXPECT_EQ(GetACP(), CP_UTF8_NUMBER);
    EXPECT_EQ(GetLegacyCodePage(), 1252u);
}

TEST_F(TextEncodingsLegacy, SettingChoosesTheLegacyCodePageOnly) {
    const std::string cyrillicA = "\xC0"; // U+0410 in Windows-1251, U+00C0 in Windows-1252
    EXPECT_EQ(LegacyToUtf8(cyrillicA), "\xC3\x80");
    // The charset name and the bare number both select 1251. Only LegacyToUtf8 changes; the Ansi
    // conversions and GetACP stay on UTF-8.
    for (const char* setting : {"WINDOWS-1251", "1251"}) {
        ASSERT_TRUE(platform::RegWriteString("", "LegacyCodePage", setting));
        EXPECT_EQ(LegacyToUtf8(cyrillicA), "\xD0\x90") << setting;
        EXPECT_EQ(GetLegacyCodePage(), 1251u) << setting;
        EXPECT_EQ(AnsiToUtf8(cyrillicA), cyrillicA) << setting;
        EXPECT_EQ(Utf8ToAnsi("\xD0\x90"), "\xD0\x90") << setting;
        EXPECT_EQ(GetACP(), CP_UTF8_NUMBER) << setting;
    }
    // An unknown name makes the legacy conversion give the input back unchanged.
    ASSERT_TRUE(platform::RegWriteString("", "LegacyCodePage", "NO-SUCH-CHARSET"));
    EXPECT_EQ(LegacyToUtf8(cyrillicA), cyrillicA);
}

TEST(TextEncodings, ConvertCodePageByNumber) {
    EXPECT_EQ(ConvertCodePage("caf\xE9", 1252, CP_UTF8_NUMBER), "caf\xC3\xA9");
    // 1252 has no Cyrillic A, so the character becomes '?'. An unknown page such as 99999 gives
    // the text back as it was.
    EXPECT_EQ(ConvertCodePage("\xC0", 1251, 1252), "?");
    EXPECT_EQ(ConvertCodePage("text", 99999, CP_UTF8_NUMBER), "text");
    EXPECT_EQ(ConvertCodePage("caf\xC3\xA9", CP_UTF8_NUMBER, 1252), "caf\xE9");
    EXPECT_EQ(ConvertCodePage("a\xE2\x86\x92"
                              "b",
                              CP_UTF8_NUMBER, 1252),
              "a?b");
    // a result under half the input's length gives the input back
    EXPECT_EQ(ConvertCodePage("\xE6\x97\xA5\xE6\x9C\xAC", CP_UTF8_NUMBER, 1252), "\xE6\x97\xA5\xE6\x9C\xAC");
    // A lone 0xFF is not valid UTF-8, and the input comes back unchanged.
    EXPECT_EQ(ConvertCodePage("ab\xFF", CP_UTF8_NUMBER, 1252), "ab\xFF");
}
