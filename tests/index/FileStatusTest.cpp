/*
 * Checks ReadFileStatus and StatusMatches on real files in scratch folders. The date read is the
 * birth time where the file system records one and the modification time otherwise, and the size
 * keeps only its low 32 bits. A missing file returns false with zero fields. StatusMatches
 * compares size, modification time and change time, and only the change time tells a same-size
 * rewrite apart once its modification time has been put back.
 */
#include "index/FileStatus.h"

#include "platform/AtomicFile.h"
#include "support/ChangeTime.h"
#include "support/TestIsolation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

// True only when statx succeeds, reports STATX_BTIME in its mask and gives nonzero seconds; the
// first test uses it to pick which date to expect.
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
    // tm_year counts from 1900 and tm_mon from 0, so 101 and 1 mean 2001 and February; tm_isdst -1
    // lets mktime work out daylight saving.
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
        // utimensat cannot move the birth time, so the year stays that of creation.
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
    // A sparse length of 2^32 + 7 = 4294967303 bytes keeps 7 in its low 32 bits.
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

// A rewrite in place of the same size with the modification time put back leaves size, date and
// modification time as they were: only the change time tells. A row without one never matches.
TEST(FileStatus, TheChangeTimeTellsARewriteWhoseTimeWasPutBack) {
    const std::string path = pvtest::MakeScratchDir() + "/a.jpg";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "12345"));
    FileStatus first;
    ASSERT_TRUE(ReadFileStatus(path, first));
    EXPECT_NE(first.modified, 0);
    EXPECT_NE(first.changed, 0);
    EXPECT_TRUE(StatusMatches(first, first.size, first.modified, first.changed));
    // A stored change time of 0 never matches, even with size and modification equal.
    EXPECT_FALSE(StatusMatches(first, first.size, first.modified, 0)) << "a row of an older index";
    EXPECT_FALSE(StatusMatches(first, first.size + 1, first.modified, first.changed));
    EXPECT_FALSE(StatusMatches(first, first.size, first.modified + 1, first.changed));

    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(pvtest::PassChangeTimeOf(path));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "54321";
    }
    // Restores the old access and modification times; setting them moves the change time forward
    // again, which the check on changed expects.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    FileStatus second;
    ASSERT_TRUE(ReadFileStatus(path, second));
    EXPECT_EQ(second.size, first.size);
    EXPECT_EQ(FormatDbDate(second.date), FormatDbDate(first.date));
    EXPECT_EQ(second.modified, first.modified);
    EXPECT_GT(second.changed, first.changed);
    EXPECT_FALSE(StatusMatches(second, first.size, first.modified, first.changed));
}
