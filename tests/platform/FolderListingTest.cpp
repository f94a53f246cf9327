#include "platform/FolderListing.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

std::vector<std::string> Names(const std::vector<platform::FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    return names;
}

// The order does not depend on case or on how the file system stores the folder, and a rename
// moves only the renamed picture.
TEST(FolderListing, NamesComeSortedWithoutRegardToCase) {
    const std::string folder = pvtest::MakeScratchDir("order");
    const std::vector<std::string> created = {"b.jpg",        "a.jpg",        "C.JPG",  "A.jpg",
                                              "\xC3\xA4.jpg", "Z.jpg",        "10.jpg", "9.jpg",
                                              "caf\xE9.jpg",  "\xC3\x84.jpg", "ab.jpg"};
    for (const std::string& name : created)
        Touch(folder + "/" + name);
    const std::vector<std::string> expected = {"10.jpg", "9.jpg",        "A.jpg",       "a.jpg",
                                               "ab.jpg", "b.jpg",        "C.JPG",       "caf\xE9.jpg",
                                               "Z.jpg",  "\xC3\x84.jpg", "\xC3\xA4.jpg"};
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::ListFolder(folder, entries));
    EXPECT_EQ(Names(entries), expected);

    std::vector<std::string> names = created;
    platform::SortNames(names);
    EXPECT_EQ(names, expected);
    for (size_t i = 0; i + 1 < expected.size(); ++i) {
        EXPECT_TRUE(platform::ListedBefore(expected[i], expected[i + 1])) << expected[i];
        EXPECT_FALSE(platform::ListedBefore(expected[i + 1], expected[i])) << expected[i];
    }

    ASSERT_EQ(std::rename((folder + "/b.jpg").c_str(), (folder + "/Y.jpg").c_str()), 0);
    entries.clear();
    ASSERT_TRUE(platform::ListFolder(folder, entries));
    std::vector<std::string> renamed = expected;
    renamed.erase(renamed.begin() + 5);
    renamed.insert(renamed.begin() + 7, "Y.jpg");
    EXPECT_EQ(Names(entries), renamed);
}

// Each entry says what it names, links followed; nothing is opened to find out.
TEST(FolderListing, KindsOfEntriesOfAnOddFolder) {
    const std::string f = pvtest::MakeScratchDir("odd");
    Touch(f + "/plain.jpg");
    ASSERT_EQ(::mkfifo((f + "/pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((f + "/x.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("plain.jpg", (f + "/alias.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("x.jpg", (f + "/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.jpg", (f + "/dangling.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b", (f + "/loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (f + "/loop-b").c_str()), 0);
    Touch(f + "/unreadable.jpg");
    ::chmod((f + "/unreadable.jpg").c_str(), 0);
    Touch(f + "/two\nlines.jpg");

    struct Expect {
        const char* name;
        platform::EntryKind kind;
        bool link;
    };
    using K = platform::EntryKind;
    const Expect expected[] = {
        {"alias.jpg", K::File, true},  {"dangling.jpg", K::Missing, true}, {"folder-link", K::Folder, true},
        {"loop-a", K::Missing, true},  {"loop-b", K::Missing, true},       {"pipe.jpg", K::Other, false},
        {"plain.jpg", K::File, false}, {"two\nlines.jpg", K::File, false}, {"unreadable.jpg", K::File, false},
        {"x.jpg", K::Folder, false},
    };
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::ListFolder(f, entries));
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(entries[i].link, expected[i].link) << expected[i].name;
    }
}

TEST(FolderListing, UnreadableOrMissingFolderFailsAndAStopEndsEarly) {
    std::vector<platform::FolderEntry> entries;
    EXPECT_FALSE(platform::ListFolder("", entries));
    EXPECT_FALSE(platform::ListFolder(pvtest::MakeScratchDir("gone") + "/not-there", entries));
    const std::string file = pvtest::MakeScratchDir("file") + "/f.jpg";
    Touch(file);
    EXPECT_FALSE(platform::ListFolder(file, entries));
    EXPECT_TRUE(entries.empty());

    const std::string many = pvtest::MakeScratchDir("many");
    for (int i = 0; i < 50; ++i)
        Touch(many + "/p" + std::to_string(i) + ".jpg");
    int asked = 0;
    ASSERT_TRUE(platform::ListFolder(many, entries, [&] { return ++asked >= 10; }));
    EXPECT_EQ(entries.size(), 10u);
}

// A folder reached again through a link, or through a loop of links, is entered once.
TEST(FolderListing, VisitedFoldersEndLoops) {
    const std::string root = pvtest::MakeScratchDir("walk");
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(root.c_str(), (root + "/sub/up").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/sub").c_str(), (root + "/again").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (root + "/dangling").c_str()), 0);
    platform::VisitedFolders visited;
    EXPECT_TRUE(visited.Enter(root));
    EXPECT_TRUE(visited.Enter(root + "/sub"));
    EXPECT_FALSE(visited.Enter(root + "/sub/up"));
    EXPECT_FALSE(visited.Enter(root + "/again/"));
    EXPECT_FALSE(visited.Enter(root + "/dangling"));
    EXPECT_FALSE(visited.Enter(""));
}

} // namespace
