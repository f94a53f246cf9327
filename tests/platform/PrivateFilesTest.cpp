/*
 * Checks the private-permission helpers against real files in a scratch folder, reading each mode
 * back with lstat. MakePrivateFolder must create missing parents as 0700, tighten an existing
 * folder and refuse a plain file. MakePrivateTree must set folders to 0700 and files to 0600
 * without changing what a symlink points at. WritePrivateFile must leave 0600 whether or not the
 * file already existed.
 */
#include "platform/PrivateFiles.h"

#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Keeps the setuid, setgid and sticky bits, so a stray 04700 would not pass as 0700. A path that
// cannot be stat'ed gives 0, which matches no expected mode, and lstat reports a link itself
// rather than its target.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

void MakeFile(const std::string& path, unsigned mode) {
    fs::create_directories(fs::path(path).parent_path());
    // ASSERT_TRUE returns only from this helper, so a failed write leaves the calling test
    // running.
    ASSERT_TRUE(platform::WriteFileAtomically(path, "data"));
    ::chmod(path.c_str(), mode);
}

} // namespace

TEST(PrivateFiles, FoldersAreMadeAndTightened) {
    const std::string root = pvtest::MakeScratchDir("private");
    ::chmod(root.c_str(), 0755);
    // Missing parents are made private too; the existing one above them stays as it is.
    ASSERT_TRUE(platform::MakePrivateFolder(root + "/a/b/c/"));
    for (const char* made : {"/a", "/a/b", "/a/b/c"})
        EXPECT_EQ(ModeOf(root + made), 0700u) << made;
    EXPECT_EQ(ModeOf(root), 0755u);

    fs::create_directory(root + "/open");
    ::chmod((root + "/open").c_str(), 0775);
    EXPECT_TRUE(platform::MakePrivateFolder(root + "/open"));
    EXPECT_EQ(ModeOf(root + "/open"), 0700u);

    MakeFile(root + "/file", 0644);
    // A regular file at the path is a failure, and its mode is left alone.
    EXPECT_FALSE(platform::MakePrivateFolder(root + "/file"));
    EXPECT_EQ(ModeOf(root + "/file"), 0644u);
}

TEST(PrivateFiles, AnOlderReadableTreeIsTightenedWithoutFollowingLinks) {
    const std::string root = pvtest::MakeScratchDir("tree");
    const std::string data = root + "/data";
    const std::string outside = root + "/outside.txt";
    MakeFile(outside, 0644);
    MakeFile(data + "/index.db", 0644);
    MakeFile(data + "/thumbs/0000001i.tb", 0644);
    MakeFile(data + "/thumbs/deeper/x", 0664);
    fs::create_symlink(outside, data + "/link.txt");
    ::chmod(data.c_str(), 0755);
    ::chmod((data + "/thumbs").c_str(), 0755);

    platform::MakePrivateTree(data);
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_EQ(ModeOf(data + "/index.db"), 0600u);
    EXPECT_EQ(ModeOf(data + "/thumbs"), 0700u);
    EXPECT_EQ(ModeOf(data + "/thumbs/0000001i.tb"), 0600u);
    EXPECT_EQ(ModeOf(data + "/thumbs/deeper"), 0700u);
    EXPECT_EQ(ModeOf(data + "/thumbs/deeper/x"), 0600u);
    EXPECT_EQ(ModeOf(outside), 0644u) << "a link's target is not this folder's";

    // Files beside the index are tightened at every opening; a private subfolder is trusted.
    MakeFile(data + "/Albums.dat", 0644);
    platform::MakePrivateTree(data);
    EXPECT_EQ(ModeOf(data + "/Albums.dat"), 0600u);
}

TEST(PrivateFiles, PrivateWritesAre0600WhateverWasThere) {
    const std::string root = pvtest::MakeScratchDir("writes");
    MakeFile(root + "/old", 0644);
    for (const char* name : {"/new", "/old"}) {
        ASSERT_TRUE(platform::WritePrivateFile(root + name, "secret"));
        EXPECT_EQ(ModeOf(root + name), 0600u) << name;
    }
}
