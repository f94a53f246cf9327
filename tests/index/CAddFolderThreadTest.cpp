#include "IndexTestUtil.h"

#include "index/CAddFolderThread.h"
#include "index/CFilesDB.h"
#include "index/ThumbnailCache.h"
#include "platform/Image.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace indextest;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

struct Call {
    int32_t value;
    std::string text;
    int32_t done;
    bool operator==(const Call& o) const { return value == o.value && text == o.text && done == o.done; }
    friend void PrintTo(const Call& c, std::ostream* os) {
        *os << "(" << c.value << ", \"" << c.text << "\", " << c.done << ")";
    }
};

// Collects the worker's calls; a test may hook in to act on one of them from the worker.
struct Recorder {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<Call> calls;
    int niceSeen = -100;
    std::function<void(const Call&)> hook;

    static int Record(int32_t value, const std::string* text, int32_t done, void* userData) {
        auto* self = static_cast<Recorder*>(userData);
        Call call{value, text ? *text : std::string("<null>"), done};
        {
            std::lock_guard guard(self->lock);
            self->calls.push_back(call);
            self->niceSeen = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        }
        if (self->hook && !done)
            self->hook(call);
        std::lock_guard guard(self->lock);
        self->ended.notify_all();
        return 0;
    }

    // True once the final call came within the time; a run that hangs fails the test instead of
    // holding it.
    bool EndsWithin(std::chrono::seconds limit) {
        std::unique_lock guard(lock);
        return ended.wait_for(guard, limit, [this] { return !calls.empty() && calls.back().done == 1; });
    }

    // Waits for the final call; the worker has nothing left to do after it.
    std::vector<Call> WaitForEnd() {
        std::unique_lock guard(lock);
        ended.wait(guard, [this] { return !calls.empty() && calls.back().done == 1; });
        return calls;
    }

    std::vector<std::string> Texts(int32_t done = 0) {
        std::lock_guard guard(lock);
        std::vector<std::string> texts;
        for (const Call& c : calls)
            if (c.done == done)
                texts.push_back(c.text);
        return texts;
    }
};

int FinalCalls(const std::vector<Call>& calls) {
    return int(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.done != 0; }));
}

void MakeFolderJpeg(const std::string& path, int seed = 0) {
    ASSERT_TRUE(platform::Image(8 + seed % 7, 6, QColor(40 * (seed % 6), 90, 160)).SaveJpeg(path)) << path;
}

std::string MakeFolder(const std::string& path) {
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    return path;
}

void MakeLink(const std::string& target, const std::string& link) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

// A tree with everything the walk must tell apart. Returns the JPEG paths it must list.
struct MixedTree {
    std::string root;
    std::vector<std::string> jpegs;   // listed, and each decodes
    std::vector<std::string> folders; // entered, each reported once
};

MixedTree MakeMixedTree() {
    MixedTree t;
    t.root = pvtest::MakeScratchDir("walk");
    const std::string& r = t.root;
    MakeFolderJpeg(r + "/a.jpg", 1);
    MakeFolderJpeg(r + "/b.JPEG", 2);
    MakeFolderJpeg(r + "/.h.jpg", 3); // a hidden file in a visible folder is listed
    MakeFolderJpeg(r + "/.jpg", 4);   // four characters: not a JPEG name
    EXPECT_TRUE(platform::Image(8, 8, Qt::red).SavePng(r + "/c.png"));
    MakeFolder(r + "/.hidden");
    MakeFolderJpeg(r + "/.hidden/x.jpg", 5);
    MakeFolder(r + "/sub");
    MakeFolderJpeg(r + "/sub/d.jpeg", 6);
    MakeLink(r, r + "/sub/loop");            // a link back up: entering it would never end
    MakeLink(r + "/sub", r + "/linked.jpg"); // a link to a folder, named like a picture
    MakeLink(r + "/a.jpg", r + "/alias.jpg");
    MakeLink(r + "/gone.jpg", r + "/dangling.jpg");
    EXPECT_EQ(mkfifo((r + "/pipe.jpg").c_str(), 0600), 0); // opening it to decode would block
    MakeFolder(r + "/dir.jpg");
    MakeFolderJpeg(r + "/dir.jpg/e.jpg", 7);
    t.jpegs = {r + "/a.jpg",      r + "/b.JPEG",    r + "/.h.jpg",
               r + "/sub/d.jpeg", r + "/alias.jpg", r + "/dir.jpg/e.jpg"};
    t.folders = {r + "/sub", r + "/dir.jpg"};
    return t;
}

std::vector<std::string> IndexedPaths(ScratchIndex& idx) {
    std::vector<std::string> paths;
    for (const auto& row :
         Raw(idx.DbPath(), "SELECT FilePath FROM Images WHERE FilePath NOT LIKE 'dbversion%'"))
        paths.push_back(row[0]);
    return paths;
}

TEST(CAddFolderThread, JpegNames) {
    const struct {
        const char* name;
        bool jpeg;
    } cases[] = {
        {"a.jpg", true},  {"b.JPEG", true}, {"c.JpG", true},   {".jpeg", true},          {"x.jpeg", true},
        {".jpg", false},  {"jpg", false},   {"ajpg", false},   {"a.jpe", false},         {"a.jpgx", false},
        {"a.png", false}, {"", false},      {"a.jp g", false}, {"a.\xC3\xA9jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAddFolderThread::IsJpegName(c.name), c.jpeg) << c.name;
}

TEST(CAddFolderThread, JoinedPaths) {
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"/p", "/p/a.jpg"},     {"/p/", "/p/a.jpg"},    {"/", "/a.jpg"},
        {"/P Q", "/P Q/a.jpg"}, {"/p\\", "/p\\/a.jpg"}, // a backslash is an ordinary character of a name here
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAddFolderThread::JoinPath(c.folder, "a.jpg"), c.path) << c.folder;
}

// The walk lists the JPEG files, enters plain sub-folders only, and ends despite a link loop.
TEST(CAddFolderThread, ListsJpegsWithoutHiddenFoldersOrLinkedFolders) {
    const MixedTree tree = MakeMixedTree();
    for (const std::string& folder : {tree.root, tree.root + "/"}) {
        Recorder rec;
        CAddFolderThread worker;
        worker.Callback = &Recorder::Record;
        worker.UserData = &rec;
        StrList list;
        ASSERT_TRUE(worker.ListFolder(list, folder));
        EXPECT_THAT(list.Strings(), UnorderedElementsAreArray(tree.jpegs)) << folder;
        EXPECT_THAT(rec.Texts(), UnorderedElementsAreArray(tree.folders)) << folder;
    }
}

TEST(CAddFolderThread, MissingOrUnreadableFolderFailsTheListing) {
    CAddFolderThread worker;
    StrList list;
    EXPECT_FALSE(worker.ListFolder(list, pvtest::MakeScratchDir("gone") + "/not-there"));
    EXPECT_FALSE(worker.ListFolder(list, ""));
    const std::string file = pvtest::MakeScratchDir("file") + "/f.jpg";
    MakeFolderJpeg(file);
    EXPECT_FALSE(worker.ListFolder(list, file));
    EXPECT_EQ(list.GetCount(), 0);
}

// A sub-folder's files come right where the sub-folder is met, after the files listed before it.
TEST(CAddFolderThread, SubFolderFilesFollowTheirFolderCall) {
    const std::string root = pvtest::MakeScratchDir("order");
    MakeFolder(root + "/s");
    MakeFolder(root + "/s/t");
    MakeFolderJpeg(root + "/s/t/deep.jpg");
    Recorder rec;
    CAddFolderThread worker;
    worker.Callback = &Recorder::Record;
    worker.UserData = &rec;
    StrList list;
    ASSERT_TRUE(worker.ListFolder(list, root));
    EXPECT_THAT(list.Strings(), ElementsAre(root + "/s/t/deep.jpg"));
    EXPECT_THAT(rec.Texts(), ElementsAre(root + "/s", root + "/s/t"));
}

// Holds a run inside its callback for one folder until released, so a test decides what the
// worker is doing while it starts or stops another run.
struct FolderGate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;

    void HoldAt(Recorder& rec, const std::string& folder) {
        rec.hook = [this, folder](const Call& c) {
            if (c.text != folder)
                return;
            std::unique_lock guard(lock);
            entered = true;
            changed.notify_all();
            changed.wait(guard, [this] { return released; });
        };
    }
    void WaitUntilHeld() {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return entered; });
    }
    void Release() {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
};

class AddFolder : public ::testing::Test {
protected:
    void SetUp() override {
        idx.Open();
        ASSERT_TRUE(idx->IsOpen());
    }
    std::vector<Call> AddAndWait(const std::string& folder, Recorder& rec) {
        EXPECT_TRUE(idx->StartAddFolder(folder, &Recorder::Record, &rec));
        std::vector<Call> calls = rec.WaitForEnd();
        idx->StopAddFolder(); // only joins: the run has ended
        EXPECT_FALSE(idx->IsAddFolderRunning());
        return calls;
    }
    ScratchIndex idx;
};

// The whole callback sequence of one run: start, sub-folders, one call per added file, the end.
TEST_F(AddFolder, AddsEveryListedJpegWithItsCallbacks) {
    const MixedTree tree = MakeMixedTree();
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    Recorder rec;
    const std::vector<Call> calls = AddAndWait(tree.root, rec);

    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), (Call{0, "Start file list creation", 0}));
    EXPECT_EQ(calls.back(), (Call{0, "", 1}));
    EXPECT_EQ(FinalCalls(calls), 1);
    std::vector<std::string> folders, files;
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
        if (calls[i].value > 0)
            files.push_back(calls[i].text);
        else
            folders.push_back(calls[i].text);
    }
    EXPECT_THAT(folders, UnorderedElementsAreArray(tree.folders));
    EXPECT_THAT(files, UnorderedElementsAreArray(tree.jpegs));
    EXPECT_THAT(IndexedPaths(idx), UnorderedElementsAreArray(tree.jpegs));
    // Each value is the new row's id.
    for (const Call& c : calls) {
        if (c.value <= 0)
            continue;
        EXPECT_EQ(One(idx.DbPath(), "SELECT FilePath FROM Images WHERE ROWID=" + std::to_string(c.value)),
                  c.text);
    }
    // The decoding threads ran below normal priority (not the lowest); the thread that writes the
    // index and calls back, and the caller, kept the caller's.
    EXPECT_EQ(idx->AddFolderDecoderNice(), 10);
    EXPECT_EQ(rec.niceSeen, callerNice);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), callerNice);
}

TEST_F(AddFolder, SecondRunReportsEveryUnchangedPictureAsZero) {
    const std::string root = pvtest::MakeScratchDir("twice");
    for (int i = 0; i < 3; ++i)
        MakeFolderJpeg(root + "/p" + std::to_string(i) + ".jpg", i);
    Recorder first, second;
    AddAndWait(root, first);
    const std::vector<std::string> before = IndexedPaths(idx);
    const std::vector<Call> calls = AddAndWait(root, second);

    std::vector<Call> fileCalls;
    for (const Call& c : calls)
        if (c.done == 0 && c.text != "Start file list creation")
            fileCalls.push_back(c);
    ASSERT_EQ(fileCalls.size(), 3u);
    for (const Call& c : fileCalls)
        EXPECT_EQ(c.value, 0) << c.text;
    EXPECT_EQ(IndexedPaths(idx), before);
}

// A picture whose file is untouched is not decoded again: a green thumbnail put in place of its
// cached one stays. A rewrite in place with other pixels of the same byte count and the
// modification time put back is seen (the change time tells), and so is one of another size.
TEST_F(AddFolder, OnlyChangedFilesAreDecodedAgain) {
    const std::string root = pvtest::MakeScratchDir("same");
    const std::string path = root + "/p.jpg";
    std::string red, blue;
    ASSERT_TRUE(platform::Image(64, 64, QColor(220, 0, 0)).EncodeJpeg(red));
    ASSERT_TRUE(platform::Image(64, 64, QColor(0, 0, 220)).EncodeJpeg(blue));
    // Bytes after the end of the picture are not read by the decoder: they make the sizes equal.
    const size_t size = std::max(red.size(), blue.size());
    red.resize(size, '\0');
    blue.resize(size, '\0');
    WriteFile(path, red);
    Recorder first;
    AddAndWait(root, first);
    int32_t rowid = 0;
    ASSERT_TRUE(idx->GetImageId(path, rowid));
    std::string thumbPath;
    int32_t flags = 0;
    ASSERT_EQ(idx->GetThumbnailPath(path, thumbPath, flags), 1);
    auto thumbPixel = [&] {
        platform::Image thumb;
        EXPECT_TRUE(thumb.Load(thumbPath));
        return thumb.Pixels().pixel(5, 5);
    };
    ASSERT_GT(qRed(thumbPixel()), 150);

    SaveThumbnail(platform::Image(64, 64, QColor(0, 200, 0)), thumbPath);
    Recorder untouched;
    AddAndWait(root, untouched);
    EXPECT_GT(qGreen(thumbPixel()), 150) << "an untouched file was decoded again";

    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    WriteFile(path, blue); // in place: the same file, the same size
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Recorder second;
    AddAndWait(root, second);
    EXPECT_GT(qBlue(thumbPixel()), 150) << "the same size and time hid the new pixels";

    WriteFile(path, red + std::string(1, '\0'));
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Recorder third;
    AddAndWait(root, third);
    EXPECT_GT(qRed(thumbPixel()), 150);
}

// Many pictures indexed already come before a new one: the read-ahead of the decoders must not
// wait for them, as they are never decoded. The run ends, and only the new picture is added.
TEST_F(AddFolder, NewPictureAfterThousandsIndexedAlreadyArrives) {
    const std::string root = pvtest::MakeScratchDir("mostly-indexed");
    const std::string old = MakeFolder(root + "/2006");
    std::string bytes;
    ASSERT_TRUE(platform::Image(9, 7, QColor(40, 90, 160)).EncodeJpeg(bytes));
    for (int i = 0; i < 2000; ++i)
        WriteFile(old + "/p" + std::to_string(i) + ".jpg", bytes);
    Recorder first;
    ASSERT_TRUE(idx->StartAddFolder(old, &Recorder::Record, &first));
    ASSERT_TRUE(first.EndsWithin(std::chrono::seconds(240)));
    idx->StopAddFolder();
    ASSERT_EQ(IndexedPaths(idx).size(), 2000u);

    MakeFolder(root + "/2007");
    MakeFolderJpeg(root + "/2007/fresh.jpg", 3);
    Recorder second;
    ASSERT_TRUE(idx->StartAddFolder(root, &Recorder::Record, &second));
    if (!second.EndsWithin(std::chrono::seconds(120))) {
        // A stuck worker cannot be stopped or freed: end here rather than hold the whole suite.
        ADD_FAILURE() << "the run never reached the new picture";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    idx->StopAddFolder();
    std::vector<std::string> added;
    for (const Call& c : second.calls)
        if (c.value > 0)
            added.push_back(c.text);
    EXPECT_THAT(added, ElementsAre(root + "/2007/fresh.jpg"));
    EXPECT_EQ(IndexedPaths(idx).size(), 2001u);
}

TEST_F(AddFolder, StartWhileRunningIsRefusedAndStopWhenIdleReturns) {
    idx->StopAddFolder();
    EXPECT_FALSE(idx->IsAddFolderRunning());

    const std::string root = pvtest::MakeScratchDir("busy");
    MakeFolder(root + "/s");
    FolderGate gate;
    Recorder rec;
    gate.HoldAt(rec, root + "/s");
    ASSERT_TRUE(idx->StartAddFolder(root, &Recorder::Record, &rec));
    gate.WaitUntilHeld();
    EXPECT_TRUE(idx->IsAddFolderRunning());
    Recorder other;
    EXPECT_FALSE(idx->StartAddFolder(root, &Recorder::Record, &other));
    gate.Release();
    EXPECT_EQ(FinalCalls(rec.WaitForEnd()), 1);
    idx->StopAddFolder();
    EXPECT_TRUE(other.Texts().empty());
}

// A start while the run before was asked to stop but has not ended (held past the stop's wait): the
// new run is taken at once, and waits; its first call comes after the old run's final one, and it
// adds the whole folder.
TEST_F(AddFolder, StartWhileTheRunBeforeIsStoppingWaitsForItsEnd) {
    const std::string root = pvtest::MakeScratchDir("restart");
    MakeFolderJpeg(root + "/a.jpg", 1);
    MakeFolder(root + "/s");
    MakeFolderJpeg(root + "/s/b.jpg", 2);
    FolderGate gate;
    Recorder first;
    gate.HoldAt(first, root + "/s");
    ASSERT_TRUE(idx->StartAddFolder(root, &Recorder::Record, &first));
    gate.WaitUntilHeld();
    idx->StopAddFolder(); // its wait passes while the run is held
    EXPECT_TRUE(idx->IsAddFolderStopping());

    Recorder second;
    int firstFinalsBeforeSecond = -1;
    second.hook = [&](const Call& c) {
        if (c.text != "Start file list creation")
            return;
        std::lock_guard guard(first.lock);
        firstFinalsBeforeSecond = FinalCalls(first.calls);
    };
    ASSERT_TRUE(idx->StartAddFolder(root, &Recorder::Record, &second));
    EXPECT_TRUE(idx->IsAddFolderRunning());
    EXPECT_FALSE(idx->IsAddFolderStopping());
    gate.Release();
    EXPECT_EQ(FinalCalls(second.WaitForEnd()), 1);
    idx->StopAddFolder();
    EXPECT_FALSE(idx->IsAddFolderRunning());
    EXPECT_EQ(firstFinalsBeforeSecond, 1);
    EXPECT_EQ(FinalCalls(first.calls), 1);
    EXPECT_THAT(IndexedPaths(idx), UnorderedElementsAreArray({root + "/a.jpg", root + "/s/b.jpg"}));
}

// Stopping while the files are being listed: nothing is added, the end is reported once.
TEST_F(AddFolder, StopDuringListingAddsNothing) {
    const std::string root = pvtest::MakeScratchDir("stop");
    MakeFolderJpeg(root + "/first.jpg");
    MakeFolder(root + "/s");
    MakeFolderJpeg(root + "/s/second.jpg");
    MakeFolder(root + "/s/t");
    MakeFolderJpeg(root + "/s/t/third.jpg");

    // By the worker's own owner from another thread, and from inside the callback.
    for (bool fromCallback : {false, true}) {
        CAddFolderThread worker;
        worker.Owner = &*idx;
        worker.Folder = root;
        Recorder rec;
        worker.Callback = &Recorder::Record;
        worker.UserData = &rec;
        std::mutex gate;
        std::condition_variable cv;
        bool entered = false;
        rec.hook = [&](const Call& c) {
            if (c.text != root + "/s")
                return;
            if (fromCallback) {
                worker.Stop();
                return;
            }
            std::unique_lock guard(gate);
            entered = true;
            cv.notify_all();
            cv.wait(guard, [&] { return worker.StopFlag.load() != 0; });
        };
        ASSERT_TRUE(worker.Start());
        if (!fromCallback) {
            std::unique_lock guard(gate);
            cv.wait(guard, [&] { return entered; });
            worker.StopFlag = 1;
            cv.notify_all();
        }
        ASSERT_TRUE(worker.Join());
        EXPECT_EQ(FinalCalls(rec.calls), 1);
        EXPECT_EQ(rec.calls.back(), (Call{0, "", 1}));
        EXPECT_THAT(rec.Texts(), ElementsAre("Start file list creation", root + "/s")) << fromCallback;
        EXPECT_TRUE(IndexedPaths(idx).empty());
    }
}

// StopAddFolder called from the callback, on the worker's own thread, must not wait for itself.
TEST_F(AddFolder, StopAddFolderFromTheCallbackEndsTheRun) {
    const std::string root = pvtest::MakeScratchDir("selfstop");
    MakeFolder(root + "/s");
    MakeFolderJpeg(root + "/s/p.jpg");
    Recorder rec;
    rec.hook = [&](const Call& c) {
        if (c.text == root + "/s")
            idx->StopAddFolder();
    };
    const std::vector<Call> calls = AddAndWait(root, rec);
    EXPECT_EQ(FinalCalls(calls), 1);
    EXPECT_TRUE(IndexedPaths(idx).empty());
}

// Files that are not pictures are skipped and counted; the pictures around them still go in.
TEST_F(AddFolder, UndecodableFilesAreSkippedAndTheRunGoesOn) {
    const std::string root = pvtest::MakeScratchDir("bad");
    MakeFolderJpeg(root + "/good1.jpg", 1);
    WriteFile(root + "/empty.jpg", "");
    WriteFile(root + "/text.jpg", "not a picture at all");
    std::string bytes;
    ASSERT_TRUE(platform::Image(64, 48, Qt::blue).EncodeJpeg(bytes));
    WriteFile(root + "/header-only.jpg", bytes.substr(0, 20));
    MakeFolderJpeg(root + "/good2.jpg", 2);

    CAddFolderThread worker;
    worker.Owner = &*idx;
    worker.Folder = root;
    Recorder rec;
    worker.Callback = &Recorder::Record;
    worker.UserData = &rec;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Join());
    EXPECT_EQ(worker.SkippedCount.load(), 3);
    EXPECT_EQ(worker.DatabaseFailureCount.load(), 0);
    EXPECT_THAT(IndexedPaths(idx), UnorderedElementsAreArray({root + "/good1.jpg", root + "/good2.jpg"}));
    const std::vector<std::string> texts = rec.Texts();
    EXPECT_THAT(texts, UnorderedElementsAreArray({std::string("Start file list creation"),
                                                  root + "/good1.jpg", root + "/good2.jpg"}));
    EXPECT_EQ(FinalCalls(rec.calls), 1);
}

// Without a usable database every addition fails: the run reopens after each failure and gives
// up at the eleventh, with no progress call for any file.
TEST(AddFolderWithoutDatabase, GivesUpAfterTheEleventhDatabaseFailure) {
    ScratchIndex idx; // never opened
    const std::string root = pvtest::MakeScratchDir("nodb");
    for (int files : {4, 15}) {
        const std::string folder = MakeFolder(root + "/n" + std::to_string(files));
        for (int i = 0; i < files; ++i)
            MakeFolderJpeg(folder + "/p" + std::to_string(i) + ".jpg", i);
        CAddFolderThread worker;
        worker.Owner = &*idx;
        worker.Folder = folder;
        Recorder rec;
        worker.Callback = &Recorder::Record;
        worker.UserData = &rec;
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.Join());
        EXPECT_EQ(worker.DatabaseFailureCount.load(),
                  std::min(files, CAddFolderThread::kMaxDatabaseFailures + 1));
        EXPECT_EQ(worker.SkippedCount.load(), 0);
        EXPECT_THAT(rec.Texts(), ElementsAre("Start file list creation"));
        EXPECT_EQ(FinalCalls(rec.calls), 1);
    }
}

TEST_F(AddFolder, MissingFolderEndsWithTheFinalCall) {
    Recorder rec;
    const std::vector<Call> calls = AddAndWait(pvtest::MakeScratchDir("none") + "/missing", rec);
    EXPECT_THAT(calls, ElementsAre(Call{0, "Start file list creation", 0}, Call{0, "", 1}));
}

// A callback that throws ends the run; the end is still reported, once. Pictures written in the
// same transaction as the first may be in the index; the run adds none after them.
TEST_F(AddFolder, ThrowingCallbackStillGetsTheFinalCall) {
    const std::string root = pvtest::MakeScratchDir("throw");
    constexpr int kPictures = 40;
    for (int i = 0; i < kPictures; ++i)
        MakeFolderJpeg(root + "/p" + std::to_string(i) + ".jpg", i);
    Recorder rec;
    rec.hook = [&](const Call& c) {
        if (c.value > 0)
            throw std::runtime_error("callback failed");
    };
    const std::vector<Call> calls = AddAndWait(root, rec);
    EXPECT_EQ(FinalCalls(calls), 1);
    EXPECT_EQ(calls.size(), 3u); // start, the first file, the end
    EXPECT_GE(IndexedPaths(idx).size(), 1u);
    EXPECT_LE(IndexedPaths(idx).size(), 16u);
}

} // namespace
