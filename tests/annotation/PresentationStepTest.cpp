/*
 * Checks the presentation script format by building its bytes by hand and comparing them with what
 * SerializePresentationScript writes and ParsePresentationScript accepts. A script is one 4-byte
 * box count followed by records. Each record is a 24-byte header of six 32-bit values, then the
 * name bytes, then four bytes per box index. The reader cases damage a record and expect every
 * complete record before the damage to be kept while parsing still succeeds. The file cases cover
 * the read limit and a save killed by a signal.
 */
#include "annotation/PresentationStep.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Appends v as four raw bytes in host byte order; every field of the format is built this way.
void PutInt(std::string& out, int32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

// A record as the file lays it out; tagCount may disagree with tags to damage it.
std::string Record(int32_t created, int32_t number, int32_t seconds, int32_t tagCount, int32_t nameLength,
                   const std::string& name, const std::vector<int32_t>& tags) {
    std::string out;
    // The fifth header value is always zero here. The six values make the 24-byte record header,
    // so a record with a one-byte name and one box takes 24 + 1 + 4 = 29 bytes.
    for (int32_t v : {created, number, seconds, tagCount, 0, nameLength})
        PutInt(out, v);
    out += name;
    for (int32_t t : tags)
        PutInt(out, t);
    return out;
}

// Only the 4-byte box count; the records follow it directly.
std::string Header(int32_t boxes) {
    std::string out;
    PutInt(out, boxes);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the file as raw bytes; a file that cannot be opened gives an empty string, which the
    // fixture test refuses.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Three steps holding one to three box indices, an empty name and a name with non-ASCII bytes;
// this script must serialize to exactly the fixture's bytes.
PresentationScript ThreeSteps() {
    PresentationScript s;
    s.boxCount = 3;
    s.steps.push_back({2, {0, 2}, 1, 2, 0, "Intro"});
    s.steps.push_back({1, {1}, 2, 3, 0, ""});
    s.steps.push_back({3, {2, 1, 0}, 3, 10, 0, "Schluss für heute"});
    return s;
}

} // namespace

TEST(PresentationStep, WriterBytesEqualTheFixture) {
    const std::string fixture = ReadFile(std::string(PV_TEST_DATA_DIR) + "/presentation-three-steps.scp");
    ASSERT_FALSE(fixture.empty());
    // Both directions are checked: the writer must reproduce the stored bytes exactly, and reading
    // them back must give the same box count and steps.
    EXPECT_EQ(SerializePresentationScript(ThreeSteps()), fixture);
    PresentationScript read;
    ASSERT_TRUE(ParsePresentationScript(fixture, read));
    EXPECT_EQ(read.boxCount, 3);
    EXPECT_EQ(read.steps, ThreeSteps().steps);
}

TEST(PresentationStep, ReaderKeepsCompleteRecordsOnly) {
    // The first record is 29 bytes and the second 24 + 0 + 8 = 32, so two is 61 bytes long.
    const std::string two = Record(1, 1, 2, 1, 1, "A", {0}) + Record(2, 2, 3, 2, 0, "", {1, 2});
    struct Case {
        const char* what;
        std::string bytes;
        size_t steps;
    };
    // Parsing succeeds in every case; only the number of complete records changes. Cutting at 29 +
    // 10 ends ten bytes into the second header. A count of 2^31-1 with only two boxes present runs
    // past the data. Name lengths of 200 and 32 are refused even though those bytes are there, and
    // so is a negative one.
    const Case cases[] = {
        {"two records", Header(3) + two, 2},
        {"end inside record 2", Header(3) + two.substr(0, two.size() - 3), 1},
        {"end inside the second's header", Header(3) + two.substr(0, 29 + 10), 1},
        {"a count of 2^31-1", Header(3) + Record(1, 1, 1, 0x7FFFFFFF, 0, "", {0, 1}), 0},
        {"a negative count", Header(3) + Record(1, 1, 1, -1, 0, "", {}), 0},
        {"a name length of 200", Header(3) + Record(1, 1, 1, 0, 200, std::string(200, 'n'), {}), 0},
        {"a negative name length", Header(3) + Record(1, 1, 1, 0, -4, "", {}), 0},
        {"good, then a name length of 32", Header(3) + two + Record(3, 3, 1, 0, 32, std::string(32, 'x'), {}),
         2},
        {"no records", Header(3), 0},
    };
    for (const Case& c : cases) {
        PresentationScript s;
        EXPECT_TRUE(ParsePresentationScript(c.bytes, s)) << c.what;
        EXPECT_EQ(s.steps.size(), c.steps) << c.what;
        EXPECT_EQ(s.boxCount, 3) << c.what;
    }
    PresentationScript s;
    // Two bytes are too few for the 4-byte box count, so the parse itself fails instead of giving
    // zero steps.
    EXPECT_FALSE(ParsePresentationScript("\x03\x00", s));
}

TEST(PresentationStep, ReaderKeepsBoxIndicesAndOrderAsStored) {
    // Numbers 2 and 1 stored in that order; a box index far outside the picture stays in its step.
    const std::string bytes =
        Header(3) + Record(1, 2, 2, 2, 0, "", {0, 999}) + Record(2, 1, 3, 1, 3, "Two", {1});
    PresentationScript s;
    ASSERT_TRUE(ParsePresentationScript(bytes, s));
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.steps[0].number, 2);
    EXPECT_EQ(s.steps[1].number, 1);
    EXPECT_EQ(s.steps[0].boxes, (std::vector<int32_t>{0, 999}));
    EXPECT_EQ(s.steps[1].name, "Two");
}

TEST(PresentationStep, NamesAreCutOnACharacterBoundary) {
    // 30 ASCII bytes, then a two-byte character: 32 bytes, cut to 30, not into the character.
    const std::string name = std::string(30, 'a') + "\xC3\xBC";
    PresentationScript s;
    s.boxCount = 1;
    s.steps.push_back({1, {0}, 1, 1, 0, name});
    PresentationScript read;
    ASSERT_TRUE(ParsePresentationScript(SerializePresentationScript(s), read));
    ASSERT_EQ(read.steps.size(), 1u);
    EXPECT_EQ(read.steps[0].name, std::string(30, 'a'));

    // A name that fits is written back as it was read, even when it is not UTF-8.
    s.steps[0].name = "\xD6\xD6\xD6";
    ASSERT_TRUE(ParsePresentationScript(SerializePresentationScript(s), read));
    EXPECT_EQ(read.steps[0].name, "\xD6\xD6\xD6");
}

TEST(PresentationStep, FileRoundTripReadsAtMostOneMegabyte) {
    const std::string dir = pvtest::MakeScratchDir("script");
    const std::string path = dir + "/0000001i.scp";
    ASSERT_TRUE(WritePresentationScriptFile(path, ThreeSteps()));
    PresentationScript read;
    ASSERT_TRUE(ReadPresentationScriptFile(path, read));
    EXPECT_EQ(read.steps, ThreeSteps().steps);

    // One record whose boxes end past the first megabyte: the reader never sees its end.
    const int32_t boxes = static_cast<int32_t>(kScriptFileMax / 4);
    std::string big = Header(3) + Record(1, 1, 1, boxes, 0, "", std::vector<int32_t>(boxes, 0));
    ASSERT_TRUE(WritePresentationScriptFile(path, {}));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << big;
    }
    // Reading still succeeds: the cut record is dropped as in the parser cases, leaving no steps.
    ASSERT_TRUE(ReadPresentationScriptFile(path, read));
    EXPECT_TRUE(read.steps.empty());
    // A file that does not exist makes the read fail rather than give an empty script.
    EXPECT_FALSE(ReadPresentationScriptFile(dir + "/missing.scp", read));
}

TEST(PresentationStep, SaveKilledMidWriteLeavesTheOldFile) {
    const std::string path = pvtest::MakeScratchDir("killed") + "/0000002i.scp";
    ASSERT_TRUE(WritePresentationScriptFile(path, ThreeSteps()));
    const std::string before = ReadFile(path);

    PresentationScript large;
    large.boxCount = 3;
    // 100000 box indices take 400000 bytes, far over the 64 KiB limit the child sets, so this save
    // cannot finish.
    large.steps.push_back({1, std::vector<int32_t>(100000, 1), 1, 1, 0, "big"});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The save runs in a child so that the signal kills only that process; the parent then
    // inspects how it ended.
    if (child == 0) {
        // Any write past 64 KiB kills this process with SIGXFSZ, in the middle of the save.
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        WritePresentationScriptFile(path, large);
        // _exit skips the child's copy of the framework's exit handling. Reaching it means the
        // save stayed under the limit, and the WIFSIGNALED check then fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // The target still holds the earlier save's bytes, so the writer must not alter the file in
    // place before the new data is complete.
    EXPECT_EQ(ReadFile(path), before);
}
