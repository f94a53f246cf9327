/*
 * Checks the album side of CFilesDB. It covers the Albums.dat file of fixed 276-byte records
 * written from the album table, album add, move, update, delete and read, and the links between
 * pictures and albums. Each test builds a fresh Index fixture and changes albums through its db
 * member. It then reads the result back through the database calls or by decoding the file's raw
 * bytes. WriteAlbumsFile reports how many records it wrote: 0 when it writes nothing because the
 * file exists or no database is open, and -1 when no albums are left.
 */
#include "IndexTestUtil.h"

#include "index/AlbumFile.h"
#include "index/CFilesDB.h"

#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Adds three helpers to the fresh index: the albums file's path in the fixture folder, a reader
// for its raw bytes, and a way to make a picture row straight in the database without any picture
// file.
struct Index : indextest::FreshIndex {
    std::string AlbumsFile() const { return folder + "Albums.dat"; }
    std::string ReadAlbumsFile() const {
        std::string bytes;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; a failed read is recorded and the empty string returned.
        EXPECT_TRUE(platform::ReadWholeFile(AlbumsFile(), bytes));
        return bytes;
    }
    int32_t AddPicture(const std::string& path) {
        int32_t rowid = 0;
        // The rowid starts at 0, so a failed insert hands back 0 along with the recorded failure.
        EXPECT_TRUE(db.GetDb()->insert_image_path(path, 0, 0, &rowid));
        return rowid;
    }
};

} // namespace

TEST(IndexAlbums, NewDatabaseWritesFiveDefaultRecords) {
    Index index;
    const std::string bytes = index.ReadAlbumsFile();
    // Five default albums at 276 bytes each make 1380 bytes.
    ASSERT_EQ(bytes.size(), 5 * 276u);
    // The first record's name field begins at byte 20 and is padded with zero bytes.
    EXPECT_EQ(bytes.substr(20, 8), std::string("Default\0", 8));
    const auto albums = DecodeAlbumsFile(bytes);
    const char* names[] = {"Default", "Nature", "My Family", "My Friends", "Other"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(albums[i].Id, int32_t(i + 1));
        EXPECT_EQ(albums[i].Name, names[i]);
        // Only album 1, Default, carries flags 2.
        EXPECT_EQ(albums[i].Flags, i == 0 ? 2 : 0);
        EXPECT_EQ(albums[i].Parent, 0);
        EXPECT_EQ(albums[i].Comment, "");
    }
}

TEST(IndexAlbums, OnlyIfMissingLeavesAnExistingFile) {
    Index index;
    ASSERT_TRUE(platform::WriteFileAtomically(index.AlbumsFile(), "stale"));
    // With true, an existing file is left alone and 0 returned; with false it is rewritten and the
    // five records counted.
    EXPECT_EQ(index.db.WriteAlbumsFile(true), 0);
    EXPECT_EQ(index.ReadAlbumsFile(), "stale");
    EXPECT_EQ(index.db.WriteAlbumsFile(false), 5);
    EXPECT_EQ(index.ReadAlbumsFile().size(), 5 * 276u);
    std::remove(index.AlbumsFile().c_str());
    EXPECT_EQ(index.db.WriteAlbumsFile(true), 5);
}

TEST(IndexAlbums, RenamedAndQuotedNamesReachTheFile) {
    Index index;
    struct Case {
        std::string name;
        std::string stored;
    };
    // The name field takes at most 127 bytes. Here 126 letters plus the two-byte é would need 128,
    // so the whole character is dropped rather than cut in half.
    const Case cases[] = {
        {std::string(127, 'n'), std::string(127, 'n')},
        {std::string(126, 'n') + "\xC3\xA9", std::string(126, 'n')},
        {"Dad's \"best\" shots", "Dad's \"best\" shots"},
    };
    for (const Case& c : cases) {
        AlbumFileRecord rec;
        rec.Id = 3;
        rec.Name = c.name;
        ASSERT_TRUE(index.db.UpdateAlbum(rec, 1));
        ASSERT_EQ(index.db.WriteAlbumsFile(false), 5);
        const std::string bytes = index.ReadAlbumsFile();
        // Album 3 is the third record, so its 128-byte name field starts at 2 * 276 + 20 = 572.
        const std::string field = bytes.substr(2 * 276 + 20, 128);
        EXPECT_EQ(field.substr(0, field.find('\0')), c.stored);
        // Every byte after the name must be zero, so a longer earlier name leaves no tail in the
        // field.
        EXPECT_EQ(field.find_first_not_of('\0', c.stored.size()), std::string::npos);
    }
}

TEST(IndexAlbums, AddMoveDeleteAndRead) {
    Index index;
    AlbumFileRecord rec;
    rec.Name = "Trips";
    rec.Comment = "summer";
    ASSERT_TRUE(index.db.AddAlbum(rec));
    // The first added album takes id 6, after the five defaults.
    EXPECT_EQ(rec.Id, 6);
    AlbumFileRecord empty;
    EXPECT_FALSE(index.db.AddAlbum(empty));
    ASSERT_TRUE(index.db.MoveAlbum(6, 2));
    // Album id 0 and parent -1 are both refused.
    EXPECT_FALSE(index.db.MoveAlbum(0, 2));
    EXPECT_FALSE(index.db.MoveAlbum(6, -1));
    AlbumFileRecord back;
    back.Id = 6;
    ASSERT_TRUE(index.db.GetAlbum(back));
    EXPECT_EQ(back.Name, "Trips");
    EXPECT_EQ(back.Comment, "summer");
    EXPECT_EQ(back.Parent, 2);

    std::vector<AlbumFileRecord> all;
    ASSERT_TRUE(index.db.GetAlbums(all));
    ASSERT_EQ(all.size(), 6u);
    ASSERT_TRUE(index.db.DeleteAlbum(2));
    all.clear();
    ASSERT_TRUE(index.db.GetAlbums(all));
    EXPECT_EQ(all.size(), 5u);
    // Deleting Nature leaves four defaults plus Trips, so five records are written.
    EXPECT_EQ(index.db.WriteAlbumsFile(false), 5);
}

TEST(IndexAlbums, LinksAreNotDeduplicatedAndGoWithTheirAlbum) {
    Index index;
    const int32_t a = index.AddPicture("/p/a.jpg");
    const int32_t b = index.AddPicture("/p/b.jpg");
    ASSERT_TRUE(index.db.AddImageToAlbum(2, a));
    // The same link added twice is kept twice, so album 2 ends with three links.
    ASSERT_TRUE(index.db.AddImageToAlbum(2, a));
    ASSERT_TRUE(index.db.AddImageToAlbum(5, a));
    ASSERT_TRUE(index.db.AddImageToAlbum(2, b));
    EXPECT_FALSE(index.db.AddImageToAlbum(0, b));
    int32_t link = 0;
    EXPECT_TRUE(index.db.IsImageInAlbum(2, a, &link));
    EXPECT_GT(link, 0);
    EXPECT_FALSE(index.db.IsImageInAlbum(3, a));

    std::vector<AlbumLinkRecord> links;
    ASSERT_TRUE(index.db.GetAlbumImages(2, links));
    EXPECT_EQ(links.size(), 3u);

    std::string names = "unchanged";
    ASSERT_TRUE(index.db.GetImageAlbumNames(a, names));
    // One name per link, each followed by CRLF, duplicates included.
    EXPECT_EQ(names, "Nature\r\nNature\r\nOther\r\n");
    ASSERT_TRUE(index.db.RemoveImageFromAlbum(2, a));
    // One call drops both links of picture a to album 2.
    EXPECT_FALSE(index.db.IsImageInAlbum(2, a));
    names = "unchanged";
    ASSERT_TRUE(index.db.GetImageAlbumNames(a, names));
    EXPECT_EQ(names, "Other\r\n");
    names = "unchanged";
    EXPECT_FALSE(index.db.GetImageAlbumNames(999, names));
    // For an unknown picture the call fails and leaves the string as it was.
    EXPECT_EQ(names, "unchanged");

    ASSERT_TRUE(index.db.DeleteAlbum(2));
    links.clear();
    ASSERT_TRUE(index.db.GetAlbumImages(2, links));
    // Deleting the album drops its links, while picture b keeps its row.
    EXPECT_TRUE(links.empty());
    std::string path;
    EXPECT_TRUE(index.db.GetImagePath(b, path));
}

TEST(IndexAlbums, NoAlbumsLeavesThePreviousFile) {
    Index index;
    for (int32_t id = 1; id <= 5; ++id)
        ASSERT_TRUE(index.db.DeleteAlbum(id));
    // With every album deleted, nothing is written, -1 is returned and the old five-record file
    // stays.
    EXPECT_EQ(index.db.WriteAlbumsFile(false), -1);
    EXPECT_EQ(index.ReadAlbumsFile().size(), 5 * 276u);
}

TEST(IndexAlbums, WithoutDatabaseEverythingFails) {
    CFilesDB closed;
    AlbumFileRecord rec;
    rec.Name = "x";
    EXPECT_FALSE(closed.AddAlbum(rec));
    // Without an open database the write returns 0 rather than -1.
    EXPECT_EQ(closed.WriteAlbumsFile(false), 0);
    std::vector<AlbumFileRecord> all;
    EXPECT_FALSE(closed.GetAlbums(all));
}

TEST(IndexAlbums, AReaderNeverSeesAPartialFile) {
    Index index;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::string bytes;
            // A failed read is skipped, so only reads that returned bytes are counted and judged.
            if (!platform::ReadWholeFile(index.AlbumsFile(), bytes))
                continue;
            reads.fetch_add(1);
            // A partly written file would show up as empty or as a size that is no whole number of
            // records.
            if (bytes.empty() || bytes.size() % 276 != 0)
                bad.fetch_add(1);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        // Every 50th pass adds an album, so the file grows twenty times while the reader runs.
        if (i % 50 == 0) {
            AlbumFileRecord rec;
            rec.Name = "album " + std::to_string(i);
            ASSERT_TRUE(index.db.AddAlbum(rec));
        }
        ASSERT_GT(index.db.WriteAlbumsFile(false), 0);
    }
    // The flag is set only after the last write, and the join comes before the counters are read.
    done.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}
