/*
 * Checks how CFilesDB indexes JPEG pictures. It covers adding, refreshing, removing, moving and
 * renaming rows, the tag, caption and comment rows taken from each file, and the thumbnail kept
 * per row under thumbs/. MakeJpeg builds each picture: Qt paints a two-colour image and encodes
 * it, optional Exif and COM segments go right after the start marker, and a CQuillNote writes tags
 * and caption into it. RowsOf turns a row's tag and comment records into sorted (Flags, OrderId,
 * TagText) tuples. Many tests write "kept" over a thumbnail to see whether it is rebuilt, and use
 * IsUnchanged to ask whether the row still matches its file.
 */
#include "IndexTestUtil.h"

#include "index/CFilesDB.h"

#include "annotation/CQuillNote.h"
#include "annotation/JpegSectionFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileIdentity.h"
#include "platform/Image.h"
#include "support/ChangeTime.h"
#include "support/CommentOrders.h"
#include "support/TestIsolation.h"

#include <QPainter>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Adds direct access to the underlying database and the thumbnail path the index uses for a rowid.
struct ImagesIndex : indextest::FreshIndex {
    Database& Db() { return *db.GetDb(); }
    std::string ThumbPath(int32_t rowid) {
        char name[32];
        // The rowid is zero-padded to seven digits, so rowid 42 gives thumbs/0000042i.tb.
        std::snprintf(name, sizeof name, "thumbs/%.7di.tb", rowid);
        return folder + name;
    }
};

// What a fixture picture holds.
struct Picture {
    int width = 64;
    int height = 48;
    std::vector<std::string> tags; // written as an annotation packet when not empty or with a caption
    std::string caption;
    std::string comment; // a COM segment when not empty
    bool exif = false;   // an APP1 Exif block
};

std::string Segment(unsigned char marker, const std::string& body) {
    const size_t length = body.size() + 2;
    // The length counts its own two bytes plus the body, so a 5-byte body is written as 00 07
    // after the marker.
    std::string seg = {'\xFF', char(marker), char(length >> 8), char(length & 0xFF)};
    return seg + body;
}

// An Exif block with one IFD entry (Make "Cam").
std::string ExifBody() {
    std::string tiff("II*\0\x08\0\0\0", 8);
    tiff += std::string("\x01\0", 2); // one entry
    tiff += std::string("\x0F\x01\x02\0\x04\0\0\0"
                        "Cam\0",
                        12);            // Make, ASCII, 4 bytes inline
    tiff += std::string("\0\0\0\0", 4); // no next IFD
    // The APP1 body starts with the Exif identifier and two zero bytes, then the TIFF data.
    return std::string("Exif\0\0", 6) + tiff;
}

std::string MakeJpeg(const Picture& p) {
    QImage pixels(p.width, p.height, QImage::Format_RGB32);
    pixels.fill(QColor(30, 120, 200));
    // The left half is painted yellow over the blue, so thumbnail tests can tell left from right.
    QPainter(&pixels).fillRect(0, 0, p.width / 2, p.height, QColor(250, 240, 10));
    std::string jpeg;
    EXPECT_TRUE(platform::Image(pixels).EncodeJpeg(jpeg));
    std::string extra;
    if (p.exif)
        extra += Segment(0xE1, ExifBody());
    if (!p.comment.empty())
        extra += Segment(0xFE, p.comment);
    // Offset 2 is just after the start-of-image marker, so the Exif and COM segments come before
    // the encoder's own segments.
    jpeg.insert(2, extra);
    // Without tags or caption no annotation is written, and the file stays a plain JPEG.
    if (p.tags.empty() && p.caption.empty())
        return jpeg;
    CQuillNote note;
    EXPECT_TRUE(note.LoadFromBytes(jpeg, false));
    note.SetImageSize(p.width, p.height);
    for (size_t i = 0; i < p.tags.size(); ++i) {
        TagInfo tag;
        // Each tag box is moved one pixel right per index so no two boxes are alike.
        tag.x = 5 + int(i);
        tag.y = 5;
        tag.width = 30;
        tag.height = 10;
        tag.text = p.tags[i];
        EXPECT_TRUE(note.AddTag(tag));
    }
    if (!p.caption.empty()) {
        CaptionInfo caption;
        caption.x = caption.y = 10;
        caption.text = p.caption;
        EXPECT_TRUE(note.SetCaption(caption));
    }
    std::string annotated;
    EXPECT_TRUE(note.SaveToJpegBytes(jpeg, annotated, false));
    return annotated;
}

std::string WritePicture(const std::string& path, const Picture& p) {
    EXPECT_TRUE(platform::WriteFileAtomically(path, MakeJpeg(p)));
    return path;
}

using Row = std::tuple<int32_t, int32_t, std::string>; // Flags, OrderId, TagText

// Collects a row's tag records and, when get_comment returns 1, its comment record. The tuples are
// sorted so comparisons do not depend on the order the database returns them.
std::vector<Row> RowsOf(ImagesIndex& index, int32_t rowid) {
    std::vector<TagRecord> tags;
    EXPECT_TRUE(index.Db().get_tags(rowid, tags));
    std::vector<Row> rows;
    for (const TagRecord& t : tags)
        rows.emplace_back(t.Flags, t.OrderId, t.TagText);
    TagRecord comment;
    if (index.Db().get_comment(rowid, comment) == 1)
        rows.emplace_back(comment.Flags, comment.OrderId, comment.TagText);
    std::sort(rows.begin(), rows.end());
    return rows;
}

ImageRecord ImageRow(ImagesIndex& index, int32_t rowid) {
    ImageRecord rec;
    EXPECT_TRUE(index.Db().get_image(rowid, rec));
    return rec;
}

QSize ThumbSize(const std::string& path) {
    platform::Image thumb;
    // A missing or unreadable thumbnail gives an empty QSize, which matches no expected size.
    return thumb.Load(path) ? thumb.Size() : QSize();
}

} // namespace

TEST(IndexImages, AddingPicturesGivesRowsAndAThumbnail) {
    struct Case {
        const char* name;
        Picture picture;
        int32_t flags;
        std::vector<Row> rows;
        QSize thumb;
    };
    // Thumbnails fit within 128 by 128 with the picture's shape, and small pictures are enlarged.
    // The exact sizes pin down the rounding, such as 127x95 for 800x600 but 128x96 for 640x480. A
    // comment or Exif alone keeps kImageNotAnnotated; only tags or a caption clear it. The empty
    // tag gets no row while "c" keeps order 2.
    const Case cases[] = {
        {"plain", {800, 600, {}, "", "", false}, kImageNotAnnotated, {}, {127, 95}},
        {"comment and exif",
         {640, 480, {}, "", "taken at dawn", true},
         kImageNotAnnotated,
         {{kTagRowComment, 0, "taken at dawn"}},
         {128, 96}},
        {"tags and caption",
         {1600, 1200, {"a", "", "c"}, "x", "", true},
         0,
         {{kTagRowTag, 0, "a"}, {kTagRowTag, 2, "c"}, {kTagRowCaption, 0, "x"}},
         {127, 95}},
        {"everything",
         {129, 129, {"Ann"}, "", "note", true},
         0,
         {{kTagRowTag, 0, "Ann"}, {kTagRowComment, 0, "note"}},
         {127, 127}},
        {"small is enlarged", {64, 64, {}, "", "", false}, kImageNotAnnotated, {}, {128, 128}},
        {"wide", {100, 50, {}, "", "", false}, kImageNotAnnotated, {}, {127, 63}},
        {"tall", {3000, 4000, {}, "", "", false}, kImageNotAnnotated, {}, {96, 128}},
    };
    ImagesIndex index;
    const std::string dir = pvtest::MakeScratchDir("pictures");
    for (const Case& c : cases) {
        const std::string path = WritePicture(dir + "/" + c.name + ".jpg", c.picture);
        const int32_t rowid = index.db.AddImage(path);
        ASSERT_GT(rowid, 0) << c.name;
        const ImageRecord rec = ImageRow(index, rowid);
        EXPECT_EQ(rec.FilePath, path);
        EXPECT_EQ(rec.Flags, c.flags) << c.name;
        // The row holds the full picture size, not the thumbnail's.
        EXPECT_EQ(rec.SizeW, c.picture.width) << c.name;
        EXPECT_EQ(rec.SizeH, c.picture.height) << c.name;
        // The file size is stored as a signed 32-bit value.
        EXPECT_EQ(rec.FileSize, int32_t(fs::file_size(path))) << c.name;
        // A year of at least 2020 shows the file's date was filled in from the file.
        EXPECT_GE(rec.FileDate.wYear, 2020) << c.name;
        EXPECT_EQ(RowsOf(index, rowid), c.rows) << c.name;
        EXPECT_EQ(ThumbSize(index.ThumbPath(rowid)), c.thumb) << c.name;
        // AddImage leaves BusyImageId at 0 once it returns.
        EXPECT_EQ(index.Db().BusyImageId.load(), 0);
    }
}

TEST(IndexImages, ThumbnailLooksLikeThePicture) {
    ImagesIndex index;
    const std::string path =
        WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {2000, 1000, {}, "", "", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    platform::Image thumb;
    ASSERT_TRUE(thumb.Load(index.ThumbPath(rowid)));
    ASSERT_EQ(thumb.Size(), QSize(128, 64));
    // x 10 lies in the yellow left half and x 118 in the blue right half of the 128-pixel-wide
    // thumbnail. The tolerance of 12 allows for JPEG loss over two encodes.
    const QRgb left = thumb.Pixels().pixel(10, 30), right = thumb.Pixels().pixel(118, 30);
    EXPECT_NEAR(qRed(left), 250, 12);
    EXPECT_NEAR(qBlue(left), 10, 12);
    EXPECT_NEAR(qRed(right), 30, 12);
    EXPECT_NEAR(qBlue(right), 200, 12);
}

TEST(IndexImages, BrokenPicturesAreNotIndexed) {
    ImagesIndex index;
    const std::string dir = pvtest::MakeScratchDir();
    const std::string good = MakeJpeg({300, 200, {}, "", "", false});
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    };
    // Every undecodable file, like a missing one, gives -2; an empty path and a database never
    // opened give -1.
    const Case cases[] = {
        {"truncated.jpg", good.substr(0, good.size() / 2), -2},
        {"text.jpg", "not a picture", -2},
        {"empty.jpg", "", -2},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(platform::WriteFileAtomically(path, c.bytes));
        EXPECT_EQ(index.db.AddImage(path), c.result) << c.name;
        int32_t rowid = 0;
        // A refused file leaves no row behind.
        EXPECT_FALSE(index.db.GetImageId(path, rowid)) << c.name;
    }
    EXPECT_EQ(index.db.AddImage(dir + "/missing.jpg"), -2);
    EXPECT_EQ(index.db.AddImage(""), -1);
    CFilesDB closed;
    EXPECT_EQ(closed.AddImage(dir + "/truncated.jpg"), -1);
}

TEST(IndexImages, AddingTwiceRefreshes) {
    ImagesIndex index;
    const std::string path =
        WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {200, 100, {"one", "two"}, "cap", "c1", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    // An unchanged file gives 0 rather than the rowid.
    EXPECT_EQ(index.db.AddImage(path), 0) << "nothing new";

    // New texts and comment: rows follow the annotation, and a changed comment reports the id.
    WritePicture(path, {400, 200, {"one", "deux", "three"}, "", "c2", false});
    // Tag rows follow the texts by position: "two" becomes "deux" at order 1, "three" takes order
    // 2, and the dropped caption loses its row.
    EXPECT_EQ(index.db.AddImage(path), rowid);
    EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowTag, 0, "one"},
                                                      {kTagRowTag, 1, "deux"},
                                                      {kTagRowTag, 2, "three"},
                                                      {kTagRowComment, 0, "c2"}}));
    const ImageRecord rec = ImageRow(index, rowid);
    EXPECT_EQ(rec.SizeW, 400);
    EXPECT_EQ(rec.Flags, 0);
    // 400x200 gives a 127x63 thumbnail.
    EXPECT_EQ(ThumbSize(index.ThumbPath(rowid)), QSize(127, 63));

    // Everything removed: rows go, the flag follows a refresh later.
    WritePicture(path, {400, 200, {}, "", "c2", false});
    // Only the annotation went and the comment is the same, so 0 is returned. The tag and caption
    // rows go at once while the flag stays 0.
    EXPECT_EQ(index.db.AddImage(path), 0);
    EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowComment, 0, "c2"}}));
    EXPECT_EQ(ImageRow(index, rowid).Flags, 0);
    // This next add of the unchanged file is the one that sets kImageNotAnnotated.
    index.db.AddImage(path);
    EXPECT_EQ(ImageRow(index, rowid).Flags, kImageNotAnnotated);
}

TEST(IndexImages, SyncCountsRowsEvenWhenUnchanged) {
    ImagesIndex index;
    const std::string path =
        WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {200, 100, {"a"}, "cap", "", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    // The annotated file gives 1 though nothing changed since AddImage; an empty path gives -1 and
    // a picture without annotation 0.
    EXPECT_EQ(index.db.SyncTagRows(path, rowid), 1);
    EXPECT_EQ(index.db.SyncTagRows("", rowid), -1);
    const std::string bare = WritePicture(pvtest::MakeScratchDir() + "/q.jpg", {200, 100, {}, "", "", false});
    const int32_t bareId = index.db.AddImage(bare);
    EXPECT_EQ(index.db.SyncTagRows(bare, bareId), 0);
}

TEST(IndexImages, RefreshThatCannotDecodeKeepsTheOldThumbnail) {
    ImagesIndex index;
    const std::string path =
        WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {300, 200, {"a"}, "", "", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    std::string before;
    ASSERT_TRUE(platform::ReadWholeFile(index.ThumbPath(rowid), before));
    const std::string good = MakeJpeg({600, 100, {"b"}, "", "", false});
    // Dropping the last 300 bytes leaves a file that does not decode. The refresh returns 0, and
    // the thumbnail bytes, width 300 and tag "a" all stay, though the cut file held tag "b".
    ASSERT_TRUE(platform::WriteFileAtomically(path, good.substr(0, good.size() - 300)));
    EXPECT_EQ(index.db.RefreshImage(path, rowid), 0);
    std::string after;
    ASSERT_TRUE(platform::ReadWholeFile(index.ThumbPath(rowid), after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(ImageRow(index, rowid).SizeW, 300);
    EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowTag, 0, "a"}}));
}

TEST(IndexImages, RemovingDeletesRowsAndTheCacheFile) {
    ImagesIndex index;
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = WritePicture(dir + "/p.jpg", {300, 200, {"a", "b"}, "cap", "com", true});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    ASSERT_TRUE(index.db.AddImageToAlbum(1, rowid));
    ASSERT_TRUE(index.db.AddHistory(path, "Posted", "Blog", "", "", "", 0, 1, 0, 0));
    ASSERT_TRUE(fs::exists(index.ThumbPath(rowid)));

    // Removing an unknown path leaves the deletion counter alone; removing the indexed picture
    // adds exactly one.
    const int32_t deletedBefore = g_nIndexFilesDeleted.load();
    index.db.RemoveImage(dir + "/unknown.jpg");
    EXPECT_EQ(g_nIndexFilesDeleted.load(), deletedBefore);
    index.db.RemoveImage(path);
    EXPECT_EQ(g_nIndexFilesDeleted.load(), deletedBefore + 1);
    EXPECT_FALSE(fs::exists(index.ThumbPath(rowid)));
    int32_t id = 0;
    EXPECT_FALSE(index.db.GetImageId(path, id));
    // Tag, comment, album link and history of the rowid all go with it.
    EXPECT_TRUE(RowsOf(index, rowid).empty());
    EXPECT_FALSE(index.db.IsImageInAlbum(1, rowid));
    std::vector<HistoryRecord> history;
    index.Db().get_history(rowid, history);
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(fs::exists(path)) << "the picture itself stays";
}

TEST(IndexImages, RemovingButKeepingTheRowExcludesIt) {
    ImagesIndex index;
    const std::string path = WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {300, 200, {}, "", "", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    // With true the thumbnail goes but the row stays, and GetThumbnailPath then answers -2 for the
    // excluded picture.
    index.db.RemoveImage(path, true);
    EXPECT_FALSE(fs::exists(index.ThumbPath(rowid)));
    std::string thumb;
    int32_t flags = 0;
    EXPECT_EQ(index.db.GetThumbnailPath(path, thumb, flags), -2);
}

TEST(IndexImages, ThumbnailPathOfIndexedPictures) {
    ImagesIndex index;
    const std::string path = WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {300, 200, {}, "", "", false});
    const int32_t rowid = index.db.AddImage(path);
    std::string thumb;
    int32_t flags = -1;
    // An indexed path gives 1, the thumbnail path built from its rowid, and the row's flags.
    EXPECT_EQ(index.db.GetThumbnailPath(path, thumb, flags), 1);
    EXPECT_EQ(thumb, index.ThumbPath(rowid));
    EXPECT_EQ(flags, kImageNotAnnotated);
    fs::remove(thumb);
    EXPECT_EQ(index.db.GetThumbnailPath(path, thumb, flags), 1) << "the file itself is not checked";
    // An unknown path gives 0, an empty path -1.
    EXPECT_EQ(index.db.GetThumbnailPath(path + "x", thumb, flags), 0);
    EXPECT_EQ(index.db.GetThumbnailPath("", thumb, flags), -1);
}

TEST(IndexImages, CommentsAreStoredOnceAndUpdated) {
    ImagesIndex index;
    const std::string path = WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {300, 200, {}, "", "", false});
    const int32_t rowid = index.db.AddImage(path);
    struct Step {
        std::string text;
        int32_t result;
    };
    // SetComment returns 1 only when the stored text changes. An empty text on a picture with no
    // comment, and the same text again, both give 0.
    const Step steps[] = {{"", 0}, {"first", 1}, {"first", 0}, {"it's \"second\"", 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(index.db.SetComment(path, 0, s.text), s.result) << s.text;
        TagRecord rec;
        int32_t id = 0;
        // GetComment gives 1 when a comment row exists and 0 otherwise, and fills in the rowid
        // either way.
        EXPECT_EQ(index.db.GetComment(path, id, rec), s.text.empty() ? 0 : 1);
        EXPECT_EQ(id, rowid);
        EXPECT_EQ(rec.TagText, s.text);
    }
    // An unindexed path gives -1 from both calls.
    EXPECT_EQ(index.db.SetComment(path + "x", 0, "t"), -1);
    TagRecord rec;
    int32_t id = 0;
    EXPECT_EQ(index.db.GetComment(path + "x", id, rec), -1);
}

// After the program wrote a new comment into an indexed picture, its row takes the file's size and
// date and keeps everything else: the picture counts as unchanged and its thumbnail is not made anew.
TEST(IndexImages, RewrittenFileGivesItsRowTheFileStatusOnly) {
    ImagesIndex index;
    const std::string folder = pvtest::MakeScratchDir();
    const std::string path = WritePicture(folder + "/p.jpg", {300, 200, {"a"}, "cap", "old", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    const ImageRecord before = ImageRow(index, rowid);
    const std::vector<Row> rows = RowsOf(index, rowid);
    // "kept" replaces the thumbnail so any rebuild of it would show.
    ASSERT_TRUE(platform::WriteFileAtomically(index.ThumbPath(rowid), "kept"));
    // The longer comment changes the file's size, so the row no longer matches.
    ASSERT_TRUE(WriteJpegComment(path, "a longer comment than before"));
    ASSERT_FALSE(CFilesDB::IsUnchanged(before, path));

    struct Step {
        const char* name;
        std::string path;
        int32_t result;
    };
    // Indexed and then deleted, this path has a row but no file.
    const std::string gone = WritePicture(folder + "/gone.jpg", {});
    ASSERT_GT(index.db.AddImage(gone), 0);
    ASSERT_TRUE(fs::remove(gone));
    // FileRewritten gives 1 when it updated the row. It gives 0 when the row already matches or
    // none exists, and -1 when the file is missing or the path empty.
    const Step steps[] = {{"rewritten", path, 1},
                          {"again: nothing to update", path, 0},
                          {"not indexed", folder + "/other.jpg", 0},
                          {"file gone", gone, -1},
                          {"empty path", "", -1}};
    for (const Step& step : steps)
        EXPECT_EQ(index.db.FileRewritten(step.path), step.result) << step.name;

    const ImageRecord after = ImageRow(index, rowid);
    // Both sides are cast to uint32_t so the row's signed size and the file's unsigned size
    // compare as the same 32 bits.
    EXPECT_EQ(uint32_t(after.FileSize), uint32_t(fs::file_size(path)));
    EXPECT_TRUE(CFilesDB::IsUnchanged(after, path));
    EXPECT_EQ(std::tie(after.Flags, after.SizeW, after.SizeH, after.FilePath),
              std::tie(before.Flags, before.SizeW, before.SizeH, before.FilePath));
    EXPECT_EQ(RowsOf(index, rowid), rows); // the comment row is the caller's to set
    std::string thumbnail;
    ASSERT_TRUE(platform::ReadWholeFile(index.ThumbPath(rowid), thumbnail));
    EXPECT_EQ(thumbnail, "kept");
}

// Whatever changed the file, its row no longer counts as its own: a touch, a rewrite in place of
// the same size with the modification time put back, a same-size file renamed over it with that
// time. The look the editor and the organizer take then reads the file again, and the row holds
// its texts; an untouched file is not read.
TEST(IndexImages, EveryChangeOfTheFileIsSeen) {
    enum class Change { None, Touch, SameSizeTimePutBack, ReplacedTimePutBack };
    struct Case {
        const char* name;
        Change change;
        std::string tag; // of the row afterwards
    };
    const Case cases[] = {
        {"untouched", Change::None, "alpha"},
        {"touch", Change::Touch, "alpha"},
        {"same size in place, time put back", Change::SameSizeTimePutBack, "omega"},
        {"same size renamed over, time put back", Change::ReplacedTimePutBack, "omega"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagesIndex index;
        const std::string path =
            WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {300, 200, {"alpha"}, "", "", false});
        const std::string other = MakeJpeg({300, 200, {"omega"}, "", "", false});
        // The replacement has the same byte count, so size alone cannot reveal the change.
        ASSERT_EQ(other.size(), fs::file_size(path));
        const int32_t rowid = index.db.AddImage(path);
        ASSERT_GT(rowid, 0);
        ASSERT_TRUE(CFilesDB::IsUnchanged(ImageRow(index, rowid), path));
        ASSERT_TRUE(pvtest::PassChangeTimeOf(path));
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // Access and modification times are saved so the rewrites can put them back with
        // utimensat.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        switch (c.change) {
        case Change::None:
            break;
        case Change::Touch:
            // Null times set both to the current time.
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
            break;
        case Change::SameSizeTimePutBack:
            indextest::WriteFile(path, other);
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            break;
        case Change::ReplacedTimePutBack:
            indextest::WriteFile(path + ".new", other);
            ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0);
            // The path now holds a different file whose size and modification time match the row.
            // So the test expects the change to be found from more than these two values.
            ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
            break;
        }
        const bool changed = c.change != Change::None;
        EXPECT_EQ(CFilesDB::IsUnchanged(ImageRow(index, rowid), path), !changed);
        std::string thumbPath;
        int32_t flags = 0;
        bool fileChanged = false;
        // The fourth argument reports whether the file no longer matches its row.
        ASSERT_EQ(index.db.GetThumbnailPath(path, thumbPath, flags, &fileChanged), 1);
        EXPECT_EQ(fileChanged, changed);

        ASSERT_TRUE(platform::WriteFileAtomically(index.ThumbPath(rowid), "kept"));
        CQuillNote note;
        // The tag row shows whether the file was read again. A touch leaves the content, so
        // "alpha" stays, while the new bytes give "omega".
        EXPECT_EQ(index.db.AddImageWithNote(path, 300, 200, &note, false, nullptr), rowid);
        EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowTag, 0, c.tag}}));
        EXPECT_TRUE(CFilesDB::IsUnchanged(ImageRow(index, rowid), path));
        std::string thumbnail;
        ASSERT_TRUE(platform::ReadWholeFile(index.ThumbPath(rowid), thumbnail));
        EXPECT_EQ(thumbnail == "kept", !changed) << "read again only when changed";
    }
}

// The program's own rename or move of a picture moves its change time too; the row that held what
// the file held before takes the moved file's times, so the move does not count as a change. A
// file changed behind the program's back before the move still counts, and so does a move the
// index was not told the file's identity before.
TEST(IndexImages, TheProgramsOwnMovesAreNoChange) {
    enum class Move { Rename, MoveToFolder };
    struct Case {
        const char* name;
        Move move;
        bool changedBefore; // rewritten in place, same size, time put back, before the move
        bool told;          // the identity before the move handed over
        bool unchanged;
    };
    const Case cases[] = {
        {"rename", Move::Rename, false, true, true},
        {"move", Move::MoveToFolder, false, true, true},
        {"rename of a changed file", Move::Rename, true, true, false},
        {"move of a changed file", Move::MoveToFolder, true, true, false},
        {"rename, nothing handed over", Move::Rename, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagesIndex index;
        const std::string from = pvtest::MakeScratchDir("from"), to = pvtest::MakeScratchDir("to");
        const std::string path = WritePicture(from + "/p.jpg", {120, 80, {"alpha"}, "", "", false});
        const int32_t rowid = index.db.AddImage(path);
        ASSERT_GT(rowid, 0);
        ASSERT_TRUE(pvtest::PassChangeTimeOf(path));
        if (c.changedBefore) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            // The content changes behind the program's back while size and times stay those the
            // row holds.
            indextest::WriteFile(path, MakeJpeg({120, 80, {"omega"}, "", "", false}));
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            ASSERT_TRUE(pvtest::PassChangeTimeOf(path));
        }
        // The identity is taken before the rename and handed over only when told is set.
        const platform::FileIdentity before = platform::IdentityOfFile(path);
        const std::string target = c.move == Move::Rename ? from + "/q.jpg" : to + "/p.jpg";
        ASSERT_EQ(::rename(path.c_str(), target.c_str()), 0);
        // RenameImage takes just the new name in the same folder, MoveImage the full target path;
        // each returns 1 for the moved row.
        if (c.move == Move::Rename)
            ASSERT_EQ(index.db.RenameImage(path, "q.jpg", c.told ? &before : nullptr), 1);
        else
            ASSERT_EQ(index.db.MoveImage(path, target, c.told ? &before : nullptr), 1);
        // Only a move of an unaltered file with its identity handed over leaves the row matching
        // the file.
        EXPECT_EQ(CFilesDB::IsUnchanged(ImageRow(index, rowid), target), c.unchanged);
    }
}

TEST(IndexImages, ClearingTagsSetsTheFlagOnce) {
    ImagesIndex index;
    const std::string path =
        WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {300, 200, {"a"}, "cap", "com", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_EQ(ImageRow(index, rowid).Flags, 0);
    // Clearing twice ends as once: kImageNotAnnotated set, tag and caption rows gone, comment row
    // kept.
    index.db.ClearImageTags(path);
    index.db.ClearImageTags(path);
    EXPECT_EQ(ImageRow(index, rowid).Flags, kImageNotAnnotated);
    EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowComment, 0, "com"}}));
}

TEST(IndexImages, AddingWithAKnownNoteAndPicture) {
    ImagesIndex index;
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = WritePicture(dir + "/p.jpg", {1000, 500, {"t1"}, "cc", "", false});
    CQuillNote note;
    platform::Image decoded;
    // The decode handed in below is what the thumbnail is made from.
    ASSERT_TRUE(decoded.LoadJpeg(path, {128, 128, 2}));
    const int32_t rowid = index.db.AddImageWithNote(path, 1000, 500, &note, false, &decoded);
    ASSERT_GT(rowid, 0);
    EXPECT_EQ(ImageRow(index, rowid).Flags, 0);
    EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowTag, 0, "t1"}, {kTagRowCaption, 0, "cc"}}));
    // 1000x500 gives a 128x64 thumbnail.
    EXPECT_EQ(ThumbSize(index.ThumbPath(rowid)), QSize(128, 64));
    // With the file unchanged the call returns the rowid, but 0 when the fifth argument is true.
    EXPECT_EQ(index.db.AddImageWithNote(path, 1000, 500, &note, false, nullptr), rowid);
    EXPECT_EQ(index.db.AddImageWithNote(path, 1000, 500, &note, true, nullptr), 0);

    // Without a note or picture: not annotated, thumbnail made from the file.
    const std::string other = WritePicture(dir + "/q.jpg", {200, 400, {"t"}, "", "", false});
    // Without a note the file's tag "t" is not read, so the row has no texts and is flagged not
    // annotated; 200x400 gives 63x127.
    const int32_t otherId = index.db.AddImageWithNote(other, 200, 400, nullptr, false, nullptr);
    ASSERT_GT(otherId, 0);
    EXPECT_EQ(ImageRow(index, otherId).Flags, kImageNotAnnotated);
    EXPECT_TRUE(RowsOf(index, otherId).empty());
    EXPECT_EQ(ThumbSize(index.ThumbPath(otherId)), QSize(63, 127));
}

// Adding with a note a picture that is indexed already (the editor opening it, the grid showing it)
// reads its file again only when the file no longer has the row's size and date, as after a save cut
// short between the file's replacement and the index, or another program's change. The texts,
// comment, flags, size, date and thumbnail then follow the file; the thumbnail comes from the
// picture handed over when there is one, so nothing is decoded again. A file that no longer decodes
// leaves the row as it was.
TEST(IndexImages, AddingWithANoteRefreshesOnlyAChangedFile) {
    enum class Change { None, NewTexts, Unannotated, NoLongerDecodes };
    struct Case {
        const char* name;
        Change change;
        bool withNote;
        bool withPicture;
        std::vector<Row> rows;
        int32_t flags;
        QSize thumb; // empty: the thumbnail file is left as it was
        int decodes; // -1: not counted
    };
    const std::vector<Row> oldRows{
        {kTagRowTag, 0, "a"}, {kTagRowCaption, 0, "cap"}, {kTagRowComment, 0, "old"}};
    const std::vector<Row> newRows{{kTagRowTag, 0, "b"},
                                   {kTagRowTag, 1, "c"},
                                   {kTagRowCaption, 0, "new cap"},
                                   {kTagRowComment, 0, "new"}};
    const std::vector<Row> commentOnly{{kTagRowComment, 0, "new"}};
    // The 512x128 pictures give 128x32 thumbnails. A changed file is decoded once only when no
    // picture is handed over, and an unchanged file is never decoded.
    const Case cases[] = {
        {"unchanged", Change::None, true, true, oldRows, 0, {}, 0},
        {"unchanged, no picture", Change::None, true, false, oldRows, 0, {}, 0},
        {"new texts, with picture", Change::NewTexts, true, true, newRows, 0, {128, 32}, 0},
        {"new texts, no picture", Change::NewTexts, true, false, newRows, 0, {128, 32}, 1},
        {"no annotation", Change::Unannotated, false, true, commentOnly, kImageNotAnnotated, {128, 32}, 0},
        {"no longer decodes", Change::NoLongerDecodes, true, false, oldRows, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagesIndex index;
        const std::string path =
            WritePicture(pvtest::MakeScratchDir() + "/p.jpg", {300, 200, {"a"}, "cap", "old", false});
        const int32_t rowid = index.db.AddImage(path);
        ASSERT_GT(rowid, 0);
        ASSERT_TRUE(platform::WriteFileAtomically(index.ThumbPath(rowid), "kept"));
        switch (c.change) {
        case Change::None:
            break;
        case Change::NewTexts:
            WritePicture(path, {512, 128, {"b", "c"}, "new cap", "new", false});
            break;
        case Change::Unannotated:
            WritePicture(path, {512, 128, {}, "", "new", false});
            break;
        case Change::NoLongerDecodes:
            // The bytes start with the JPEG start marker yet hold no picture.
            ASSERT_TRUE(platform::WriteFileAtomically(path, "\xFF\xD8 no longer a picture"));
            break;
        }
        // The size passed is the file's own: the old one for unchanged or broken files.
        const QSize size = c.change == Change::None || c.change == Change::NoLongerDecodes ? QSize(300, 200)
                                                                                           : QSize(512, 128);
        platform::Image decoded;
        if (c.withPicture) {
            ASSERT_TRUE(decoded.LoadJpeg(path, {128, 128, 2}));
        }
        CQuillNote note;
        // The decode count before and after the call gives the decodes done inside it.
        const std::uint64_t before = platform::Image::DecodeCount();
        EXPECT_EQ(index.db.AddImageWithNote(path, size.width(), size.height(), c.withNote ? &note : nullptr,
                                            false, c.withPicture ? &decoded : nullptr),
                  rowid);
        if (c.decodes >= 0) {
            EXPECT_EQ(platform::Image::DecodeCount() - before, std::uint64_t(c.decodes));
        }

        std::vector<Row> rows = RowsOf(index, rowid);
        std::vector<Row> expected = c.rows;
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
        const ImageRecord row = ImageRow(index, rowid);
        EXPECT_EQ(row.Flags, c.flags);
        EXPECT_EQ(QSize(row.SizeW, row.SizeH), size);
        // A file that no longer decodes leaves the row's old size and date, so the row stays
        // unmatched.
        EXPECT_EQ(CFilesDB::IsUnchanged(row, path), c.change != Change::NoLongerDecodes);
        // An empty expected size means the "kept" bytes must survive.
        if (c.thumb.isEmpty()) {
            std::string thumbnail;
            ASSERT_TRUE(platform::ReadWholeFile(index.ThumbPath(rowid), thumbnail));
            EXPECT_EQ(thumbnail, "kept");
        } else {
            EXPECT_EQ(ThumbSize(index.ThumbPath(rowid)), c.thumb);
        }
    }
}

// After the program wrote a picture, the row takes the texts and comment the writer hands over (here
// other than the file's, to show they are not read back) and the file's size and date; the
// thumbnail follows the pixels only when they are new. A busy row and a path that is no file are
// left alone.
TEST(IndexImages, RecordingAWrittenPicture) {
    enum class Start { Indexed, NotIndexed, Busy, Folder };
    struct Case {
        const char* name;
        Start start;
        bool keepThumbnail;
        bool recorded;
        bool thumbnailKept;
    };
    const Case cases[] = {
        {"indexed, pixels kept", Start::Indexed, true, true, true},
        {"indexed, new pixels", Start::Indexed, false, true, false},
        {"not indexed", Start::NotIndexed, true, true, false},
        {"row busy", Start::Busy, true, false, true},
        {"a folder named like a picture", Start::Folder, true, false, false},
    };
    for (const Case& c : cases) {
        ImagesIndex index;
        const std::string dir = pvtest::MakeScratchDir();
        // The file's own tag and comment differ from what is handed over below.
        std::string path = WritePicture(dir + "/p.jpg", {300, 200, {"in file"}, "", "file words", false});
        int32_t rowid = 0;
        if (c.start != Start::NotIndexed) {
            ASSERT_GT(rowid = index.db.AddImage(path), 0) << c.name;
        }
        if (c.start == Start::Folder) {
            path = dir + "/folder.jpg";
            ASSERT_TRUE(fs::create_directory(path)) << c.name;
        }
        std::string thumbBefore;
        if (rowid > 0) {
            ASSERT_TRUE(platform::ReadWholeFile(index.ThumbPath(rowid), thumbBefore)) << c.name;
        }
        // The file changes behind the index, so the row's size and date must follow.
        if (c.start != Start::Folder)
            WritePicture(path, {300, 200, {"in file"}, "", "other file words, longer", false});

        CQuillNote written;
        // The handed note comes from another JPEG with tags b and c and caption cap.
        ASSERT_TRUE(written.LoadFromBytes(MakeJpeg({300, 200, {"b", "c"}, "cap", "", false}), false));
        // Solid red pixels make a rebuilt thumbnail recognisable.
        platform::Image pixels(300, 200, QColor(200, 0, 0));
        if (c.start == Start::Busy)
            index.Db().BusyImageId = rowid;
        const int32_t result =
            index.db.RecordWrittenImage(path, written, "handed over", pixels, c.keepThumbnail);
        index.Db().BusyImageId = 0;
        if (!c.recorded) {
            EXPECT_EQ(result, 0) << c.name;
            if (rowid > 0) {
                EXPECT_EQ(RowsOf(index, rowid),
                          (std::vector<Row>{{kTagRowTag, 0, "in file"}, {kTagRowComment, 0, "file words"}}))
                    << c.name;
            }
            continue;
        }
        ASSERT_GT(result, 0) << c.name;
        if (rowid > 0) {
            EXPECT_EQ(result, rowid) << c.name;
        }
        EXPECT_EQ(RowsOf(index, result), (std::vector<Row>{{kTagRowTag, 0, "b"},
                                                           {kTagRowTag, 1, "c"},
                                                           {kTagRowCaption, 0, "cap"},
                                                           {kTagRowComment, 0, "handed over"}}))
            << c.name;
        const ImageRecord rec = ImageRow(index, result);
        EXPECT_EQ(rec.Flags, 0) << c.name;
        EXPECT_EQ(rec.SizeW, 300) << c.name;
        // The row takes the size of the rewritten file, not the first one.
        EXPECT_EQ(rec.FileSize, int32_t(fs::file_size(path))) << c.name;
        std::string thumbAfter;
        ASSERT_TRUE(platform::ReadWholeFile(index.ThumbPath(result), thumbAfter)) << c.name;
        // In the not-indexed case thumbBefore is empty, so any thumbnail written counts as new.
        EXPECT_EQ(thumbAfter == thumbBefore, c.thumbnailKept) << c.name;
        if (!c.thumbnailKept) {
            platform::Image thumb;
            ASSERT_TRUE(thumb.Load(index.ThumbPath(result))) << c.name;
            // A rebuilt thumbnail comes from the red pixels handed over.
            EXPECT_NEAR(qRed(thumb.Pixels().pixel(10, 10)), 200, 8) << c.name;
        }
    }
}

// CompareImageRecords gives the number of the first differing field. Width gives 1, height 2, file
// size 3, path 5, date 7, and modification or change time 8. Milliseconds and flags alone give 0.
TEST(IndexImages, CompareImageRecordsReportsTheFirstDifference) {
    ImageRecord a;
    a.SizeW = 10;
    a.SizeH = 20;
    a.FileSize = 30;
    a.FilePath = "/p";
    a.FileDate.wYear = 2024;
    a.FileDate.wSecond = 5;
    struct Case {
        void (*change)(ImageRecord&);
        int32_t result;
    };
    const Case cases[] = {
        {[](ImageRecord&) {}, 0},
        {[](ImageRecord& r) {
             r.SizeW = 11;
             // With width and path both changed, only the width, the earlier field, is reported.
             r.FilePath = "/q";
         },
         1},
        {[](ImageRecord& r) { r.SizeH = 0; }, 2},
        {[](ImageRecord& r) { r.FileSize = 0; }, 3},
        {[](ImageRecord& r) { r.FilePath = "/P"; }, 5},
        {[](ImageRecord& r) { r.FileDate.wSecond = 6; }, 7},
        {[](ImageRecord& r) { r.FileMTime = 1; }, 8},
        {[](ImageRecord& r) { r.FileCTime = 1; }, 8},
        {[](ImageRecord& r) {
             r.FileDate.wMilliseconds = 6;
             r.Flags = 3;
         },
         0},
    };
    for (const Case& c : cases) {
        ImageRecord b = a;
        c.change(b);
        EXPECT_EQ(CFilesDB::CompareImageRecords(a, b), c.result);
    }
}

// ReadJpegComment gives the COM text, and the empty string when there is none or the file is
// missing.
TEST(IndexImages, ReadJpegCommentOfFiles) {
    const std::string dir = pvtest::MakeScratchDir();
    EXPECT_EQ(CFilesDB::ReadJpegComment(WritePicture(dir + "/a.jpg", {40, 30, {}, "", "hello", true})),
              "hello");
    EXPECT_EQ(CFilesDB::ReadJpegComment(WritePicture(dir + "/b.jpg", {40, 30, {}, "", "", true})), "");
    EXPECT_EQ(CFilesDB::ReadJpegComment(dir + "/missing.jpg"), "");
}

// Whatever the order of the file's segments, the index's reader gives the first COM segment's text,
// the picture gets its comment row when added, and keeps it when the file is read again.
TEST(IndexImages, CommentRowWhateverTheOrderOfSegments) {
    ImagesIndex index;
    const std::string dir = pvtest::MakeScratchDir();
    const std::string plain = MakeJpeg({40, 30, {}, "", "", false});
    int n = 0;
    // Each order puts the same comment at a different place among the segments; the reader of
    // bytes and the reader of files must agree.
    for (const pvtest::CommentOrder& order : pvtest::CommentOrders("harbour lights")) {
        SCOPED_TRACE(order.name);
        const std::string bytes = pvtest::WithCommentOrder(plain, order);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(CFilesDB::JpegComment(bytes), order.comment);
        const std::string path = dir + "/p" + std::to_string(++n) + ".jpg";
        ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
        EXPECT_EQ(CFilesDB::ReadJpegComment(path), order.comment);
        const int32_t rowid = index.db.AddImage(path);
        ASSERT_GT(rowid, 0);
        EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowComment, 0, order.comment}}));
        // another program's change: the row is made again from the file
        ASSERT_TRUE(platform::WriteFileAtomically(path, bytes + std::string(16, '\0')));
        EXPECT_EQ(index.db.RefreshImage(path, rowid), 0); // the comment row did not change
        EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowComment, 0, order.comment}}));
    }
}

TEST(IndexImages, FoldersAndFifosNamedLikePicturesAreRefusedWithoutWaiting) {
    ImagesIndex index;
    const std::string dir = pvtest::MakeScratchDir();
    ASSERT_EQ(::mkdir((dir + "/folder.jpg").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo.jpg").c_str(), 0600), 0);
    for (const std::string& path : {dir + "/folder.jpg", dir + "/fifo.jpg"}) {
        // AddImage gives -2 like other undecodable files, AddImageWithNote 0, and neither leaves a
        // row.
        EXPECT_EQ(index.db.AddImage(path), -2) << path;
        EXPECT_EQ(index.db.AddImageWithNote(path, 10, 10, nullptr, false, nullptr), 0) << path;
        EXPECT_EQ(CFilesDB::ReadJpegComment(path), "") << path;
        EXPECT_FALSE(MakeThumbnailFile(path, dir + "/thumb.tb")) << path;
        int32_t rowid = 0;
        EXPECT_FALSE(index.db.GetImageId(path, rowid)) << path;
    }
}

// The caller's decoded picture makes the thumbnail: a picture whose pixels differ from the file's
// shows which one was used. A reduced decode gives the full size through its source size.
TEST(IndexImages, AddingAndRefreshingWithADecodedPicture) {
    ImagesIndex index;
    const std::string dir = pvtest::MakeScratchDir();
    const std::string path = WritePicture(dir + "/p.jpg", {400, 200, {"t"}, "cap", "c", false});
    // A solid green picture of the file's size differs from its yellow and blue, so green in the
    // thumbnail shows which was used.
    platform::Image green(400, 200, QColor(0, 200, 0));
    const int32_t rowid = index.db.AddImage(path, &green);
    ASSERT_GT(rowid, 0);
    platform::Image thumb;
    ASSERT_TRUE(thumb.Load(index.ThumbPath(rowid)));
    EXPECT_EQ(thumb.Size(), QSize(127, 63));
    EXPECT_NEAR(qGreen(thumb.Pixels().pixel(10, 10)), 200, 8);
    EXPECT_NEAR(qRed(thumb.Pixels().pixel(10, 10)), 0, 8);
    EXPECT_EQ(ImageRow(index, rowid).SizeW, 400);
    EXPECT_EQ(RowsOf(index, rowid),
              (std::vector<Row>{{kTagRowTag, 0, "t"}, {kTagRowCaption, 0, "cap"}, {kTagRowComment, 0, "c"}}));

    // A new version of the file, handed over decoded (reduced): rows, size and thumbnail follow it.
    WritePicture(path, {800, 400, {"t", "u"}, "cap", "c2", false});
    platform::Image reduced;
    ASSERT_TRUE(reduced.LoadJpeg(path, {128, 128, 2}));
    // The decode is reduced below 800 wide, yet the row records 800 from the source size.
    ASSERT_LT(reduced.Width(), 800);
    // Filled red so the thumbnail proves the reduced picture was used.
    reduced.Pixels().fill(QColor(200, 0, 0));
    // The comment changed from c to c2 and this refresh returns 1; refreshes elsewhere with an
    // unchanged comment return 0.
    EXPECT_EQ(index.db.RefreshImage(path, rowid, &reduced), 1);
    ASSERT_TRUE(thumb.Load(index.ThumbPath(rowid)));
    EXPECT_EQ(thumb.Size(), QSize(127, 63));
    EXPECT_NEAR(qRed(thumb.Pixels().pixel(10, 10)), 200, 8);
    EXPECT_EQ(ImageRow(index, rowid).SizeW, 800);
    EXPECT_EQ(RowsOf(index, rowid), (std::vector<Row>{{kTagRowTag, 0, "t"},
                                                      {kTagRowTag, 1, "u"},
                                                      {kTagRowCaption, 0, "cap"},
                                                      {kTagRowComment, 0, "c2"}}));
    // AddImage of an indexed file with a picture refreshes the same way.
    platform::Image blue(800, 400, QColor(0, 0, 200));
    // An indexed file gives 0, yet the thumbnail is rebuilt from the blue picture.
    EXPECT_EQ(index.db.AddImage(path, &blue), 0);
    ASSERT_TRUE(thumb.Load(index.ThumbPath(rowid)));
    EXPECT_NEAR(qBlue(thumb.Pixels().pixel(10, 10)), 200, 8);
}

// A picture moved to another folder keeps its row: albums, tags, comment, history and thumbnail
// go with it. A row left at the new path by a file gone behind the program's back is replaced.
TEST(IndexImages, MovingKeepsTheRowWithEverythingOnIt) {
    ImagesIndex index;
    const std::string from = pvtest::MakeScratchDir("from"), to = pvtest::MakeScratchDir("to");
    const std::string path = WritePicture(from + "/p.jpg", {120, 80, {"a tag"}, "cap", "", false});
    const int32_t rowid = index.db.AddImage(path);
    ASSERT_GT(rowid, 0);
    ASSERT_TRUE(index.db.AddImageToAlbum(1, rowid));
    ASSERT_TRUE(index.db.AddHistory(path, "Posted", "Blog", "", "", "", 0, 1, 0, 0));
    ASSERT_EQ(index.db.SetComment(path, rowid, "a comment"), 1);
    const std::vector<Row> texts = RowsOf(index, rowid);
    // The ghost row sits at the path the picture will move to, and its file is removed.
    std::string ghost = WritePicture(to + "/Copy of p.jpg", {40, 30, {}, "", "", false});
    const int32_t ghostId = index.db.AddImage(ghost);
    ASSERT_GT(ghostId, 0);
    fs::remove(ghost);

    // The file is moved first; MoveImage then moves the row after it.
    fs::rename(path, to + "/Copy of p.jpg");
    ASSERT_EQ(index.db.MoveImage(path, to + "/Copy of p.jpg"), 1);
    int32_t id = 0;
    EXPECT_FALSE(index.db.GetImageId(path, id));
    ASSERT_TRUE(index.db.GetImageId(to + "/Copy of p.jpg", id));
    EXPECT_EQ(id, rowid);
    // The FileName column holds only the base name, read straight from the database file.
    EXPECT_EQ(indextest::One(index.db.GetDatabasePath(),
                             "SELECT FileName FROM Images WHERE ROWID=" + std::to_string(rowid)),
              "Copy of p.jpg");
    EXPECT_TRUE(index.db.IsImageInAlbum(1, rowid));
    EXPECT_EQ(RowsOf(index, rowid), texts);
    std::vector<HistoryRecord> history;
    ASSERT_TRUE(index.db.GetHistory(to + "/Copy of p.jpg", history));
    EXPECT_EQ(history.size(), 1u);
    EXPECT_TRUE(fs::exists(index.ThumbPath(rowid)));
    EXPECT_FALSE(fs::exists(index.ThumbPath(ghostId))) << "the row left behind went";
    EXPECT_FALSE(index.db.GetImagePath(ghostId, ghost));

    // A source with no row gives 0, an empty source -1.
    EXPECT_EQ(index.db.MoveImage(from + "/never.jpg", to + "/never.jpg"), 0);
    EXPECT_EQ(index.db.MoveImage("", to + "/x.jpg"), -1);
}

// A folder sent to the trash takes the rows below it along, excluded pictures too, and nothing
// beside it: a sibling whose name starts alike keeps its rows.
TEST(IndexImages, RemovingAFolderRemovesEveryRowBelowIt) {
    ImagesIndex index;
    const std::string root = pvtest::MakeScratchDir("trip");
    fs::create_directories(root + "/Rome/day 1");
    fs::create_directories(root + "/Rome 2");
    std::vector<int32_t> below;
    for (const char* name : {"/Rome/a.jpg", "/Rome/day 1/b.jpg", "/Rome/c.jpg"}) {
        below.push_back(index.db.AddImage(WritePicture(root + name, {40, 30, {"t"}, "", "", false})));
        ASSERT_GT(below.back(), 0);
    }
    ASSERT_TRUE(index.db.AddImageToAlbum(1, below[0]));
    // Excluded with its row kept, so it still counts among the rows below the folder.
    index.db.RemoveImage(root + "/Rome/c.jpg", true); // excluded, its row kept
    const int32_t beside =
        index.db.AddImage(WritePicture(root + "/Rome 2/d.jpg", {40, 30, {}, "", "", false}));
    ASSERT_GT(beside, 0);
    const int32_t deletedBefore = g_nIndexFilesDeleted.load();

    // The trailing slash keeps "Rome 2" out though its name starts with "Rome"; the count of 3
    // includes the excluded row.
    EXPECT_EQ(index.db.RemoveFolder(root + "/Rome/"), 3);
    EXPECT_EQ(g_nIndexFilesDeleted.load(), deletedBefore + 3);
    for (int32_t rowid : below) {
        std::string path;
        EXPECT_FALSE(index.db.GetImagePath(rowid, path)) << rowid;
        EXPECT_TRUE(RowsOf(index, rowid).empty()) << rowid;
        EXPECT_FALSE(fs::exists(index.ThumbPath(rowid))) << rowid;
    }
    EXPECT_FALSE(index.db.IsImageInAlbum(1, below[0]));
    int32_t id = 0;
    EXPECT_TRUE(index.db.GetImageId(root + "/Rome 2/d.jpg", id));
    // Nothing is left below, so 0; an empty path gives -1.
    EXPECT_EQ(index.db.RemoveFolder(root + "/Rome"), 0);
    EXPECT_EQ(index.db.RemoveFolder(""), -1);
}
