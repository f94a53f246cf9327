/*
 * Tests the fixed-size album record codec and the order in which an album picker lists albums.
 * Each record encodes to 276 little-endian bytes: five 32-bit fields, then Name at offset 20 and
 * Comment at 148, each a zero-padded 128-byte field. A file is a run of records; decoding keeps
 * whole records only, and reading a file stops at kAlbumsFileMaxRecords. AlbumTreeOrder yields
 * (record, depth) entries, which Shown renders as text.
 */
#include "index/AlbumFile.h"

#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Reads four bytes at offset as a little-endian int32, lowest byte first, so bytes 04 03 02 01
// give 0x01020304; offset+4 must lie within bytes.
int32_t Int32At(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(bytes[offset + size_t(i)])) << (8 * i);
    return static_cast<int32_t>(v);
}

} // namespace

TEST(AlbumFile, RecordLayoutIsLittleEndianWithTextsAt20And148) {
    AlbumFileRecord rec;
    rec.Id = 0x01020304;
    rec.Parent = 7;
    rec.Level = -1;
    rec.Flags = 2;
    rec.Reserved = 0;
    rec.Name = "Default";
    rec.Comment = "it's mine";
    const std::string bytes = EncodeAlbumFileRecord(rec);
    ASSERT_EQ(bytes.size(), 276u);
    // Little-endian order puts the low byte 04 first; Level -1 below shows all four bytes as FF.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(Int32At(bytes, 4), 7);
    EXPECT_EQ(bytes.substr(8, 4), std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(Int32At(bytes, 12), 2);
    EXPECT_EQ(Int32At(bytes, 16), 0);
    EXPECT_EQ(bytes.substr(20, 8), std::string("Default\0", 8));
    EXPECT_EQ(bytes.substr(148, 10), std::string("it's mine\0", 10));
    // nothing but zeros after each terminator
    EXPECT_EQ(bytes.find_first_not_of('\0', 28), 148u);
    // From 158, just past the comment's terminator, to the record's end at 276, every byte is
    // zero.
    EXPECT_EQ(bytes.find_first_not_of('\0', 158), std::string::npos);
}

TEST(AlbumFile, LongTextsAreCutOnACharacterBoundary) {
    struct Case {
        std::string name;
        std::string stored;
    };
    const std::string a126(126, 'a');
    // A field holds at most 127 bytes before its terminator, and a UTF-8 character crossing that
    // limit is dropped whole: 126 'a's plus the two-byte é make 128 bytes, so only the 'a's stay,
    // while 124 'e's plus the three-byte euro sign make exactly 127 and are kept.
    const Case cases[] = {
        {std::string(127, 'b'), std::string(127, 'b')},
        {std::string(300, 'c'), std::string(127, 'c')},
        {a126 + "\xC3\xA9", a126},             // a two-byte character would end at byte 128
        {"a" + a126 + "\xC3\xA9", "a" + a126}, // and here it would start at byte 127
        {std::string(125, 'd') + "\xE2\x82\xAC", std::string(125, 'd')}, // three-byte euro sign
        {std::string(124, 'e') + "\xE2\x82\xAC", std::string(124, 'e') + "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        AlbumFileRecord rec;
        rec.Name = c.name;
        rec.Comment = c.name;
        const std::string bytes = EncodeAlbumFileRecord(rec);
        ASSERT_EQ(bytes.size(), 276u);
        AlbumFileRecord back;
        ASSERT_TRUE(DecodeAlbumFileRecord(bytes, back));
        EXPECT_EQ(back.Name, c.stored) << c.name.size();
        EXPECT_EQ(back.Comment, c.stored) << c.name.size();
        // The last byte of each field stays zero however long the text, so a decoder always finds
        // a terminator.
        EXPECT_EQ(bytes[20 + 127], '\0');
        EXPECT_EQ(bytes[148 + 127], '\0');
    }
}

TEST(AlbumFile, ReaderStopsAtAShortLastRecord) {
    std::vector<AlbumFileRecord> albums(3);
    for (int i = 0; i < 3; ++i) {
        albums[size_t(i)].Id = i + 1;
        albums[size_t(i)].Name = "album " + std::to_string(i + 1);
    }
    const std::string bytes = EncodeAlbumsFile(albums);
    ASSERT_EQ(bytes.size(), 3 * 276u);
    struct Case {
        size_t length;
        size_t records;
    };
    // Only whole 276-byte records are decoded: 551 bytes is one record plus 275 of the next, so
    // one comes back; 828 is exactly three.
    const Case cases[] = {{0, 0}, {275, 0}, {276, 1}, {551, 1}, {828, 3}};
    for (const Case& c : cases) {
        const auto read = DecodeAlbumsFile(std::string_view(bytes).substr(0, c.length));
        ASSERT_EQ(read.size(), c.records) << c.length;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].Id, albums[i].Id);
            EXPECT_EQ(read[i].Name, albums[i].Name);
        }
    }
}

namespace {

AlbumFileRecord Album(int32_t id, int32_t parent, const std::string& name) {
    AlbumFileRecord rec;
    rec.Id = id;
    rec.Parent = parent;
    rec.Name = name;
    return rec;
}

// Puts one dash per depth level before each name and a space after it, so "-Cats" is a child of
// the album shown before it.
std::string Shown(const std::vector<AlbumFileRecord>& albums) {
    std::string out;
    for (const AlbumTreeEntry& e : AlbumTreeOrder(albums))
        out += std::string(size_t(e.depth), '-') + albums[e.record].Name + " ";
    return out;
}

} // namespace

TEST(AlbumFile, PickerOrderShowsOnlyReachableAlbumsOnce) {
    struct Case {
        const char* what;
        std::vector<AlbumFileRecord> albums;
        std::string shown;
    };
    // Albums under parent 0 are roots, and children follow their parent depth first in file order.
    // Albums reachable only through a loop or from themselves are left out, an id of 0 or below
    // takes no children, and a repeated id lists its children under its first record only.
    const Case cases[] = {
        {"depth first in file order",
         {Album(1, 0, "Default"), Album(2, 0, "Trips"), Album(3, 2, "Rome"), Album(4, 1, "Cats"),
          Album(5, 3, "Forum")},
         "Default -Cats Trips -Rome --Forum "},
        {"a loop of parents is not reachable",
         {Album(1, 0, "Top"), Album(2, 3, "A"), Album(3, 2, "B")},
         "Top "},
        {"id 0 under parent 0 gets no children", {Album(0, 0, "Zero"), Album(5, 0, "Five")}, "Zero Five "},
        {"a negative id gets no children", {Album(-1, 0, "Neg"), Album(2, -1, "Child")}, "Neg "},
        {"its own parent", {Album(1, 1, "Self"), Album(2, 0, "Top")}, "Top "},
        {"a repeated id shows its children once",
         {Album(1, 0, "One"), Album(1, 0, "Again"), Album(2, 1, "Kid")},
         "One -Kid Again "},
        {"a child that loops back to its ancestor",
         {Album(1, 0, "A"), Album(2, 1, "B"), Album(1, 2, "A again")},
         "A -B --A again "},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.albums), c.shown) << c.what;
}

TEST(AlbumFile, ReadsAtMostTheLimitFromAFile) {
    const std::string path = pvtest::MakeScratchDir("albums") + "/Albums.dat";
    // Five records past the limit, then four stray bytes, so the read must stop at the limit
    // rather than at the file's end.
    std::vector<AlbumFileRecord> many(kAlbumsFileMaxRecords + 5, Album(1, 0, "x"));
    {
        std::ofstream out(path, std::ios::binary);
        out << EncodeAlbumsFile(many) << "tail";
    }
    EXPECT_EQ(ReadAlbumsFile(path).size(), kAlbumsFileMaxRecords);
    EXPECT_TRUE(ReadAlbumsFile(path + ".missing").empty());
}
