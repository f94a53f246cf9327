/*
 * Checks the folder lookups against the environment, the private temporary folder and
 * RemoveFolderTree. The temporary folder must be the same on every call, a real directory and
 * 0700. Removing a tree must delete links rather than what they point to, refuse unsafe paths, and
 * treat a missing folder as already removed.
 */
#include "platform/SpecialFolders.h"
#include "platform/FolderTree.h"
#include "support/TestIsolation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(SpecialFolders, FollowTheUsersEnvironment) {
    EXPECT_EQ(platform::AppDataFolder(), std::getenv("XDG_DATA_HOME"));
    EXPECT_EQ(platform::DocumentsFolder(), std::getenv("XDG_DOCUMENTS_DIR"));

    const std::string custom = pvtest::MakeScratchDir("tmp");
    const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", (custom + "/").c_str(), 1);
    // The trailing slash given in TMPDIR is dropped from the returned folder.
    EXPECT_EQ(platform::TempFolder(), custom);
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
}

TEST(SpecialFolders, PrivateTemporaryFolderIsMadeOnceAndPrivate) {
    const std::string folder = platform::PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(platform::PrivateTempFolder(), folder);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FolderTree, RemovesTheTreeButNothingBehindItsLinks) {
    const std::string outside = pvtest::MakeScratchDir("outside");
    std::ofstream(outside + "/keep") << "keep";
    const std::string tree = pvtest::MakeScratchDir("tree");
    fs::create_directories(tree + "/a/b");
    std::ofstream(tree + "/a/b/file") << "x";
    fs::create_symlink(outside, tree + "/a/dirlink");
    fs::create_symlink(outside + "/keep", tree + "/a/b/filelink");
    // A dangling link must not stop the removal.
    fs::create_symlink(tree + "/nowhere", tree + "/dangling");
    EXPECT_TRUE(platform::RemoveFolderTree(tree));
    // symlink_status is used so that the check also fails if the tree path were left behind as a
    // link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(outside + "/keep"));

    for (const char* refused : {"", "/", "relative", "/tmp/.."})
        EXPECT_FALSE(platform::RemoveFolderTree(refused)) << refused;
    // A folder that does not exist counts as removed.
    EXPECT_TRUE(platform::RemoveFolderTree(pvtest::IsolatedRoot() + "/missing"));
}
