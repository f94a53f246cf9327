#include "index/FileStatus.h"

#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool FileSystemRecordsBirth(const std::string& path) {
    struct statx st {};
    return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME) &&
           st.stx_btime.tv_sec != 0;
}

} // namespace

TEST(FileStatus, DateIsTheBirthWhereRecordedElseTheModification) {
    const std::string path = pvtest::MakeScratchDir() + "/a.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "12345"));
    // Move the modification back to 2001-02-03 12:00 local time.
    std::tm old{};
    old.tm_year = 101;
    old.tm_mon = 1;
    old.tm_mday = 3;
    old.tm_hour = 12;
    old.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&old), 0}, {std::mktime(&old), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    FileStatus status;
    ASSERT_TRUE(ReadFileStatus(path, status));
    EXPECT_EQ(status.size, 5);
    if (FileSystemRecordsBirth(path)) {
        EXPECT_GE(status.date.wYear, 2024) << "birth, not the changed modification";
    } else {
        EXPECT_EQ(status.date.wYear, 2001);
        EXPECT_EQ(status.date.wMonth, 2);
        EXPECT_EQ(status.date.wDay, 3);
        EXPECT_EQ(status.date.wHour, 12);
    }
}

TEST(FileStatus, SizeKeepsTheLow32Bits) {
    const std::string path = pvtest::MakeScratchDir() + "/big.jpg";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const bool sparse = ::ftruncate(fd, (off_t(1) << 32) + 7) == 0;
    ::close(fd);
    if (!sparse)
        GTEST_SKIP() << "no sparse files here";
    FileStatus status;
    ASSERT_TRUE(ReadFileStatus(path, status));
    EXPECT_EQ(status.size, 7);
}

TEST(FileStatus, MissingFileLeavesZeros) {
    FileStatus status;
    EXPECT_FALSE(ReadFileStatus(pvtest::MakeScratchDir() + "/none.jpg", status));
    EXPECT_EQ(status.size, 0);
    EXPECT_EQ(status.date.wYear, 0);
}
