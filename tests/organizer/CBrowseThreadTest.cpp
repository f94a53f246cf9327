/*
 * Google Test checks for the folder-listing worker, the JPEG name rule, the bounded JPEG counter
 * and the folder-tree search worker. Each worker is driven synchronously: its fields are set,
 * Start launches it and Join waits for it. The callbacks push each reported name into a Reports
 * under its mutex, and an empty name stands for the end of the run. Every worker gets run 7, and
 * each report checks that this value comes back. The search tests share one annotated tree, built
 * once per suite, and compare the set of reported paths relative to the root.
 */
#include "OrganizerTestFiles.h"

#include "organizer/CBrowseThread.h"
#include "organizer/CBrowseThreadSearch.h"
#include "organizer/FolderEntries.h"
#include "platform/CaseFold.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

namespace {

// What a worker reported, in order; "<end>" for the end mark.
struct Reports {
    // Guards names, because reports arrive on the worker's thread.
    std::mutex lock;
    std::vector<std::string> names;
    // Stays -1 until the count callback fires.
    int count = -1;
    // When set, the first report asks this worker to stop, so any later name shows the stop was
    // not honoured.
    CBrowseThread* stopAfterFirst = nullptr;

    // Maps the empty end mark to <end> and always returns 0.
    static int OnName(const std::string& name, void* self, uint64_t run) {
        auto* r = static_cast<Reports*>(self);
        std::lock_guard guard(r->lock);
        EXPECT_EQ(run, 7u);
        r->names.push_back(name.empty() ? "<end>" : name);
        if (r->stopAfterFirst)
            r->stopAfterFirst->RequestStop();
        return 0;
    }
    // Writes count without the lock, and the tests read it only after Join.
    static void OnCount(int count, void* self, uint64_t) { static_cast<Reports*>(self)->count = count; }
};

// ASSERT_TRUE returns from this helper when Start fails, so Join is skipped for a worker that
// never started.
void RunListing(CBrowseThread& worker, const std::string& folder, Reports& reports) {
    worker.folder = folder;
    worker.callback = &Reports::OnName;
    worker.countCallback = &Reports::OnCount;
    worker.userData = &reports;
    worker.run = 7;
    ASSERT_TRUE(worker.Start());
    worker.Join();
}

// The folder's entries in the order the file system returns them.
std::vector<std::string> DirectoryOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // Lists every entry, including . and .., and callers filter for the names they want. A folder
    // that cannot be opened gives an empty list.
    while (const dirent* e = dir ? ::readdir(dir) : nullptr)
        names.push_back(e->d_name);
    if (dir)
        ::closedir(dir);
    return names;
}

// Only a.JPG, b.jpeg and f.jpg, a link to a.JPG, count as pictures here. c.png has the wrong
// extension, .jpg is only an extension, d.jpg is a directory and e.jpg is a FIFO.
std::string MixedFolder() {
    const std::string folder = pvtest::MakeScratchDir("mixed") + "/";
    orgtest::WriteJpeg(folder + "a.JPG");
    orgtest::WriteJpeg(folder + "b.jpeg");
    orgtest::WriteJpeg(folder + "c.png");
    orgtest::WriteJpeg(folder + ".jpg");
    ::mkdir((folder + "d.jpg").c_str(), 0700);
    ::mkfifo((folder + "e.jpg").c_str(), 0600);
    EXPECT_EQ(::symlink("a.JPG", (folder + "f.jpg").c_str()), 0);
    return folder;
}

} // namespace

// A name needs text before .jpg, yet .jpeg alone passes. Only the last extension counts, and case
// is ignored.
TEST(JpegName, Rule) {
    struct Case {
        const char* name;
        bool jpeg;
    } cases[] = {{"a.jpg", true}, {"A.JPG", true},  {"x.JpEg", true},     {".jpg", false}, {".jpeg", true},
                 {"jpg", false},  {"a.png", false}, {"a.jpg.txt", false}, {"a.jpe", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsJpegName(c.name), c.jpeg) << c.name;
}

TEST(CBrowseThread, ListsRegularJpegFilesInEnumerationOrderThenTheEndMark) {
    const std::string folder = MixedFolder();
    std::vector<std::string> expected;
    // The expected order comes from readdir itself, so the worker must keep the file system's
    // order rather than sort.
    for (const std::string& name : DirectoryOrder(folder))
        if (name == "a.JPG" || name == "b.jpeg" || name == "f.jpg")
            expected.push_back(name);
    expected.push_back("<end>");

    Reports reports;
    CBrowseThread worker;
    RunListing(worker, folder, reports);
    EXPECT_EQ(reports.names, expected);
    EXPECT_EQ(reports.count, 3);
    EXPECT_EQ(worker.done, 1);
}

// Stopping from the first callback must leave exactly one name and no end mark. With 20 files, the
// count reported is kPreCountLimit.
TEST(CBrowseThread, StopGivesNoFurtherNameAndNoEndMark) {
    const std::string folder = pvtest::MakeScratchDir("many") + "/";
    for (int i = 0; i < 20; ++i)
        orgtest::WriteJpeg(folder + "p" + std::to_string(i) + ".jpg");
    Reports reports;
    CBrowseThread worker;
    reports.stopAfterFirst = &worker;
    RunListing(worker, folder, reports);
    EXPECT_EQ(reports.names.size(), 1u);
    EXPECT_NE(reports.names.front(), "<end>");
    EXPECT_EQ(reports.count, CBrowseThread::kPreCountLimit);
}

TEST(CBrowseThread, EmptyOrMissingFolderEndsAtOnce) {
    // A missing folder must behave like an empty one: a count of 0 and only the end mark.
    for (const std::string& folder :
         {pvtest::MakeScratchDir("empty") + "/", std::string("/nonexistent/x/")}) {
        Reports reports;
        CBrowseThread worker;
        RunListing(worker, folder, reports);
        EXPECT_EQ(reports.count, 0) << folder;
        EXPECT_EQ(reports.names, std::vector<std::string>{"<end>"}) << folder;
    }
}

TEST(CBrowseThread, ListingClearsTheLeftoversOfAKilledSave) {
    const std::string folder = pvtest::MakeScratchDir("leftovers") + "/";
    orgtest::WriteJpeg(folder + "a.jpg");
    struct Leftover {
        const char* name;
        long ageSeconds;
        bool goes;
    };
    // Only the old file with a save's name is removed. A fresh one and one with a longer name
    // stay, and none of them is reported as a picture.
    const Leftover leftovers[] = {
        {".pv-save-Ab12Cd", 3600, true},     // a save killed an hour ago
        {".pv-save-Xy34Zw", 0, false},       // may belong to a save running now
        {".pv-save-long-name", 3600, false}, // not a save's name
    };
    for (const Leftover& l : leftovers) {
        orgtest::WriteJpeg(folder + l.name);
        // Sets both the access and modification times to the current time minus the age.
        const struct timespec times[2] = {{::time(nullptr) - l.ageSeconds, 0},
                                          {::time(nullptr) - l.ageSeconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder + l.name).c_str(), times, 0), 0);
    }
    Reports reports;
    CBrowseThread worker;
    RunListing(worker, folder, reports);
    EXPECT_EQ(reports.names, (std::vector<std::string>{"a.jpg", "<end>"}));
    for (const Leftover& l : leftovers)
        EXPECT_EQ(::access((folder + l.name).c_str(), F_OK) != 0, l.goes) << l.name;
}

TEST(CountJpegFiles, StopsAtTheLimitAndSkipsWhatIsNoPicture) {
    const std::string folder = MixedFolder();
    // The limit caps the result: 3 pictures when 8 are allowed, 2 when capped at 2, and 0 for a
    // missing folder.
    EXPECT_EQ(CountJpegFiles(folder, 8), 3);
    EXPECT_EQ(CountJpegFiles(folder, 2), 2);
    EXPECT_EQ(CountJpegFiles("/nonexistent/", 8), 0);
}

// ---- folder-tree search ----

namespace {

struct SearchTree {
    std::string root = pvtest::MakeScratchDir("tree") + "/";
    // Creates the parent folders named in the relative path before writing, and returns what
    // WriteJpeg returns.
    std::string Picture(const std::string& relative) {
        const size_t slash = relative.rfind('/');
        if (slash != std::string::npos)
            std::filesystem::create_directories(root + relative.substr(0, slash));
        return orgtest::WriteJpeg(root + relative);
    }
};

std::set<std::string> Search(const std::string& root, const std::string& text, int options) {
    Reports reports;
    CBrowseThreadSearch worker;
    worker.folder = root;
    worker.searchText = text;
    // kSearchFolderTree is always added to the given options.
    worker.options = options | kSearchFolderTree;
    worker.callback = &Reports::OnName;
    worker.userData = &reports;
    worker.run = 7;
    EXPECT_TRUE(worker.Start());
    worker.Join();
    EXPECT_FALSE(reports.names.empty());
    EXPECT_EQ(reports.names.back(), "<end>");
    std::set<std::string> found;
    for (const std::string& name : reports.names) {
        if (name != "<end>") {
            // Paths are made relative by cutting the root's length, so root /t/ and /t/a/b.jpg
            // give a/b.jpg. A name reported twice fails the insert.
            EXPECT_TRUE(found.insert(name.substr(root.size())).second) << "reported twice: " << name;
        }
    }
    return found;
}

class FolderTreeSearch : public testing::Test {
protected:
    // Built once for all FolderTreeSearch tests, and the static pointer is freed in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        orgtest::OpenIndex();
        tree = new SearchTree;
        auto& t = *tree;
        orgtest::Annotate(t.Picture("beach/tagged.jpg"), {"At the beach"});
        orgtest::Annotate(t.Picture("party/captioned.jpg"), {}, "BEACH party");
        t.Picture("IMG_0001.jpg");
        orgtest::Annotate(t.Picture("holiday.jpg"), {"img"});
        t.Picture("plain/nothing.jpg");
        const std::string grabbed = t.Picture("web/grabbed.jpg");
        GetFilesDB().AddImage(grabbed);
        // The grab history gives this picture a source text that a search can match.
        GetFilesDB().AddHistory(grabbed, "Grab", "", "", "example.org/gallery", "", 0, 8, 0, 0);
        const std::string commented = t.Picture("notes/commented.jpg");
        GetFilesDB().AddImage(commented);
        GetFilesDB().SetComment(commented, -1, "Sunset at the Pier");
        orgtest::Annotate(t.Picture("odd/percent.jpg"), {"50% off"});
        orgtest::Annotate(t.Picture("odd/underscore.jpg"), {"a_b"});
        // notes keep quotes as backquotes, so quotes are looked for in file names
        t.Picture("odd/it's here.jpg");
        t.Picture("odd/say \"hi\".jpg");
        orgtest::Annotate(t.Picture("odd/backslash.jpg"), {"back\\slash"});
        orgtest::Annotate(t.Picture("odd/plainword.jpg"), {"abc offer"});
    }
    static void TearDownTestSuite() { delete tree; }
    static SearchTree* tree;
};
SearchTree* FolderTreeSearch::tree = nullptr;

} // namespace

TEST_F(FolderTreeSearch, MatchesTheChosenFields) {
    using Set = std::set<std::string>;
    // Each case lists the exact set of relative paths expected. Matching ignores case, as Beach
    // finds the caption BEACH party and pier finds Pier.
    struct Case {
        const char* text;
        int options;
        Set found;
    } cases[] = {
        {"Beach", kSearchTags, {"beach/tagged.jpg", "party/captioned.jpg"}},
        {"img", kSearchFileNames, {"IMG_0001.jpg"}},
        {"IMG", kSearchFileNames | kSearchTags, {"IMG_0001.jpg", "holiday.jpg"}},
        // the source is tested only after a tag or comment option let the annotation test run
        {"example.org", kSearchFileNames | kSearchSource, {}},
        {"example.org", kSearchSource, {"web/grabbed.jpg"}},
        {"gallery", kSearchTags | kSearchSource, {"web/grabbed.jpg"}},
        {"pier", kSearchComments, {"notes/commented.jpg"}},
        {"pier", kSearchTags, {}},
        {"nowhere", kSearchFileNames | kSearchTags | kSearchComments | kSearchSource, {}},
        // texts that mean something to LIKE or to a shell match only as they stand
        {"%", kSearchTags, {"odd/percent.jpg"}},
        {"_", kSearchTags, {"odd/underscore.jpg"}},
        {"'", kSearchFileNames, {"odd/it's here.jpg"}},
        {"\"", kSearchFileNames, {"odd/say \"hi\".jpg"}},
        {"%", kSearchFileNames, {}},
        {"\\", kSearchTags, {"odd/backslash.jpg"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(tree->root, c.text, c.options), c.found) << c.text << " / " << c.options;
}

TEST_F(FolderTreeSearch, EmptyText) {
    const std::set<std::string> all = Search(tree->root, "", kSearchFileNames);
    // An empty text with file names finds all 13 pictures the suite created.
    EXPECT_EQ(all.size(), 13u);
    // without file names an empty text finds the annotated pictures
    const std::set<std::string> annotated = Search(tree->root, "", kSearchTags);
    EXPECT_TRUE(annotated.count("beach/tagged.jpg"));
    EXPECT_TRUE(annotated.count("party/captioned.jpg"));
    EXPECT_FALSE(annotated.count("IMG_0001.jpg"));
    EXPECT_FALSE(annotated.count("plain/nothing.jpg"));
}

// Two links point back up the tree: one from a/b to the root and one from the root to a. The
// search must still end, reporting each real picture once and only under its real path.
TEST(FolderTreeSearchLoops, SymbolicLinkLoopsEnd) {
    orgtest::OpenIndex();
    const std::string root = pvtest::MakeScratchDir("loop") + "/";
    std::filesystem::create_directories(root + "a/b");
    orgtest::WriteJpeg(root + "top.jpg");
    orgtest::WriteJpeg(root + "a/b/deep.jpg");
    ASSERT_EQ(::symlink(root.c_str(), (root + "a/b/up").c_str()), 0);
    ASSERT_EQ(::symlink((root + "a").c_str(), (root + "again").c_str()), 0);
    EXPECT_EQ(Search(root, "", kSearchFileNames), (std::set<std::string>{"top.jpg", "a/b/deep.jpg"}));
}
