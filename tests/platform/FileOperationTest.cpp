/*
 * Tests the file operations behind copy, rename and move. CopyItem, RenameItem and MoveItem each
 * return a FileOpResult that tests true on success and holds the final target path; otherwise it
 * carries a Code and an errno value. The tests cover name checks and "Copy of" naming, refusal to
 * replace any existing entry or to put a folder inside itself, and links kept as links. They also
 * check that an operation cut short leaves no partial target and keeps the source. The OtherDevice
 * fixture makes moves cross file systems, and FileSizeLimit makes writes fail partway through.
 */
#include "platform/FileOperation.h"
#include "support/TestIsolation.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::FileOpResult;

namespace {

// The write is not checked; a failure shows up later in the reads that compare bytes.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// If the file cannot be opened, nothing is inserted and the result is an empty string, so a
// missing file compares as empty.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Counts the top-level entries only, so a leftover partial copy beside the source changes the
// count.
size_t CountEntries(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A folder "Trip" holding a picture, a nested folder and a link to a file outside the tree.
std::string MakeTrip(const std::string& parent) {
    const std::string trip = parent + "/Trip";
    fs::create_directories(trip + "/Day 1");
    Write(trip + "/a.jpg", "pixels");
    Write(trip + "/Day 1/b.jpg", "more pixels");
    Write(parent + "/outside.jpg", "not ours");
    // link.jpg holds an absolute path outside Trip, and dangling.jpg holds a relative one that
    // resolves to nothing. Both must be reproduced as links rather than followed.
    fs::create_symlink(parent + "/outside.jpg", trip + "/link.jpg");
    fs::create_symlink("missing.jpg", trip + "/Day 1/dangling.jpg");
    return trip;
}

// parentOfOriginal is the folder the original Trip was made in, because after a copy or move the
// absolute link target still names outside.jpg there.
void ExpectTrip(const std::string& trip, const std::string& parentOfOriginal) {
    EXPECT_EQ(ReadAll(trip + "/a.jpg"), "pixels");
    EXPECT_EQ(ReadAll(trip + "/Day 1/b.jpg"), "more pixels");
    ASSERT_TRUE(fs::is_symlink(trip + "/link.jpg"));
    EXPECT_EQ(fs::read_symlink(trip + "/link.jpg"), parentOfOriginal + "/outside.jpg");
    ASSERT_TRUE(fs::is_symlink(trip + "/Day 1/dangling.jpg"));
    EXPECT_EQ(fs::read_symlink(trip + "/Day 1/dangling.jpg"), "missing.jpg");
}

// A scratch folder on /dev/shm, when that is another file system than the isolated temp folder.
class OtherDevice : public ::testing::Test {
protected:
    void SetUp() override {
        m_local = pvtest::MakeScratchDir();
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder in place.
        char name[] = "/dev/shm/pv-fileop-XXXXXX";
        struct stat a {
        }, b{};
        // Skips when the folder cannot be made, when either stat fails, or when both folders
        // report the same st_dev, since moves between them would then not cross file systems.
        if (::mkdtemp(name) == nullptr || ::stat(name, &a) != 0 || ::stat(m_local.c_str(), &b) != 0 ||
            a.st_dev == b.st_dev) {
            if (name[0] != '\0')
                ::rmdir(name);
            GTEST_SKIP() << "/dev/shm is missing or on the same file system";
        }
        // Set only after the checks pass, so TearDown removes nothing when the test was skipped.
        m_other = name;
    }
    void TearDown() override {
        if (!m_other.empty())
            fs::remove_all(m_other);
    }
    std::string m_local;
    std::string m_other;
};

// Lowers the file-size limit for the life of the object; writes past it fail with EFBIG.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // limit back.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the
        // process. The old handler is kept for the destructor.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the limit first, then the old signal handler.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

TEST(FileOperation, NamesAreOnePathComponent) {
    struct Case {
        std::string name;
        bool valid;
    };
    // A valid name is exactly one non-empty path component: no slash, no NUL, and neither "." nor
    // "..". Other names made only of dots, such as "...", are allowed.
    const Case cases[] = {
        {"a.jpg", true}, {".hidden", true},
        {"...", true},   {"Copy of a", true},
        {"", false},     {".", false},
        {"..", false},   {"a/b", false},
        {"/", false},    {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsValidFileName(c.name), c.valid) << c.name;
    // The first copy has no number; from 2 on, the number sits in parentheses without padding, as
    // in "Copy (11)".
    EXPECT_EQ(platform::CopyName("a.jpg", 1), "Copy of a.jpg");
    EXPECT_EQ(platform::CopyName("a.jpg", 2), "Copy (2) of a.jpg");
    EXPECT_EQ(platform::CopyName("a.jpg", 11), "Copy (11) of a.jpg");
}

TEST(FileOperation, CopiesTakeTheNextFreeCopyName) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string other = pvtest::MakeScratchDir();
    Write(dir + "/a.jpg", "pixels");
    ::chmod((dir + "/a.jpg").c_str(), 0640);

    // Three copies in a row each take the next free name, and each keeps the source's 0640 mode.
    const std::string expected[] = {"Copy of a.jpg", "Copy (2) of a.jpg", "Copy (3) of a.jpg"};
    for (const std::string& name : expected) {
        const FileOpResult result = platform::CopyItem(dir + "/a.jpg", dir);
        ASSERT_TRUE(result) << result.error;
        EXPECT_EQ(result.target, dir + "/" + name);
        EXPECT_EQ(ReadAll(result.target), "pixels");
        EXPECT_EQ(fs::status(result.target).permissions(), fs::perms(0640));
    }
    EXPECT_EQ(ReadAll(dir + "/a.jpg"), "pixels");

    // Into another folder the own name comes first, then the copy names.
    EXPECT_EQ(platform::CopyItem(dir + "/a.jpg", other).target, other + "/a.jpg");
    // With the trailing slash this is the same folder, which now holds a.jpg, so this copy becomes
    // "Copy of a.jpg".
    EXPECT_EQ(platform::CopyItem(dir + "/a.jpg", other + "/").target, other + "/Copy of a.jpg");
    // A gap is filled before a higher number is taken.
    fs::remove(dir + "/Copy (2) of a.jpg");
    // With "Copy (2)" removed, the lowest free number is reused instead of taking "Copy (4)".
    EXPECT_EQ(platform::CopyItem(dir + "/a.jpg", dir).target, dir + "/Copy (2) of a.jpg");
}

TEST(FileOperation, CopiedFolderKeepsItsLinksAsLinks) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string trip = MakeTrip(dir);

    // A folder copied into its own parent is named "Copy of Trip".
    const FileOpResult copy = platform::CopyItem(trip, dir);
    ASSERT_TRUE(copy) << copy.error;
    EXPECT_EQ(copy.target, dir + "/Copy of Trip");
    // The copy's links point where the original's did, and outside.jpg is left unchanged rather
    // than copied over.
    ExpectTrip(copy.target, dir);
    ExpectTrip(trip, dir);
    EXPECT_EQ(ReadAll(dir + "/outside.jpg"), "not ours");
}

TEST(FileOperation, RenamesAndMovesNeverReplace) {
    const std::string dir = pvtest::MakeScratchDir();
    fs::create_directories(dir + "/Trip");
    Write(dir + "/Trip/a.jpg", "trip");
    fs::create_directories(dir + "/Empty");
    Write(dir + "/a.jpg", "first");
    Write(dir + "/b.jpg", "second");
    fs::create_directories(dir + "/Other");
    Write(dir + "/Other/a.jpg", "third");

    // After every refused rename or move the tree must be exactly as it was built: five top-level
    // entries, and Empty still empty.
    auto intact = [&] {
        EXPECT_EQ(ReadAll(dir + "/Trip/a.jpg"), "trip");
        EXPECT_TRUE(fs::is_directory(dir + "/Empty"));
        EXPECT_EQ(CountEntries(dir + "/Empty"), 0u);
        EXPECT_EQ(ReadAll(dir + "/a.jpg"), "first");
        EXPECT_EQ(ReadAll(dir + "/b.jpg"), "second");
        EXPECT_EQ(ReadAll(dir + "/Other/a.jpg"), "third");
        EXPECT_EQ(CountEntries(dir), 5u);
    };

    struct Case {
        const char* what;
        std::string path;
        std::string name;
        FileOpResult::Code code;
    };
    // A clash reports Exists whatever kinds of entry meet, even when the target is an empty
    // folder. A bad name reports BadName and a missing source reports Missing.
    const Case renames[] = {
        {"folder onto an empty folder", dir + "/Trip", "Empty", FileOpResult::Exists},
        {"file onto a file", dir + "/a.jpg", "b.jpg", FileOpResult::Exists},
        {"file onto a folder", dir + "/a.jpg", "Empty", FileOpResult::Exists},
        {"folder onto a file", dir + "/Empty", "a.jpg", FileOpResult::Exists},
        {"name with a slash", dir + "/a.jpg", "Trip/c.jpg", FileOpResult::BadName},
        {"name with a NUL", dir + "/a.jpg", std::string("c\0.jpg", 6), FileOpResult::BadName},
        {"dot", dir + "/a.jpg", ".", FileOpResult::BadName},
        {"dot dot", dir + "/Trip", "..", FileOpResult::BadName},
        {"empty name", dir + "/a.jpg", "", FileOpResult::BadName},
        {"missing source", dir + "/gone.jpg", "c.jpg", FileOpResult::Missing},
    };
    for (const Case& c : renames) {
        const FileOpResult result = platform::RenameItem(c.path, c.name);
        EXPECT_EQ(result.code, c.code) << c.what;
        // A refused rename leaves target empty.
        EXPECT_TRUE(result.target.empty()) << c.what;
        intact();
    }

    // Other already holds an a.jpg, so the move is refused.
    const FileOpResult move = platform::MoveItem(dir + "/a.jpg", dir + "/Other");
    EXPECT_EQ(move.code, FileOpResult::Exists);
    // Moving a file into the folder it is already in meets its own name and is refused as Exists.
    EXPECT_EQ(platform::MoveItem(dir + "/a.jpg", dir).code, FileOpResult::Exists);
    // A destination folder that does not exist reports Missing.
    EXPECT_EQ(platform::MoveItem(dir + "/a.jpg", dir + "/nowhere").code, FileOpResult::Missing);
    intact();
}

TEST(FileOperation, RenameAndMoveWithinOneFileSystem) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string trip = MakeTrip(dir);
    fs::create_directories(dir + "/Albums");

    // The trailing slash on the source is accepted, and the new name replaces its last component.
    FileOpResult renamed = platform::RenameItem(trip + "/", "Trip 2008");
    ASSERT_TRUE(renamed) << renamed.error;
    EXPECT_EQ(renamed.target, dir + "/Trip 2008");
    // Renaming to the name it already has succeeds instead of reporting Exists.
    EXPECT_TRUE(platform::RenameItem(renamed.target, "Trip 2008")); // unchanged name: nothing to do

    const FileOpResult moved = platform::MoveItem(renamed.target, dir + "/Albums");
    ASSERT_TRUE(moved) << moved.error;
    EXPECT_EQ(moved.target, dir + "/Albums/Trip 2008");
    ExpectTrip(moved.target, dir);
    EXPECT_FALSE(fs::exists(dir + "/Trip 2008"));

    // A link is moved as the link itself.
    const FileOpResult link = platform::MoveItem(moved.target + "/link.jpg", dir);
    ASSERT_TRUE(link) << link.error;
    EXPECT_TRUE(fs::is_symlink(dir + "/link.jpg"));
    EXPECT_EQ(ReadAll(dir + "/outside.jpg"), "not ours");
}

TEST(FileOperation, NoFolderGoesIntoItself) {
    const std::string dir = pvtest::MakeScratchDir();
    const std::string trip = MakeTrip(dir);
    // shortcut links to Trip/Day 1, so a destination given through it still lies inside Trip.
    fs::create_directory_symlink(trip + "/Day 1", dir + "/shortcut");

    struct Case {
        const char* what;
        bool copy;
        std::string into;
    };
    const Case cases[] = {
        {"move into its child", false, trip + "/Day 1"},
        {"move into itself", false, trip},
        {"move through a link to its child", false, dir + "/shortcut"},
        {"copy into its child", true, trip + "/Day 1"},
        {"copy into itself", true, trip},
        {"copy through a link to its child", true, dir + "/shortcut"},
    };
    // Every case must report IntoItself and leave Trip with its three entries and Day 1 with its
    // two, so no partial copy or move appears inside.
    for (const Case& c : cases) {
        const FileOpResult result =
            c.copy ? platform::CopyItem(trip, c.into) : platform::MoveItem(trip, c.into);
        EXPECT_EQ(result.code, FileOpResult::IntoItself) << c.what;
        ExpectTrip(trip, dir);
        EXPECT_EQ(CountEntries(trip), 3u) << c.what;
        EXPECT_EQ(CountEntries(trip + "/Day 1"), 2u) << c.what;
    }
}

TEST(FileOperation, CopyCutShortLeavesNoPartialCopy) {
    const std::string dir = pvtest::MakeScratchDir();
    // 256 KiB against the 64 KiB limit below, so each copy fails partway through writing.
    const std::string big(256 * 1024, 'x');
    Write(dir + "/big.jpg", big);
    fs::create_directories(dir + "/Trip");
    Write(dir + "/Trip/a.jpg", "small");
    Write(dir + "/Trip/z.jpg", big);

    // One pass copies a single file, the other a folder holding a large file. In both, the failure
    // must take away the whole partial copy.
    for (const std::string& source : {dir + "/big.jpg", dir + "/Trip"}) {
        FileOpResult result;
        {
            // The limit ends with this block, so the checks and reads after it are not limited.
            FileSizeLimit limit(64 * 1024);
            result = platform::CopyItem(source, dir);
        }
        EXPECT_EQ(result.code, FileOpResult::Failed) << source;
        EXPECT_EQ(result.error, EFBIG) << source;
        // Only big.jpg and Trip remain in the folder.
        EXPECT_EQ(CountEntries(dir), 2u) << source;
    }
    EXPECT_EQ(ReadAll(dir + "/big.jpg"), big);
    EXPECT_EQ(ReadAll(dir + "/Trip/z.jpg"), big);
}

TEST(FileOperation, FolderHoldingAPipeIsNotCopied) {
    const std::string dir = pvtest::MakeScratchDir();
    fs::create_directories(dir + "/Trip");
    Write(dir + "/Trip/a.jpg", "pixels");
    ASSERT_EQ(::mkfifo((dir + "/Trip/pipe").c_str(), 0600), 0);

    // A FIFO is neither a regular file, a folder nor a link, so the whole folder is refused as
    // Unsupported and no copy is left beside it.
    const FileOpResult result = platform::CopyItem(dir + "/Trip", dir);
    EXPECT_EQ(result.code, FileOpResult::Unsupported);
    EXPECT_EQ(CountEntries(dir), 1u);
    EXPECT_EQ(CountEntries(dir + "/Trip"), 2u);
}

TEST_F(OtherDevice, MoveCopiesThenRemovesTheSource) {
    const std::string trip = MakeTrip(m_local);
    Write(m_local + "/c.jpg", "single");

    // Across file systems the move puts Trip in m_other and removes the original, keeping the
    // links as they were.
    const FileOpResult folder = platform::MoveItem(trip, m_other);
    ASSERT_TRUE(folder) << folder.error;
    EXPECT_EQ(folder.target, m_other + "/Trip");
    ExpectTrip(folder.target, m_local);
    EXPECT_FALSE(fs::exists(trip));

    const FileOpResult file = platform::MoveItem(m_local + "/c.jpg", m_other);
    ASSERT_TRUE(file) << file.error;
    EXPECT_EQ(ReadAll(m_other + "/c.jpg"), "single");
    EXPECT_FALSE(fs::exists(m_local + "/c.jpg"));

    // Across devices a clash is still refused, and nothing of the source is touched.
    Write(m_local + "/c.jpg", "again");
    // The clash is refused with both files left as they were: the source keeps "again" and the
    // target keeps "single".
    EXPECT_EQ(platform::MoveItem(m_local + "/c.jpg", m_other).code, FileOpResult::Exists);
    EXPECT_EQ(ReadAll(m_local + "/c.jpg"), "again");
    EXPECT_EQ(ReadAll(m_other + "/c.jpg"), "single");
}

TEST_F(OtherDevice, MoveCutShortKeepsTheSource) {
    const std::string big(256 * 1024, 'x');
    fs::create_directories(m_local + "/Trip/Day 1");
    Write(m_local + "/Trip/a.jpg", "small");
    Write(m_local + "/Trip/Day 1/b.jpg", big);
    Write(m_local + "/big.jpg", big);

    // With the limit in place the copy fails partway. The move must leave nothing in m_other and
    // keep every source file whole.
    for (const std::string& source : {m_local + "/Trip", m_local + "/big.jpg"}) {
        FileOpResult result;
        {
            FileSizeLimit limit(64 * 1024);
            result = platform::MoveItem(source, m_other);
        }
        EXPECT_EQ(result.code, FileOpResult::Failed) << source;
        EXPECT_EQ(result.error, EFBIG) << source;
        EXPECT_EQ(CountEntries(m_other), 0u) << source;
    }
    EXPECT_EQ(ReadAll(m_local + "/Trip/a.jpg"), "small");
    EXPECT_EQ(ReadAll(m_local + "/Trip/Day 1/b.jpg"), big);
    EXPECT_EQ(ReadAll(m_local + "/big.jpg"), big);
}
