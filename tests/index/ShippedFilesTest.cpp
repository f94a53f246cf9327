/*
 * Tests where shipped files are looked up. The search starts in the executable's folder and its
 * ../share/plumavista sibling, and entries of XDG_DATA_DIRS come last. SetShippedFileFolders
 * replaces the search. Names that are empty, climb out, hold a subfolder or are absolute find
 * nothing.
 */
#include "index/ShippedFiles.h"

#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ShippedFiles, FoldersBesideTheProgramComeFirst) {
    // /proc/self/exe names the running test binary on Linux. canonical resolves the link, so the
    // comparison uses the real folder.
    const std::string exeFolder = fs::canonical("/proc/self/exe").parent_path().string() + "/";
    const auto folders = ShippedFileFolders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], exeFolder);
    // For an executable in /x/bin/, parent_path of "/x/bin/" is "/x/bin" and its parent is "/x",
    // so the second folder expected is /x/share/plumavista/.
    EXPECT_EQ(folders[1], fs::path(exeFolder).parent_path().parent_path().string() + "/share/plumavista/");
}

TEST(ShippedFiles, TheBuildTreeHoldsTheDefaultTemplates) {
    for (const char* name : {"Default.xml", "start.xml", "startB.xml"}) {
        const std::string path = FindShippedFile(name);
        EXPECT_FALSE(path.empty()) << name;
        EXPECT_TRUE(path.size() > 4 &&
                    path.compare(path.size() - std::string(name).size(), std::string::npos, name) == 0);
    }
}

TEST(ShippedFiles, DataFoldersOfTheSystemAreSearchedLast) {
    const std::string dataDir = pvtest::MakeScratchDir("xdg");
    fs::create_directories(dataDir + "/plumavista");
    ASSERT_TRUE(platform::WriteFileAtomically(dataDir + "/plumavista/only-here.png", "x"));
    const char* old = std::getenv("XDG_DATA_DIRS");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_DIRS", ("relative/ignored:" + dataDir).c_str(), 1);
    // The relative entry listed first must be skipped, so only the absolute scratch folder can
    // yield the file.
    EXPECT_EQ(FindShippedFile("only-here.png"), dataDir + "/plumavista/only-here.png");
    ::setenv("XDG_DATA_DIRS", saved.c_str(), 1);
}

TEST(ShippedFiles, OverrideAndBadNames) {
    const std::string dir = pvtest::MakeScratchDir("mine");
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/start.xml", "mine"));
    SetShippedFileFolders({dir});
    EXPECT_EQ(FindShippedFile("start.xml"), dir + "/start.xml");
    EXPECT_EQ(FindShippedFile("Default.xml"), "") << "only the given folders";
    // The empty list is set before the bad names are tried, so they are refused under the default
    // search too.
    SetShippedFileFolders({});
    for (const char* bad : {"", "../start.xml", "templates/start.xml", "/etc/passwd"})
        EXPECT_EQ(FindShippedFile(bad), "") << bad;
}
