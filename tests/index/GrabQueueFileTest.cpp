/*
 * Checks the grab queue: records encoded to a fixed layout of kGrabRecordSize bytes, decoding of
 * partial or foreign bytes, appending to a private queue file, and taking the queue from a folder.
 * Take moves the live queue aside and returns its records, the list of taken files and a count of
 * dropped records whose paths fall outside the folder. The caller must unlink the taken files;
 * until it does, each later Take reads them again ahead of the live queue. The last test runs
 * writers in several processes against repeated takes.
 */
#include "index/GrabQueueFile.h"

#include "IndexTestUtil.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Field(const std::string& bytes, size_t offset, size_t size) {
    return bytes.substr(offset, size);
}

// The text padded with zeros to the field's size.
std::string Padded(const std::string& text, size_t size) {
    // The text must be no longer than size, or the subtraction wraps.
    return text + std::string(size - text.size(), '\0');
}

GrabRecord Sample(const std::string& path, int32_t album = 0) {
    GrabRecord rec;
    rec.AlbumId = album;
    rec.FilePath = path;
    rec.RefersTo = "https://example.invalid/gallery/";
    rec.Comments = "from the gallery";
    rec.Source = "https://example.invalid/cat.jpg";
    return rec;
}

TEST(GrabQueueFile, EncodesTheFixedLayout) {
    struct Case {
        const char* what;
        GrabRecord rec;
        // expected fields as stored (before zero padding)
        std::string path, refersTo, comments, source;
    };
    const std::string a127(127, 'a');
    const std::string c128(128, 'c');
    // 125 bytes plus a 3-byte sequence make 128, one more than a field keeps, so the whole
    // sequence goes and 125 bytes remain.
    const std::string euroCut = std::string(125, 'e') + "\xE2\x82\xAC"; // the euro sign would end at 128
    // Per these cases refers-to, comments and source each keep at most 127 bytes, even where the
    // field is 256 long, and the path keeps at most 255.
    const Case cases[] = {
        {"plain", {7, "/g/cat_1.jpg", "page", "note", "src"}, "/g/cat_1.jpg", "page", "note", "src"},
        {"a 128-character comment keeps 127 and the source",
         {0, "/g/x.jpg", "", c128, "source"},
         "/g/x.jpg",
         "",
         c128.substr(0, 127),
         "source"},
        {"127 characters of refers-to stay whole", {0, "/p", a127, "", ""}, "/p", a127, "", ""},
        {"a character is never split",
         {0, "/p", euroCut, euroCut, euroCut},
         "/p",
         euroCut.substr(0, 125),
         euroCut.substr(0, 125),
         euroCut.substr(0, 125)},
        {"a path of 300 bytes keeps 255",
         {0, std::string(300, 'p'), "", "", ""},
         std::string(255, 'p'),
         "",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = GrabQueueFile::Encode(c.rec);
        ASSERT_EQ(bytes.size(), kGrabRecordSize);
        // The album id is stored little-endian at offset 4, so 7 gives the bytes 07 00 00 00.
        const auto id = static_cast<uint32_t>(c.rec.AlbumId);
        const char idBytes[4] = {char(id & 0xFF), char((id >> 8) & 0xFF), char((id >> 16) & 0xFF),
                                 char(id >> 24)};
        // Layout: 4 zero bytes, the id, 24 zero bytes, path at 32, refers-to at 288, 128 zero
        // bytes at 544, comments at 672 and source at 800, 1056 bytes in all.
        EXPECT_EQ(Field(bytes, 0, 4), std::string(4, '\0'));
        EXPECT_EQ(Field(bytes, 4, 4), std::string(idBytes, 4));
        EXPECT_EQ(Field(bytes, 8, 24), std::string(24, '\0'));
        EXPECT_EQ(Field(bytes, 32, 256), Padded(c.path, 256));
        EXPECT_EQ(Field(bytes, 288, 256), Padded(c.refersTo, 256));
        EXPECT_EQ(Field(bytes, 544, 128), std::string(128, '\0'));
        EXPECT_EQ(Field(bytes, 672, 128), Padded(c.comments, 128));
        EXPECT_EQ(Field(bytes, 800, 256), Padded(c.source, 256));

        GrabRecord back;
        ASSERT_TRUE(GrabQueueFile::Decode(bytes, back));
        EXPECT_EQ(back.AlbumId, c.rec.AlbumId);
        EXPECT_EQ(back.FilePath, c.path);
        EXPECT_EQ(back.RefersTo, c.refersTo);
        EXPECT_EQ(back.Comments, c.comments);
        EXPECT_EQ(back.Source, c.source);
    }
}

TEST(GrabQueueFile, DecodesForeignBytesSafely) {
    // An id of four 0xFF bytes reads back as -1, and a field with no zero byte ends at the field's
    // end. Each invalid UTF-8 byte becomes the same three-byte sequence while the bytes around it
    // stay, and input one byte short of a record fails.
    std::string bytes(kGrabRecordSize, '\0');
    bytes.replace(4, 4, "\xFF\xFF\xFF\xFF");
    bytes.replace(32, 256, std::string(256, 'x'));  // no terminator: ends at the field's end
    bytes.replace(672, 128, std::string(128, 'y')); // runs into the source field
    bytes.replace(800, 6,
                  "ab\xC3(\xFF"
                  "c"); // invalid UTF-8
    GrabRecord rec;
    ASSERT_TRUE(GrabQueueFile::Decode(bytes, rec));
    EXPECT_EQ(rec.AlbumId, -1);
    EXPECT_EQ(rec.FilePath, std::string(256, 'x'));
    EXPECT_EQ(rec.Comments, std::string(128, 'y'));
    EXPECT_EQ(rec.Source, "ab\xEF\xBF\xBD(\xEF\xBF\xBD"
                          "c");
    EXPECT_FALSE(GrabQueueFile::Decode(bytes.substr(0, kGrabRecordSize - 1), rec));
}

TEST(GrabQueueFile, WholeRecordsOnlyAndAtMostTheLimit) {
    const std::string one = GrabQueueFile::Encode(Sample("/g/a.jpg"));
    // DecodeAll keeps only whole records and at most the given limit: two records plus 100 bytes
    // give two, and 1055 bytes give none.
    EXPECT_EQ(GrabQueueFile::DecodeAll(one + one + std::string(100, 'z')).size(), 2u);
    EXPECT_EQ(GrabQueueFile::DecodeAll(one + one + one, 2).size(), 2u);
    EXPECT_TRUE(GrabQueueFile::DecodeAll(one.substr(0, 1055)).empty());
}

class GrabQueueFolder : public ::testing::Test {
protected:
    // Each test gets its own folder ending in a slash, so paths are joined by plain concatenation.
    void SetUp() override { m_folder = pvtest::MakeScratchDir("grabbed") + "/"; }
    std::string Queue() const { return m_folder + GrabQueueFile::kFileName; }
    std::string Picture(const std::string& name) {
        indextest::WriteFile(m_folder + name, "\xFF\xD8picture");
        return m_folder + name;
    }
    std::string m_folder;
};

TEST_F(GrabQueueFolder, AppendMakesAPrivateFileOfWholeRecords) {
    ASSERT_TRUE(GrabQueueFile::Append(Queue(), Sample("/g/a.jpg", 3)));
    ASSERT_TRUE(GrabQueueFile::Append(Queue(), Sample("/g/b.jpg")));
    struct stat st {};
    ASSERT_EQ(::stat(Queue().c_str(), &st), 0);
    // The file is created with mode 0600 and grows by exactly one record per append.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(size_t(st.st_size), 2 * kGrabRecordSize);
}

TEST_F(GrabQueueFolder, AppendRefusesALinkAtTheQueuePath) {
    const std::string elsewhere = pvtest::MakeScratchDir("elsewhere") + "/victim";
    indextest::WriteFile(elsewhere, "keep");
    ASSERT_EQ(::symlink(elsewhere.c_str(), Queue().c_str()), 0);
    // With a link at the queue path, Append fails and the link's target keeps its bytes.
    EXPECT_FALSE(GrabQueueFile::Append(Queue(), Sample("/g/a.jpg")));
    std::ifstream in(elsewhere);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST_F(GrabQueueFolder, TakeConfinesPathsToTheFolder) {
    const std::string outside = pvtest::MakeScratchDir("outside") + "/secret.jpg";
    indextest::WriteFile(outside, "secret");
    ::symlink(outside.c_str(), (m_folder + "link.jpg").c_str());
    ::mkdir((m_folder + "sub").c_str(), 0700);
    indextest::WriteFile(m_folder + "sub/deep.jpg", "x");
    struct Case {
        const char* what;
        std::string path;
        bool kept;
    };
    // Only a plain file lying directly in the folder, named without . or .. parts, is kept; a
    // link, a folder, a nested file, a missing, relative or empty path, or the queue itself is
    // dropped.
    const Case cases[] = {
        {"a picture in the folder", Picture("cat_1.jpg"), true},
        {"outside", outside, false},
        {"with ..", m_folder + "sub/../cat_1.jpg", false},
        {"with .", m_folder + "./cat_1.jpg", false},
        {"a link to outside", m_folder + "link.jpg", false},
        {"a folder", m_folder + "sub", false},
        {"deeper down", m_folder + "sub/deep.jpg", false},
        {"missing", m_folder + "gone.jpg", false},
        {"relative", "cat_1.jpg", false},
        {"empty", "", false},
        {"the queue itself", Queue(), false},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(GrabQueueFile::Append(Queue(), Sample(c.path)));
    const GrabQueueFile::Taken taken = GrabQueueFile::Take(m_folder);
    ASSERT_EQ(taken.records.size(), 1u);
    EXPECT_EQ(taken.records[0].FilePath, m_folder + "cat_1.jpg");
    // All ten other records are counted as dropped rather than returned.
    EXPECT_EQ(taken.dropped, std::size(cases) - 1);
    for (const Case& c : cases)
        EXPECT_EQ(GrabQueueFile::IsConfined(m_folder, c.path), c.kept) << c.what;
}

TEST_F(GrabQueueFolder, TakeMovesTheQueueAsideAndFindsLeftovers) {
    const std::string a = Picture("a_1.jpg"), b = Picture("b_1.jpg");
    EXPECT_TRUE(GrabQueueFile::Take(m_folder).records.empty()); // nothing queued yet

    ASSERT_TRUE(GrabQueueFile::Append(Queue(), Sample(a, 1)));
    const GrabQueueFile::Taken first = GrabQueueFile::Take(m_folder);
    ASSERT_EQ(first.records.size(), 1u);
    ASSERT_EQ(first.files.size(), 1u);
    // After a take the queue path is gone until the next append.
    EXPECT_NE(::access(Queue().c_str(), F_OK), 0);

    // The first import never deleted its file; the next take reads it before the new queue.
    ASSERT_TRUE(GrabQueueFile::Append(Queue(), Sample(b, 2)));
    const GrabQueueFile::Taken second = GrabQueueFile::Take(m_folder);
    ASSERT_EQ(second.records.size(), 2u);
    EXPECT_EQ(second.records[0].AlbumId, 1);
    EXPECT_EQ(second.records[1].AlbumId, 2);
    for (const std::string& f : second.files)
        EXPECT_EQ(::unlink(f.c_str()), 0);
    EXPECT_TRUE(GrabQueueFile::Take(m_folder).files.empty());
}

TEST_F(GrabQueueFolder, TakeReadsAtMostTheLimitAndLeavesWholeFilesForLater) {
    const std::string rec = GrabQueueFile::Encode(Sample(Picture("a_1.jpg")));
    std::string bytes;
    for (size_t i = 0; i < GrabQueueFile::kMaxRecords - 1; ++i)
        bytes += rec;
    // A leftover taken file holding one record fewer than the limit sits beside a live queue of
    // two.
    indextest::WriteFile(m_folder + GrabQueueFile::kTakenPrefix + "0000000000000001-1-0", bytes);
    indextest::WriteFile(Queue(), rec + rec);
    const GrabQueueFile::Taken first = GrabQueueFile::Take(m_folder);
    // Adding the queue's two records would pass kMaxRecords, so this take returns only the
    // leftover file and leaves the queue whole for the next take.
    EXPECT_EQ(first.records.size(), GrabQueueFile::kMaxRecords - 1);
    ASSERT_EQ(first.files.size(), 1u);
    ::unlink(first.files[0].c_str());
    EXPECT_EQ(GrabQueueFile::Take(m_folder).records.size(), 2u);
}

// Writers in separate processes append while this process takes the queue over and over: every
// record arrives once and whole.
TEST_F(GrabQueueFolder, ConcurrentProcessesLoseNothing) {
    // Four forked writers append 500 records each; the album id packs writer and index as w *
    // 10000 + i, so writer 3's grab 42 is 30042, and its comment can be checked against that id.
    constexpr int kWriters = 4;
    constexpr int kAppends = 500;
    const std::string picture = Picture("p_1.jpg");
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kAppends; ++i) {
                GrabRecord rec = Sample(picture, w * 10000 + i);
                rec.Comments = "writer " + std::to_string(w) + " grab " + std::to_string(i);
                // A child whose append fails exits with status 1; _exit leaves without running the
                // exit handlers copied from this process.
                if (!GrabQueueFile::Append(Queue(), rec))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    std::map<int32_t, int> seen;
    // No take may drop anything. Every record is counted by id and its comment checked against
    // that id, then the taken files are unlinked so they are not counted twice.
    auto takeOnce = [&] {
        GrabQueueFile::Taken taken = GrabQueueFile::Take(m_folder);
        EXPECT_EQ(taken.dropped, 0u);
        for (const GrabRecord& rec : taken.records) {
            ++seen[rec.AlbumId];
            const int w = rec.AlbumId / 10000, i = rec.AlbumId % 10000;
            EXPECT_EQ(rec.Comments, "writer " + std::to_string(w) + " grab " + std::to_string(i));
        }
        for (const std::string& f : taken.files)
            ::unlink(f.c_str());
    };
    size_t running = children.size();
    // waitpid with WNOHANG returns 0 for a child still running, so taking repeats until every
    // writer has finished.
    while (running > 0) {
        takeOnce();
        running = 0;
        for (pid_t pid : children)
            running += ::waitpid(pid, nullptr, WNOHANG) == 0 ? 1 : 0;
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // A last take collects what was appended after the loop's final take; each of the 2000 ids
    // must then have arrived exactly once.
    takeOnce();
    EXPECT_EQ(seen.size(), size_t(kWriters * kAppends));
    for (const auto& [id, count] : seen)
        EXPECT_EQ(count, 1) << id;
}

} // namespace
