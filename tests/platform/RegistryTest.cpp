/*
 * Exercises the registry functions, which keep grouped values in the file at RegistryFilePath. The
 * tests cover defaults for missing values and round-trips of dword, string and binary values. They
 * check strict parsing of stored dword text and that edits made to the file by another program are
 * picked up. They also check deleting values and keys, the file's 0600 mode, and two threads
 * writing at once.
 */
#include "platform/Registry.h"
#include "support/TestIsolation.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Rewrites the file in place as another program would, always with the same modification time, so
// texts of the same length leave size and time exactly as they were.
void WriteRawIni(const std::string& text) {
    RegWriteDword("", "Touch", 0); // makes the folder and file
    std::ofstream(RegistryFilePath(), std::ios::trunc) << text;
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, RegistryFilePath().c_str(), times, 0), 0);
}

} // namespace

TEST(Registry, MissingValuesReadAsTheDefault) {
    EXPECT_EQ(RegReadDword("Nowhere", "Nothing", 17u), 17u);
    EXPECT_EQ(RegReadString("Nowhere", "Nothing", "dflt"), "dflt");
    std::string bytes = "untouched";
    EXPECT_FALSE(RegReadBinary("Nowhere", "Nothing", bytes));
    EXPECT_EQ(bytes, "untouched");
    EXPECT_FALSE(RegHasValue("Nowhere", "Nothing"));
}

TEST(Registry, ValuesRoundTripInTheirGroups) {
    ASSERT_TRUE(RegWriteDword("Search", "Mode", 0xFFFFFFFFu));
    ASSERT_TRUE(RegWriteDword("", "Top", 5));
    ASSERT_TRUE(RegWriteString("Blogs", "Name", "Caf\xC3\xA9, \"quoted\" = ; # [x] @y"));
    ASSERT_TRUE(RegWriteBinary("Blogs", "Raw", std::string("\0\x01\xFF", 3)));
    EXPECT_EQ(RegReadDword("Search", "Mode", 1), 0xFFFFFFFFu);
    EXPECT_EQ(RegReadDword("", "Top", 1), 5u);
    // Top was written to the root group only; reading it under Search gives the default, so a
    // group does not fall back to its parent.
    EXPECT_EQ(RegReadDword("Search", "Top", 1), 1u);
    EXPECT_EQ(RegReadString("Blogs", "Name"), "Caf\xC3\xA9, \"quoted\" = ; # [x] @y");
    std::string raw;
    ASSERT_TRUE(RegReadBinary("Blogs", "Raw", raw));
    EXPECT_EQ(raw, std::string("\0\x01\xFF", 3));
    EXPECT_EQ(RegListValues("Blogs"), (std::vector<std::string>{"Name", "Raw"}));
    // A trailing backslash on the key names the same group as the key without it.
    EXPECT_EQ(RegReadString("Blogs\\", "Name"), RegReadString("Blogs", "Name"));
}

TEST(Registry, StoredTextThatIsNotADwordReadsAsTheDefault) {
    struct Case {
        const char* stored;
        std::uint32_t expected;
    };
    // Only whole unsigned numbers in range parse; surrounding spaces and a 0x prefix are accepted,
    // while 4294967296 overflows and reads as the default 9. The order matters: "-7" and "78" each
    // replace two-character text at the same fixed time, so size and time stay equal and the reads
    // must still see the new text.
    const Case cases[] = {
        {"42", 42},        {" 7 ", 7}, {"0x10", 16}, {"4294967295", 4294967295u},
        {"4294967296", 9}, {"-1", 9},  {"abc", 9},   {"12abc", 9},
        {"", 9},           {"77", 77}, {"-7", 9},    {"78", 78},
    };
    for (const Case& c : cases) {
        WriteRawIni(std::string("[Search]\nValue=") + c.stored + "\n");
        EXPECT_EQ(RegReadDword("Search", "Value", 9), c.expected) << c.stored;
    }
}

TEST(Registry, ChangesOfAnotherProgramAreSeenAndKeptByTheNextWrite) {
    WriteRawIni("[Other]\nA=1\n");
    EXPECT_EQ(RegReadString("Other", "A"), "1");
    WriteRawIni("[Other]\nA=2\n"); // same size, same time
    EXPECT_EQ(RegReadString("Other", "A"), "2");
    // After our write of B, the file is rewritten from outside with A changed. The next write of C
    // must merge with that text instead of overwriting it with an older copy, so A=3 survives on
    // disk.
    ASSERT_TRUE(RegWriteString("Other", "B", "mine"));
    WriteRawIni("[Other]\nA=3\nB=mine\n");
    ASSERT_TRUE(RegWriteString("Other", "C", "also mine"));
    EXPECT_EQ(RegReadString("Other", "A"), "3");
    EXPECT_EQ(RegListValues("Other"), (std::vector<std::string>{"A", "B", "C"}));
    std::ifstream in(RegistryFilePath());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("A=3"), std::string::npos) << text;
}

TEST(Registry, DeleteValueAndKey) {
    ASSERT_TRUE(RegWriteString("Gone", "A", "1"));
    ASSERT_TRUE(RegWriteString("Gone", "B", "2"));
    ASSERT_TRUE(RegWriteString("Gone/Sub", "C", "3"));
    EXPECT_EQ(RegListKeys("Gone"), std::vector<std::string>{"Sub"});
    EXPECT_TRUE(RegDeleteValue("Gone", "A"));
    // Deleting a value that is already gone still reports success.
    EXPECT_TRUE(RegDeleteValue("Gone", "A"));
    EXPECT_EQ(RegListValues("Gone"), std::vector<std::string>{"B"});
    // A value and a subkey may share a name; deleting the value leaves Gone/Sub and its C alone.
    ASSERT_TRUE(RegWriteString("Gone", "Sub", "value named like the sub-key"));
    EXPECT_TRUE(RegDeleteValue("Gone", "Sub"));
    EXPECT_FALSE(RegHasValue("Gone", "Sub"));
    EXPECT_EQ(RegReadString("Gone/Sub", "C"), "3");
    // Deleting a key also removes its subkeys, as the later read of Gone/Sub shows; the root key
    // "" cannot be deleted.
    EXPECT_TRUE(RegDeleteKey("Gone"));
    EXPECT_TRUE(RegListValues("Gone").empty());
    EXPECT_FALSE(RegHasValue("Gone/Sub", "C"));
    EXPECT_FALSE(RegDeleteKey(""));
}

TEST(Registry, FileIsPrivateToTheUser) {
    ASSERT_TRUE(RegWriteString("Secret", "Token", "x"));
    struct stat st {};
    ASSERT_EQ(::stat(RegistryFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Registry, TwoThreadsWritingKeepEveryValue) {
    auto writer = [](const std::string& key) {
        for (std::uint32_t i = 0; i < 40; ++i)
            RegWriteDword(key, "V" + std::to_string(i), i);
    };
    std::thread a(writer, "ThreadA");
    std::thread b(writer, "ThreadB");
    a.join();
    b.join();
    for (const char* key : {"ThreadA", "ThreadB"}) {
        // Each thread wrote 40 values under its own key, so every one must be present with its own
        // index.
        EXPECT_EQ(RegListValues(key).size(), 40u);
        for (std::uint32_t i = 0; i < 40; ++i)
            EXPECT_EQ(RegReadDword(key, "V" + std::to_string(i), 999), i);
    }
}
