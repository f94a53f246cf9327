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
    void TearDown() override { platform::RegDeleteValue("", "LegacyCodePage"); }
};

} // namespace

TEST(TextEncodings, Md5HexTable) {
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
    EXPECT_EQ(Md5Hex(nullptr, 3), "");
    EXPECT_EQ(Md5Hex("abc", 0), "");
}

TEST(TextEncodings, HexAndPercentTable) {
    const unsigned char bytes[] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, sizeof bytes), "00abff");
    EXPECT_EQ(BytesToHex(nullptr, 4), "");
    EXPECT_EQ(BytesToHex(bytes, 0), "");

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
    const Case cases[] = {
        {"latin to utf-8", AnsiToUtf8, "caf\xE9", "caf\xC3\xA9"},
        {"ascii unchanged", AnsiToUtf8, "plain 7-bit text", "plain 7-bit text"},
        {"euro sign", AnsiToUtf8, "\x80", "\xE2\x82\xAC"},
        {"byte with no character", AnsiToUtf8, "ab\x81", "ab\x81"},
        {"empty", AnsiToUtf8, "", ""},
        {"utf-8 to latin", Utf8ToAnsi, "caf\xC3\xA9", "caf\xE9"},
        {"missing character replaced", Utf8ToAnsi,
         "a\xE2\x86\x92"
         "b",
         "a?b"},
        {"too short a result", Utf8ToAnsi, "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"invalid utf-8", Utf8ToAnsi, "ab\xFF", "ab\xFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(c.input), c.expected) << c.what;
    EXPECT_EQ(GetACP(), 1252u);
}

TEST_F(TextEncodingsLegacy, SettingChoosesTheCodePage) {
    const std::string cyrillicA = "\xC0"; // U+0410 in Windows-1251, U+00C0 in Windows-1252
    EXPECT_EQ(AnsiToUtf8(cyrillicA), "\xC3\x80");
    for (const char* setting : {"WINDOWS-1251", "1251"}) {
        ASSERT_TRUE(platform::RegWriteString("", "LegacyCodePage", setting));
        EXPECT_EQ(AnsiToUtf8(cyrillicA), "\xD0\x90") << setting;
        EXPECT_EQ(Utf8ToAnsi("\xD0\x90"), cyrillicA) << setting;
        EXPECT_EQ(GetACP(), 1251u) << setting;
    }
    ASSERT_TRUE(platform::RegWriteString("", "LegacyCodePage", "NO-SUCH-CHARSET"));
    EXPECT_EQ(AnsiToUtf8(cyrillicA), cyrillicA);
}

TEST(TextEncodings, ConvertCodePageByNumber) {
    EXPECT_EQ(ConvertCodePage("caf\xE9", 1252, CP_UTF8_NUMBER), "caf\xC3\xA9");
    EXPECT_EQ(ConvertCodePage("\xC0", 1251, 1252), "?");
    EXPECT_EQ(ConvertCodePage("text", 99999, CP_UTF8_NUMBER), "text");
}
