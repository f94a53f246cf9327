/*
 * Tests the mail cache. MoveToMailCache moves a picture into a fresh private subfolder of
 * MailCacheFolder and returns the new path; on bad input it returns an empty string and leaves the
 * cache as it was. CleanMailCache removes subfolders by their age. The helpers read permission
 * bits without following links, count folder entries and backdate modification times. All cases
 * share one cache folder under XDG_CACHE_HOME, so the cleanup case empties it before it counts
 * anything.
 */
#include "platform/MailCache.h"
#include "support/TestIsolation.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// lstat is used instead of stat, so a link's own mode is read. Masking with 07777 keeps the
// permission, setuid, setgid and sticky bits and drops the file-type bits, so the result compares
// directly with 0600 or 0700.
mode_t CacheModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Gives zero when the folder does not exist yet, as before the first move. The error_code overload
// keeps exists from throwing.
std::size_t CacheEntriesIn(const std::string& folder) {
    std::error_code ec;
    return fs::exists(folder, ec) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(folder),
                                                                           fs::directory_iterator()))
                                  : 0;
}

// Sets the modification time age hours into the past. This is how a folder is made 25 hours old
// (past the one-day cut) or 23 hours old (inside it).
void Age(const std::string& path, std::chrono::hours age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

} // namespace

TEST(MailCache, MovedCopyKeepsItsNameInAPrivateFolder) {
    const std::string dir = pvtest::MakeScratchDir("merged");
    const std::string source = dir + "/Holiday Merged.jpg";
    std::ofstream(source) << "jpeg bytes";
    ::chmod(source.c_str(), 0644);

    const std::string moved = platform::MoveToMailCache(source);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(fs::path(moved).filename(), "Holiday Merged.jpg");
    EXPECT_EQ(fs::path(moved).parent_path().parent_path(), fs::path(platform::MailCacheFolder()));
    EXPECT_EQ(platform::MailCacheFolder(), std::string(std::getenv("XDG_CACHE_HOME")) + "/Plumavista/mail");
    EXPECT_FALSE(fs::exists(source));
    // The source was 0644 before the move. In the cache the file is 0600, and both its own folder
    // and the cache folder are 0700.
    EXPECT_EQ(CacheModeOf(moved), 0600u);
    EXPECT_EQ(CacheModeOf(fs::path(moved).parent_path()), 0700u);
    EXPECT_EQ(CacheModeOf(platform::MailCacheFolder()), 0700u);
    std::ifstream in(moved);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "jpeg bytes");

    // Each move gets a folder of its own, so the same name can be sent twice.
    std::ofstream(source) << "again";
    const std::string second = platform::MoveToMailCache(source);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(fs::path(second).parent_path(), fs::path(moved).parent_path());
}

TEST(MailCache, FailedMoveLeavesNothingBehind) {
    const std::string dir = pvtest::MakeScratchDir("nothing");
    const std::size_t before = CacheEntriesIn(platform::MailCacheFolder());
    // A missing file, a folder and an empty path must each return an empty string and add no entry
    // to the cache.
    for (const std::string& bad : {dir + "/missing.jpg", dir, std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(platform::MoveToMailCache(bad), "");
        EXPECT_EQ(CacheEntriesIn(platform::MailCacheFolder()), before);
    }
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(MailCache, CleanupRemovesFoldersOlderThanADayOnly) {
    // Earlier cases leave their folders in the cache. Without this, the count of removed folders
    // would not be exactly 1.
    fs::remove_all(platform::MailCacheFolder()); // what an earlier case sent
    const std::string dir = pvtest::MakeScratchDir("clean");
    auto sendCopy = [&](const std::string& name) {
        std::ofstream(dir + "/" + name) << name;
        return fs::path(platform::MoveToMailCache(dir + "/" + name)).parent_path().string();
    };
    const std::string old = sendCopy("old.jpg");
    const std::string recent = sendCopy("recent.jpg");
    Age(old, std::chrono::hours(25));
    Age(recent, std::chrono::hours(23));
    // A link to an old folder elsewhere is not followed.
    const std::string outside = pvtest::MakeScratchDir("outside");
    std::ofstream(outside + "/keep.jpg") << "keep";
    Age(outside, std::chrono::hours(48));
    // The link inside the cache points at a folder aged 48 hours. A return of 1 and the surviving
    // keep.jpg show that the link was neither counted nor followed.
    fs::create_directory_symlink(outside, platform::MailCacheFolder() + "/link");

    EXPECT_EQ(platform::CleanMailCache(), 1);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent + "/recent.jpg"));
    EXPECT_TRUE(fs::exists(outside + "/keep.jpg"));
}
