/*
 * Checks the path and file helpers: splitting a path into folder, title, last part and extension,
 * file-name validation, the data, documents, merges and thumbnail folders, whole-file text reads
 * and replacing writes, folder sizes, and making and removing folder trees and private temporary
 * files. The local helpers use streams for bytes and lstat for modes, so a symlink is examined
 * itself and not followed. Tests that change limits or exit behaviour either restore them around
 * the call or run in a forked child, and all files live in pvtest scratch folders.
 */
#include "annotation/PathsAndFiles.h"
#include "platform/SpecialFolders.h"
#include "support/TestIsolation.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream truncates the file, writes the bytes and closes when the statement
    // ends.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadPathBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    // 07777 keeps the permission and special bits; a missing path gives 0.
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

TEST(PathsAndFiles, PathPartsTable) {
    struct Case {
        std::string path, folder, title, last, extension;
    };
    // Title stops at the first dot, so "my.photo.jpg" gives "my", and extension starts after the
    // last dot. For "/a.b/file" the extension is "b/file", because the last dot there is in the
    // folder name. Without a slash, the folder part is the whole path.
    const Case cases[] = {
        {"/p/my.photo.jpg", "/p/", "my", "my.photo.jpg", "jpg"},
        {"/dir/file.jpg", "/dir/", "file", "file.jpg", "jpg"},
        {"/dir/", "/dir/", "dir/", "dir", ""},
        {"/", "/", "/", "", ""},
        {"file.jpg", "file.jpg", "file.jpg", "file.jpg", "jpg"},
        {"file", "file", "file", "file", ""},
        {"/a.b/file", "/a.b/", "file", "file", "b/file"},
        {"/x/back\\slash.jpg", "/x/", "back\\slash", "back\\slash.jpg", "jpg"},
        {"/x/c:colon.jpg", "/x/", "c:colon", "c:colon.jpg", "jpg"},
        {"/x/dir//", "/x/dir//", "dir/", "dir", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(GetTitlePart(c.path), c.title) << c.path;
        EXPECT_EQ(GetLastPathPart(c.path), c.last) << c.path;
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
    }
}

TEST(PathsAndFiles, TrailingSlashAndFileNamesTable) {
    // Only "/" counts as the trailing separator: "a\\" still gets one, and an empty string stays
    // empty.
    const std::pair<std::string, std::string> slashes[] = {
        {"", ""},
        {"/a", "/a/"},
        {"/a/", "/a/"},
        {"a\\", "a\\/"},
    };
    for (auto [in, expected] : slashes) {
        AddTrailingSlash(in);
        EXPECT_EQ(in, expected);
    }
    struct NameCase {
        std::string name;
        bool plain, withSeparators;
    };
    // With the flag set, "/", "." and ".." are refused, while "\\" passes in both modes; "*" and
    // an embedded zero fail either way, and an empty name passes either way.
    const NameCase names[] = {
        {"a*b", false, false},  {"a/b", true, false},
        {"a\\b", true, true},   {"", true, true},
        {"..", true, false},    {".", true, false},
        {"ok.jpg", true, true}, {std::string("a\0b", 3), false, false},
    };
    for (const NameCase& n : names) {
        EXPECT_EQ(IsValidFileName(n.name, false), n.plain) << n.name;
        EXPECT_EQ(IsValidFileName(n.name, true), n.withSeparators) << n.name;
    }
}

TEST(PathsAndFiles, SmallConversions) {
    // The low byte 0x78 moves to bits 16-23, 0x34 moves down to the low byte, 0x56 stays, and the
    // top byte is cleared.
    EXPECT_EQ(SwapRedBlue(0x12345678u), 0x00785634u);
    EXPECT_EQ(SwapRedBlue(0x000000FFu), 0x00FF0000u);
    EXPECT_EQ(IntToText(-42), "-42");
    // The most negative int prints whole, without overflowing.
    EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
    EXPECT_FALSE(IsWin9x());
    EXPECT_FALSE(IsWindowsVista());
    const std::string version = GetModuleVersion();
    // The version string has four dotted parts, so exactly three dots.
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
}

TEST(PathsAndFiles, DataFoldersAndNumberedFiles) {
    const std::string data = GetAppDataFolder();
    ASSERT_EQ(data, platform::AppDataFolder() + "/Plumavista/");
    EXPECT_EQ(GetDocumentsFolder(), platform::DocumentsFolder() + "/");
    EXPECT_EQ(GetGrabbedImagesFolder(), GetDocumentsFolder() + "Plumavista Pictures/Grabbed_Images/");
    std::string buffer = "untouched";
    // This overload overwrites the buffer, replacing "untouched".
    GetGrabbedImagesFolder(buffer);
    EXPECT_EQ(buffer, GetGrabbedImagesFolder());

    const std::string merges = GetMergesFolder();
    EXPECT_EQ(merges, data + "Merges/");
    // Asking for the merges folder also creates it.
    EXPECT_TRUE(fs::is_directory(merges));

    const std::string base = pvtest::MakeScratchDir("base");
    struct Case {
        std::int32_t id;
        std::string expected;
    };
    // Ids are zero-padded to seven digits, so 42 gives 0000042, eight-digit ids are kept whole,
    // and 0 or a negative id gives an empty path.
    const Case cases[] = {
        {42, base + "/thumbs/0000042i.tb"},
        {1234567, base + "/thumbs/1234567i.tb"},
        {12345678, base + "/thumbs/12345678i.tb"},
        {0, ""},
        {-5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetThumbCachePath(c.id, base + "/"), c.expected) << c.id;
    EXPECT_TRUE(fs::is_directory(base + "/thumbs"));
    // A base without a trailing slash gives the same path.
    EXPECT_EQ(GetThumbCachePath(7, base), base + "/thumbs/0000007i.tb");
    EXPECT_EQ(GetThumbCachePath(7), data + "thumbs/0000007i.tb");
    EXPECT_EQ(GetThumbScriptPath(7), data + "thumbs/0000007i.scp");
    EXPECT_EQ(GetThumbScriptPath(0), "");

    std::string path = "/some/folder";
    // This call returns 0 and leaves the path as it was.
    EXPECT_EQ(GetVirtualizedCachePath(path), 0);
    EXPECT_EQ(path, "/some/folder");
}

TEST(PathsAndFiles, ThumbsFolderIsNotMadeForInvalidIds) {
    const std::string base = pvtest::MakeScratchDir("noid");
    EXPECT_EQ(GetThumbCachePath(0, base + "/"), "");
    // An invalid id does not create the thumbs folder.
    EXPECT_FALSE(fs::exists(base + "/thumbs"));
}

TEST(PathsAndFiles, ReadTextFileKeepsEachBlockUpToItsZeroByte) {
    const std::string dir = pvtest::MakeScratchDir();
    std::string first(10000, 'a');
    // The zero at index 5 drops the rest of the first 10000 bytes, and "tail" after them is still
    // kept, giving "aaaaatail".
    first[5] = '\0';
    WriteBytes(dir + "/zero.txt", first + "tail");
    EXPECT_EQ(ReadTextFile(dir + "/zero.txt"), "aaaaatail");

    const std::string exact(20000, 'b');
    WriteBytes(dir + "/exact.txt", exact);
    // 20000 bytes with no zero come back whole, and a missing file gives an empty string.
    EXPECT_EQ(ReadTextFile(dir + "/exact.txt"), exact);
    EXPECT_EQ(ReadTextFile(dir + "/missing.txt"), "");
}

TEST(PathsAndFiles, WriteTextFileReplacesAndSizesAreRead) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/t.txt";
    // The embedded zero byte is written, so the file is three bytes long.
    ASSERT_TRUE(WriteTextFile(std::string("a\0b", 3), path));
    EXPECT_EQ(ReadPathBytes(path), std::string("a\0b", 3));
    EXPECT_EQ(GetFileSizeByName(path), 3u);
    ASSERT_TRUE(WriteTextFile("x", path));
    EXPECT_EQ(ReadPathBytes(path), "x");
    EXPECT_EQ(GetFileSizeByName(dir + "/missing"), 0u);
    // A folder's size by name is reported as 0, while FileExists is true for a folder.
    EXPECT_EQ(GetFileSizeByName(dir), 0u);
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(FileExists(dir));
    EXPECT_FALSE(FileExists(dir + "/missing"));
    EXPECT_FALSE(FileExists(""));
}

TEST(PathsAndFiles, WriteTextFileToAFullDeviceFailsAndLeavesNoTemporaryFile) {
    auto entries = [] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator("/dev"))
            names.insert(entry.path().filename().string());
        return names;
    };
    const auto before = entries();
    // Every write to /dev/full fails. The /dev listing must be unchanged, and /dev/full must still
    // be a character device afterwards, not replaced by a regular file.
    EXPECT_FALSE(WriteTextFile("some text", "/dev/full"));
    EXPECT_EQ(entries(), before);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const std::string dir = pvtest::MakeScratchDir();
    // Missing parent folders make the write fail, and nothing is left in dir.
    EXPECT_FALSE(WriteTextFile("x", dir + "/no/such/folder/t.txt"));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(PathsAndFiles, WriteTextFileThatCannotBeWrittenWholeKeepsTheOldFile) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = dir + "/kept.txt";
    ASSERT_TRUE(WriteTextFile("old text", path));
    // A file-size limit makes the write stop short, as a full disk would.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteTextFile(std::string(5000, 'n'), path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadPathBytes(path), "old text");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(PathsAndFiles, FolderSizeCountsHiddenFilesButSkipsHiddenFoldersAndLinks) {
    const std::string dir = pvtest::MakeScratchDir();
    fs::create_directories(dir + "/sub/deeper");
    fs::create_directories(dir + "/.hidden");
    WriteBytes(dir + "/a", std::string(10, 'a'));
    WriteBytes(dir + "/.b", std::string(20, 'b'));
    WriteBytes(dir + "/sub/deeper/c", std::string(300, 'c'));
    WriteBytes(dir + "/.hidden/d", std::string(4000, 'd'));
    const std::string outside = pvtest::MakeScratchDir("outside");
    WriteBytes(outside + "/big", std::string(50000, 'e'));
    fs::create_symlink(outside, dir + "/link");
    // 10 + 20 + 300 = 330: the hidden file .b is counted, while .hidden/d (4000 bytes) and the
    // linked folder (50000 bytes) are left out. The result is the same with or without a trailing
    // slash.
    EXPECT_EQ(GetFolderSize(dir + "/"), 330u);
    EXPECT_EQ(GetFolderSize(dir), 330u);
    EXPECT_EQ(GetFolderSize(dir + "/missing/"), 0u);
}

TEST(PathsAndFiles, CreateFolderTreeMakesEveryParent) {
    const std::string dir = pvtest::MakeScratchDir();
    EXPECT_TRUE(CreateFolderTree(dir + "/a/b/c"));
    EXPECT_TRUE(fs::is_directory(dir + "/a/b/c"));
    EXPECT_TRUE(CreateFolderTree(dir + "/a/b/c/"));
    EXPECT_FALSE(CreateFolderTree(""));
    // A relative name with no slash is refused, and so is a path that runs through a regular file.
    EXPECT_FALSE(CreateFolderTree("nofolder"));
    WriteBytes(dir + "/file", "x");
    EXPECT_FALSE(CreateFolderTree(dir + "/file/sub"));
}

TEST(PathsAndFiles, DeleteFolderTreeNeverFollowsLinks) {
    const std::string outside = pvtest::MakeScratchDir("outside");
    WriteBytes(outside + "/keep.jpg", "keep");
    const std::string tree = pvtest::MakeScratchDir("tree");
    fs::create_directories(tree + "/sub/deeper");
    WriteBytes(tree + "/sub/deeper/f", "f");
    WriteBytes(tree + "/.hidden", "h");
    fs::create_symlink(outside, tree + "/sub/link-to-folder");
    fs::create_symlink(outside + "/keep.jpg", tree + "/link-to-file");
    ::chmod((tree + "/sub/deeper").c_str(), 0500);

    // A return of 1 means the tree is gone; links inside it are removed as links, and the file
    // they point at survives.
    EXPECT_EQ(DeleteFolderTree(tree + "/"), 1);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(ReadPathBytes(outside + "/keep.jpg"), "keep");

    // A link named as the folder itself is removed as a link.
    const std::string holder = pvtest::MakeScratchDir("holder");
    fs::create_symlink(outside, holder + "/linked");
    EXPECT_EQ(DeleteFolderTree(holder + "/linked/"), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(holder + "/linked")));
    EXPECT_EQ(ReadPathBytes(outside + "/keep.jpg"), "keep");
}

TEST(PathsAndFiles, DeleteFolderTreeRefusesDangerousPaths) {
    // Each of these returns 0 and removes nothing.
    const char* refused[] = {"", "/", "//", "relative/dir", "./x"};
    for (const char* path : refused)
        EXPECT_EQ(DeleteFolderTree(path), 0) << path;
    // A missing absolute folder also returns 1.
    EXPECT_EQ(DeleteFolderTree(pvtest::IsolatedRoot() + "/never-made/"), 1);
}

TEST(PathsAndFiles, TemporaryNamesAreDistinctPrivateFiles) {
    std::set<std::string> names;
    const std::string folder = platform::PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(ModeOf(folder), 0700u);
    // 70000 calls each give a new empty regular file, mode 0600, inside the private folder.
    // Deleting every other file must not let its name come back later.
    for (int i = 0; i < 70000; ++i) {
        const std::string name = MakeTempFileName();
        ASSERT_FALSE(name.empty());
        ASSERT_TRUE(names.insert(name).second) << name;
        ASSERT_TRUE(IsRegularFile(name)) << name;
        ASSERT_EQ(ModeOf(name), 0600u) << name;
        ASSERT_EQ(GetFileSizeByName(name), 0u);
        ASSERT_EQ(GetFolderPart(name), folder + "/");
        // Removing the file must not let a later call hand out the same name again.
        if (i % 2 == 0)
            ::unlink(name.c_str());
    }
}

TEST(PathsAndFiles, TemporaryPathKeepsTheNameAndNeverFollowsAPlantedLink) {
    const std::string folder = platform::PrivateTempFolder();
    const std::string outside = pvtest::MakeScratchDir("outside");
    WriteBytes(outside + "/victim", "precious");
    // A link is planted at the name the call would naturally choose, in the private folder itself.
    fs::create_symlink(outside + "/victim", folder + "/ Merged.jpg");

    const std::string first = MakeTempPathFor("/pictures/ Merged.jpg");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(GetLastPathPart(first), " Merged.jpg");
    EXPECT_TRUE(IsRegularFile(first));
    EXPECT_EQ(ModeOf(first), 0600u);
    // The result keeps the last part of the name but uses another path, so writing to it leaves
    // the link's target untouched.
    EXPECT_NE(first, folder + "/ Merged.jpg");
    WriteBytes(first, "new");
    EXPECT_EQ(ReadPathBytes(outside + "/victim"), "precious");

    const std::string second = MakeTempPathFor("/other/ Merged.jpg");
    EXPECT_NE(second, first);
    EXPECT_EQ(GetLastPathPart(second), " Merged.jpg");

    struct Case {
        std::string path;
        bool keepsName;
    };
    // A name without a slash, one ending in a slash, "." and ".." all get another name, as does a
    // 300-character name; that name is at most 255 bytes, and every result starts with the private
    // folder.
    const Case cases[] = {
        {"/a/photo.jpg", true}, {"noslash.jpg", false}, {"/a/", false},
        {"/a/..", false},       {"/a/.", false},        {"/a/" + std::string(300, 'x'), false},
    };
    for (const Case& c : cases) {
        const std::string made = MakeTempPathFor(c.path);
        ASSERT_FALSE(made.empty()) << c.path;
        EXPECT_TRUE(IsRegularFile(made)) << c.path;
        EXPECT_EQ(made.rfind(folder + "/", 0), 0u) << made;
        if (c.keepsName)
            EXPECT_EQ(GetLastPathPart(made), GetLastPathPart(c.path));
        else
            EXPECT_LE(GetLastPathPart(made).size(), 255u);
    }
}

TEST(PathsAndFiles, PrivateTemporaryFolderIsRemovedAtExit) {
    const std::string parentFolder = platform::PrivateTempFolder();
    ASSERT_FALSE(parentFolder.empty());
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child exits normally but must leave the test's shared home alone.
        ::setenv("PV_KEEP_TEST_HOME", "1", 1);
        const std::string name = MakeTempPathFor("/x/leftover.jpg");
        const std::string folder = GetFolderPart(name);
        ::write(pipeFds[1], folder.data(), folder.size());
        std::exit(name.empty() ? 1 : 0);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GT(got, 0);
    const std::string folder(buffer, size_t(got));
    // Each process has its own private folder: the child's is gone after it exits, while the
    // parent's remains.
    EXPECT_NE(folder, parentFolder + "/");
    EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_TRUE(fs::is_directory(parentFolder));
}
