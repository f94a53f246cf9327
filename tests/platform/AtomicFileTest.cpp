#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

size_t EntriesIn(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(AtomicFile, ReplacesContentAndKeepsMode) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/a.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "old"));
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::WriteFileAtomically(path, "new bytes"));
    EXPECT_EQ(Read(path), "new bytes");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(AtomicFile, SymbolicLinkReplacesTheRealFile) {
    const std::string dir = pvtest::MakeScratchDir();
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/real.jpg", "old"));
    fs::create_symlink(dir + "/real.jpg", dir + "/link.jpg");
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
    EXPECT_FALSE(platform::WriteFileAtomically(path, "lost", &error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(Read(path), "keep");

    {
        platform::AtomicFile file(dir + "/abandoned.jpg");
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("partial"));
    }
    EXPECT_FALSE(fs::exists(dir + "/abandoned.jpg"));
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(AtomicFile, CopyFromAnotherFile) {
    const std::string dir = pvtest::MakeScratchDir();
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/source", "0123456789"));
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/target", "original"));
    const int fd = ::open((dir + "/source").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        platform::AtomicFile file(dir + "/target");
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("<"));
        ASSERT_TRUE(file.CopyFrom(fd, 2, 5));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Read(dir + "/target"), "<23456");
    {
        // a source shorter than asked for fails and keeps the target
        platform::AtomicFile file(dir + "/target");
        ASSERT_TRUE(file.Open());
        EXPECT_FALSE(file.CopyFrom(fd, 8, 5));
        EXPECT_FALSE(file.Commit());
    }
    ::close(fd);
    EXPECT_EQ(Read(dir + "/target"), "<23456");
    EXPECT_EQ(EntriesIn(dir), 2u);
}
