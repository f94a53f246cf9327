/*
 * Tests the atomic file writer and the whole-file reader. Writes go through
 * platform::WriteFileAtomically, or through an AtomicFile driven as Open, then Write or CopyFrom,
 * then Commit, and the results are checked with ReadWholeFile and stat. A committed write must
 * replace the target's bytes, keep its permission bits and write through a symbolic link into the
 * file it points at. A refused, failed or uncommitted write must leave the old bytes and no stray
 * entry in the folder. ReadOnlyReplacement lifts the read-only refusal for one path only while it
 * lives, and ReadWholeFile and OpenRegularFile must agree on which paths they accept and which
 * errno they report.
 */
#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Reads through the code under test. A failed read shows up as a test failure, and the function
// then returns whatever the string holds.
std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

// Counts every entry of the folder, hidden ones included. A temporary file left behind by a write
// would raise the count, which is how the tests see that nothing was left over.
size_t EntriesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(AtomicFile, ReplacesContentAndKeepsMode) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/a.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    ::chmod(path.c_str(), 0640);
    // The second write has to see the 0640 set between the two writes. This shows that the mode is
    // carried over from the file being replaced.
    ASSERT_TRUE(platform::WriteFileAtomically(path, "new bytes"));
    EXPECT_EQ(Read(path), "new bytes");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The one entry is a.jpg, so any temporary name used during the two writes must be gone.
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(AtomicFile, SymbolicLinkReplacesTheRealFile) {
    const std::string dir = pvtest::MakeScratchDir();
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/real.jpg", "old"));
    fs::create_symlink(dir + "/real.jpg", dir + "/link.jpg");
    // Writing through the link must keep link.jpg a link and put the new bytes into real.jpg, the
    // file it points at.
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/link.jpg", "new"));
    EXPECT_TRUE(fs::is_symlink(dir + "/link.jpg"));
    EXPECT_EQ(Read(dir + "/real.jpg"), "new");
}

TEST(AtomicFile, RefusedOrFailedWritesLeaveTheOriginal) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/ro.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "keep"));
    ::chmod(path.c_str(), 0444);
    int error = 0;
    // Mode 0444 makes a plain write refuse, and the optional third argument receives a nonzero
    // error code.
    EXPECT_FALSE(platform::WriteFileAtomically(path, "lost", &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(Read(path), "keep");

    {
        // The file is opened and written but destroyed without Commit. It must neither create the
        // target nor leave its temporary file, so the folder still holds only ro.jpg.
        platform::AtomicFile file(dir + "/abandoned.jpg");
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("partial"));
    }
    EXPECT_FALSE(fs::exists(dir + "/abandoned.jpg"));
    EXPECT_EQ(EntriesIn(dir), 1u);
}

// The user agreed to overwrite a read-only file: the new bytes replace it as a file of the same
// read-only mode, only that file, and only while the agreement lives.
TEST(AtomicFile, AgreedReplacementOfAReadOnlyFileKeepsItReadOnly) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/ro.jpg", other = dir + "/other.jpg";
    for (const std::string& p : {path, other}) {
        ASSERT_TRUE(platform::WriteFileAtomically(p, "old"));
        ::chmod(p.c_str(), 0444);
    }
    // Records the inode before the write, or 0 if stat fails, so the test can later tell whether
    // the path now names a different file.
    const ino_t before = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }();
    {
        // The agreement lasts only for this block and covers only path; other.jpg is still refused
        // inside the block.
        const platform::ReadOnlyReplacement agreed(path);
        EXPECT_TRUE(platform::WriteFileAtomically(path, "new"));
        EXPECT_FALSE(platform::WriteFileAtomically(other, "new"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so the new file must match
    // 0444 exactly.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_NE(st.st_ino, before); // a new file took its place; the old one was never opened for writing
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Read(other), "old");
    // Once agreed has been destroyed, the same read-only file is refused again.
    EXPECT_FALSE(platform::WriteFileAtomically(path, "later"));
    EXPECT_EQ(Read(path), "new");
    // Two entries remain, ro.jpg and other.jpg, and no temporaries.
    EXPECT_EQ(EntriesIn(dir), 2u);
}

TEST(AtomicFile, CopyFromAnotherFile) {
    const std::string dir = pvtest::MakeScratchDir();
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/source", "0123456789"));
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/target", "original"));
    // One read-only descriptor to the source serves both blocks and is closed only after them.
    const int fd = ::open((dir + "/source").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        platform::AtomicFile file(dir + "/target");
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("<"));
        // Copies 5 bytes starting at offset 2 of "0123456789", which is "23456", after the "<"
        // already written, so the target becomes "<23456".
        ASSERT_TRUE(file.CopyFrom(fd, 2, 5));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Read(dir + "/target"), "<23456");
    {
        // a source shorter than asked for fails and keeps the target
        platform::AtomicFile file(dir + "/target");
        ASSERT_TRUE(file.Open());
        // Offset 8 of a 10-byte source leaves only 2 of the 5 bytes asked for. The copy fails, the
        // Commit that follows fails too, and "<23456" stays in place.
        EXPECT_FALSE(file.CopyFrom(fd, 8, 5));
        EXPECT_FALSE(file.Commit());
    }
    ::close(fd);
    EXPECT_EQ(Read(dir + "/target"), "<23456");
    EXPECT_EQ(EntriesIn(dir), 2u);
}

// A copy lands byte for byte wherever its source and target bytes sit in their pages (copied by the
// kernel when at the same place, else through memory), across many blocks; a source shorter than
// asked for fails and keeps the target.
TEST(AtomicFile, CopyFromAnyPlaceInThePage) {
    const std::string dir = pvtest::MakeScratchDir();
    // 3 MiB plus 12345 bytes spans many pages and does not end on a page boundary.
    std::string source(3 * (1 << 20) + 12345, '\0');
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = char((i * 131 + i / 4096) & 0xFF);
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/source", source));
    const int fd = ::open((dir + "/source").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct Case {
        const char* name;
        std::string head; // written before the copy
        uint64_t offset;
        uint64_t length;
        bool copied;
    };
    // The head length and the offset set where the bytes sit in the page. A 100-byte head against
    // offset 4196 puts target and source at the same place in a 4096-byte page, while 7 against
    // 4099 (place 3 in the page) does not. The short cases ask for the full size from offset 4096
    // or 5, which runs past the end.
    const Case cases[] = {
        {"whole file", "", 0, source.size(), true},
        {"same place in the page", std::string(100, 'h'), 4096 + 100, source.size() - 4196, true},
        {"another place in the page", std::string(7, 'h'), 4096 + 3, source.size() - 4099, true},
        {"a few bytes, another place", "<", 2, 5, true},
        {"short source, same place", "", 4096, source.size(), false},
        {"short source, another place", "h", 5, source.size(), false},
    };
    for (const Case& c : cases) {
        const std::string target = dir + "/target";
        // Each case starts from a target holding "original", which is what a failed copy must
        // leave behind.
        ASSERT_TRUE(platform::WriteFileAtomically(target, "original"));
        {
            platform::AtomicFile file(target);
            ASSERT_TRUE(file.Open()) << c.name;
            ASSERT_TRUE(file.Write(c.head)) << c.name;
            EXPECT_EQ(file.CopyFrom(fd, c.offset, c.length), c.copied) << c.name;
            EXPECT_EQ(file.Commit(), c.copied) << c.name;
        }
        // For a copied case the expected bytes are the head followed by the slice, for example "<"
        // plus "23456".
        const std::string expected = c.copied ? c.head + source.substr(c.offset, c.length) : "original";
        // Compared with EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print the
        // multi-megabyte strings.
        EXPECT_TRUE(Read(target) == expected) << c.name;
        EXPECT_EQ(EntriesIn(dir), 2u) << c.name;
    }
    ::close(fd);
}

TEST(ReadWholeFile, ReadsRegularFilesAndRefusesEverythingElse) {
    const std::string dir = pvtest::MakeScratchDir();
    // The file is 3 * 65536 + 17 = 196625 bytes, which is not a multiple of 65536.
    const std::string big(3 * 65536 + 17, 'x');
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/big", big));
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/empty", ""));
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/locked", "secret"));
    ::chmod((dir + "/locked").c_str(), 0);
    // A FIFO with no writer; the table expects EINVAL for it right away.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    fs::create_symlink(dir + "/big", dir + "/link");
    fs::create_symlink(dir + "/nowhere", dir + "/dangling");
    const bool root = ::geteuid() == 0; // the owner's missing read permission does not stop root
    struct Case {
        std::string path;
        bool ok;
        int error;
        std::string bytes;
    };
    // A directory reports EISDIR, and a FIFO or a device reports EINVAL. A missing or dangling
    // name reports ENOENT, and a name under a regular file reports ENOTDIR.
    const Case cases[] = {
        {dir + "/big", true, 0, big},
        {dir + "/empty", true, 0, ""},
        {dir + "/link", true, 0, big},
        {dir, false, EISDIR, ""},
        {dir + "/fifo", false, EINVAL, ""}, // no writer: must not wait for one
        {"/dev/null", false, EINVAL, ""},
        {"/dev/zero", false, EINVAL, ""}, // would never end
        {dir + "/missing", false, ENOENT, ""},
        {dir + "/dangling", false, ENOENT, ""},
        {dir + "/big/under-a-file", false, ENOTDIR, ""},
        {dir + "/locked", root, root ? 0 : EACCES, root ? "secret" : ""},
    };
    for (const Case& c : cases) {
        // The output string starts as "before" and error as -1. The checks can then see that a
        // failure leaves the string untouched and that a success sets error to 0.
        std::string bytes = "before";
        int error = -1;
        EXPECT_EQ(platform::ReadWholeFile(c.path, bytes, &error), c.ok) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(bytes, c.ok ? c.bytes : "before") << c.path;
        // OpenRegularFile must accept and refuse the same paths, with the same error, as
        // ReadWholeFile. Any descriptor it returns is closed here.
        const int fd = platform::OpenRegularFile(c.path, &error);
        EXPECT_EQ(fd >= 0, c.ok) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        if (fd >= 0)
            ::close(fd);
    }
}
