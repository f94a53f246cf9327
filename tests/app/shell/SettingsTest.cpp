/*
 * Tests the settings store used by the shell, which keeps numbers and strings in a per-user
 * registry file. Each test starts with that file removed, writes through WriteSettingDword or
 * WriteSettingString, and reads back through the plain and defaulting readers. The tests cover
 * defaults for absent values, 32-bit number parsing, a byte limit on strings, file permissions,
 * the forced bar layout, and writes from two threads at once.
 */
#include "app/shell/Settings.h"
#include "platform/Registry.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Removing the file first means every test starts with no stored value, so reads fall back to
    // defaults and the first write creates the file anew.
    void SetUp() override { ::unlink(platform::RegistryFilePath().c_str()); }
};

TEST_F(SettingsTest, MissingValuesReadAsTheirDefaults) {
    for (const SettingInfo& info : ApplicationSettings()) {
        SCOPED_TRACE(info.name);
        if (info.kind == SettingKind::Number) {
            EXPECT_EQ(ReadSettingDword(info.name), 0u);
            // The two readers differ: the plain reader gives 0 for an absent number, while the
            // defaulting one gives the table's numberDefault.
            EXPECT_EQ(ReadSettingWithDefault(info.name), info.numberDefault);
        } else {
            EXPECT_TRUE(ReadSettingString(info.name).isEmpty());
            EXPECT_EQ(ReadStringWithDefault(info.name), QString::fromUtf8(info.stringDefault));
        }
    }
    EXPECT_EQ(ReadSettingDwordDefault(setting::DefaultBkTags, 0xAAFFFF), 0xAAFFFF);
    EXPECT_EQ(ReadSettingDwordDefault(setting::DefaultBkCaption, 13172680), 13172680);
    EXPECT_EQ(ReadSettingWithDefault(setting::EvSearchFlags), 8u);
}

TEST_F(SettingsTest, NumbersRoundTripAsUnsigned32Bit) {
    const DWORD cases[] = {0u, 1u, 0xC8FFC8u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (DWORD value : cases) {
        EXPECT_EQ(WriteSettingDword("Number", value), 0);
        EXPECT_EQ(ReadSettingDword("Number"), value);
        // ReadSettingDwordDefault returns a signed int, so the same bits are compared: 0xFFFFFFFF
        // reads as -1 there, while ReadSettingDword gives 4294967295.
        EXPECT_EQ(ReadSettingDwordDefault("Number", 5), int(value));
    }
}

TEST_F(SettingsTest, TextThatIsNotANumberReadsAsTheDefault) {
    // Each text fails the parse: letters, a trailing suffix, an empty string, a sign, and
    // 99999999999, which is above the 32-bit maximum 4294967295. All of them read as 0 or the
    // given default, never as a partial or wrapped number.
    const char* texts[] = {"abc", "12abc", "", "-1", "99999999999"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        WriteSettingString("Counter", text);
        EXPECT_EQ(ReadSettingDword("Counter"), 0u);
        EXPECT_EQ(ReadSettingDwordDefault("Counter", 0xAAFFFF), 0xAAFFFF);
    }
}

TEST_F(SettingsTest, StringLengthLimit) {
    struct Case {
        std::string stored;
        QString expected;
    };
    // The limit is counted in bytes: 260 bytes are kept, and 261 read back as empty rather than
    // cut. The two-byte é makes 260 bytes hold only 259 characters, and that string still passes.
    const std::string max(260, 'x');
    const std::string wide = std::string(258, 'a') + "\xC3\xA9"; // 260 bytes, 259 characters
    const Case cases[] = {
        {"", ""},
        {"C:/Pictures/start.jpg", "C:/Pictures/start.jpg"},
        {max, QString::fromStdString(max)},
        {max + "y", ""},
        {wide, QString::fromUtf8(wide.c_str())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.size());
        WriteSettingString(setting::File, c.stored.c_str());
        EXPECT_EQ(ReadSettingString(setting::File), c.expected);
    }
}

TEST_F(SettingsTest, NullTextLeavesTheValueAndEmptyTextClearsIt) {
    WriteSettingString(setting::TagFont, "Arial,12");
    // The cast picks the const char* overload, where a null pointer writes nothing. An empty
    // QString instead stores an empty value, which RegHasValue still finds.
    WriteSettingString(setting::TagFont, static_cast<const char*>(nullptr));
    EXPECT_EQ(ReadSettingString(setting::TagFont), "Arial,12");
    WriteSettingString(setting::TagFont, QString());
    EXPECT_TRUE(ReadSettingString(setting::TagFont).isEmpty());
    EXPECT_TRUE(platform::RegHasValue("", setting::TagFont));
}

TEST_F(SettingsTest, TextsKeepCommasAndNonAsciiCharacters) {
    const QString text = QString::fromUtf8("Segoe UI, 12, \xC3\xA9t\xC3\xA9, 0x0000FF");
    WriteSettingString(setting::CaptionFont, text);
    EXPECT_EQ(ReadSettingString(setting::CaptionFont), text);
}

TEST_F(SettingsTest, FileIsReadableByTheUserOnly) {
    WriteSettingDword(setting::Matte, 1);
    struct stat st {};
    ASSERT_EQ(::stat(platform::RegistryFilePath().c_str(), &st), 0);
    // Only the permission bits are compared: 0600 gives the owner read and write, and gives group
    // and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, BarLayoutIsForcedOverWhatTheLastRunSaved) {
    platform::RegWriteDword(BarLayoutKey("-Main"), "left", 7);
    platform::RegWriteDword(BarLayoutKey("-Summary"), "ScreenCX", 1);
    ResetBarLayout();
    EXPECT_EQ(platform::RegReadDword(BarLayoutKey("-Main"), "left", 0), 44u);
    EXPECT_EQ(platform::RegReadDword(BarLayoutKey("-Main"), "Style", 0), 32770u);
    EXPECT_EQ(platform::RegReadDword(BarLayoutKey("-Summary"), "ScreenCX", 0), 1024u);
    EXPECT_EQ(platform::RegReadDword(BarLayoutKey("-Summary"), "Bars", 0), 18u);
    // Bar layout values live under BarLayoutKey, so writing "left" there leaves the top-level
    // "left" setting absent.
    EXPECT_EQ(ReadSettingDword("left"), 0u); // the window rectangle of the application is another value
}

TEST_F(SettingsTest, TwoThreadsWritingLeaveAValidFile) {
    auto writer = [](const char* name, const char* text) {
        // Each thread writes its own names 200 times. Afterwards the file must still parse, and
        // both threads' last values (200) must survive, so no save by one writer may drop the
        // other's.
        for (DWORD i = 1; i <= 200; ++i) {
            WriteSettingDword(name, i);
            WriteSettingString(text, QString::number(i));
        }
    };
    std::thread a(writer, "VersionChecked", "TextA");
    std::thread b(writer, "MessageFlags", "TextB");
    a.join();
    b.join();
    QSettings file(QString::fromStdString(platform::RegistryFilePath()), QSettings::IniFormat);
    EXPECT_EQ(file.status(), QSettings::NoError);
    EXPECT_EQ(ReadSettingDword("VersionChecked"), 200u);
    EXPECT_EQ(ReadSettingDword("MessageFlags"), 200u);
    EXPECT_EQ(ReadSettingString("TextA"), "200");
    EXPECT_EQ(ReadSettingString("TextB"), "200");
}

} // namespace
