/*
 * Tests CQuillNote, which keeps an annotation packet as RDF/XML text and converts tags, regions,
 * captions, styles, fonts and the mat between stored picture units and display units. The helpers
 * in the anonymous namespace build packet fragments by string concatenation, and NoteWith loads a
 * packet before it sets the image and display sizes. The tests cover building the default packet,
 * scaling with truncating integer division, the packet size limit, text escaping, quarter turns
 * that remember displaced boxes, and damaged input. The last suite checks that a kept parse tree
 * behaves exactly like a fresh parse of the packet text.
 */
#include "annotation/CQuillNote.h"
#include "annotation/AnnotationPacket.h"

#include "NoteTestJpeg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every builder below binds this URI to the pvx prefix, so the test packets use the same namespace
// the note writes.
const std::string kNs = kPvxNamespaceUri;

// Reproduces byte for byte the packet the note builds for an empty note, including the space
// before each '>' and the self-closing layer. w and h are the stored picture size as text; the
// caption position 10,10 and version 7 are fixed.
std::string DefaultPacket(const std::string& w, const std::string& h) {
    return "<rdf:RDF xmlns:pvx=\"" + kNs + "\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" >" +
           "<rdf:Description rdf:about=\"" + kNs + "\" >" + "<pvx:layer rdf:parseType=\"Collection\" />" +
           "<pvx:image_size_x>" + w + "</pvx:image_size_x>" + "<pvx:image_size_y>" + h +
           "</pvx:image_size_y>" + "<pvx:caption_x>10</pvx:caption_x>" + "<pvx:caption_y>10</pvx:caption_y>" +
           "<pvx:version>7</pvx:version>" + "</rdf:Description></rdf:RDF>";
}

// A packet with the given children of rdf:Description.
std::string Packet(const std::string& body) {
    // Unlike DefaultPacket, this declares only the pvx prefix and has no rdf:about. The tests read
    // these packets successfully, so reading does not need either one.
    return "<rdf:RDF xmlns:pvx=\"" + kNs + "\"><rdf:Description>" + body + "</rdf:Description></rdf:RDF>";
}

// Wraps one tag's children in a label with the given UID. inner is pasted unchanged, so a case can
// leave out required children.
std::string Label(int uid, const std::string& inner) {
    return "<pvx:label pvx:UID=\"" + std::to_string(uid) + "\">" + inner + "</pvx:label>";
}

// Emits the name and stored position that a label needs. extra is appended after them, which is
// where the width, height and region elements go.
std::string NoteTag(const std::string& name, int x, int y, const std::string& extra = "") {
    return "<pvx:name>" + name + "</pvx:name><pvx:pos_x>" + std::to_string(x) + "</pvx:pos_x><pvx:pos_y>" +
           std::to_string(y) + "</pvx:pos_y>" + extra;
}

// Builds a region in stored units. The type defaults to "rect"; other values test how the reader
// treats unknown or differently cased kinds.
std::string Region(int l, int t, int w, int h, const std::string& type = "rect") {
    return "<pvx:region pvx:region_type=\"" + type + "\"><pvx:region_left>" + std::to_string(l) +
           "</pvx:region_left><pvx:region_top>" + std::to_string(t) + "</pvx:region_top><pvx:region_width>" +
           std::to_string(w) + "</pvx:region_width><pvx:region_height>" + std::to_string(h) +
           "</pvx:region_height></pvx:region>";
}

// An empty labels string gives an open and a close layer tag with nothing between them, for tests
// that only need other elements.
std::string NoteLayer(const std::string& labels) {
    return "<pvx:layer rdf:parseType=\"Collection\">" + labels + "</pvx:layer>";
}

// Counts overlapping hits too, because each search restarts one character past the previous hit:
// "aa" occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Loads the text first and sets the sizes afterwards. SetImageSize after SetPacketText is the
// order in which the note writes a missing size into the packet (see StoredImageSize). A zero
// display size leaves positions unscaled.
CQuillNote NoteWith(const std::string& packet, int iw = 0, int ih = 0, int dw = 0, int dh = 0) {
    CQuillNote note;
    note.SetPacketText(packet);
    note.SetImageSize(iw, ih);
    note.SetDisplaySize(dw, dh);
    return note;
}

using Point = std::pair<int32_t, int32_t>;

// A default RegionInfo is an empty region, and AddTag writes no pvx:region element for it (see
// AddWithoutDisplaySizeAndEmptyRegion).
TagInfo MakeTag(int x, int y, int w, int h, const std::string& text, RegionInfo region = {}) {
    TagInfo t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.height = h;
    t.text = text;
    t.region = region;
    return t;
}

} // namespace

TEST(CQuillNoteDefaultPacket, BytesForKnownSize) {
    CQuillNote note;
    // The stored size set here, not a display size, is the size the default packet records.
    note.SetStoredImageSize(1600, 1200);
    // the first edit of an empty note builds the default packet, then adds to it
    ASSERT_TRUE(note.AddTag(MakeTag(1, 2, 3, 4, "x")));
    ASSERT_TRUE(note.RemoveTag(0));
    std::string text = note.GetPacketText();
    // a layer read with an end tag keeps that form
    const std::string emptyLayer = "<pvx:layer rdf:parseType=\"Collection\" ></pvx:layer>";
    // After the reparse the layer comes back with an end tag. It is turned into the self-closing
    // form before the whole text is compared.
    ASSERT_NE(text.find(emptyLayer), std::string::npos) << text;
    text.replace(text.find(emptyLayer), emptyLayer.size(), "<pvx:layer rdf:parseType=\"Collection\" />");
    EXPECT_EQ(text, DefaultPacket("1600", "1200"));
}

TEST(CQuillNoteDefaultPacket, ClearRebuildsWithZeroSizes) {
    CQuillNote note;
    EXPECT_FALSE(note.Clear()); // nothing to clear
    note.SetImageSize(1600, 1200);
    ASSERT_TRUE(note.SetCaption(CaptionInfo{20, 30, 100, 40, "cap"}));
    EXPECT_TRUE(note.HasCaption());
    ASSERT_TRUE(note.Clear());
    // Clear also resets the stored picture size, so the rebuilt packet carries 0 x 0 and not the
    // 1600 x 1200 set earlier.
    EXPECT_EQ(note.GetPacketText(), DefaultPacket("0", "0"));
    EXPECT_FALSE(note.HasCaption());
    int32_t w = -1, h = -1;
    note.GetImageSize(w, h);
    EXPECT_EQ(w, 0);
    note.GetDisplaySize(w, h);
    EXPECT_EQ(w, 1600); // the display size stays
}

// One row per scaling case. The stored values are in picture units for an iw x ih picture; x, y
// and region are what GetTag must return at a display of dw x dh.
struct TagScaleCase {
    const char* what;
    int iw, ih, dw, dh;
    int storedX, storedY;
    RegionInfo storedRegion;
    int x, y;
    RegionInfo region;
};

class CQuillNoteTagScale : public testing::TestWithParam<TagScaleCase> {};

// Width 120 and height 40 are stored in every case and read back unchanged, so only positions and
// regions scale.
TEST_P(CQuillNoteTagScale, ReadsDisplayUnits) {
    const TagScaleCase& c = GetParam();
    const RegionInfo& r = c.storedRegion;
    const std::string packet =
        Packet(NoteLayer(Label(1, NoteTag("t", c.storedX, c.storedY,
                                  "<pvx:width>120</pvx:width><pvx:height>40</pvx:height>" +
                                      Region(r.left, r.top, r.width, r.height)))) +
               "<pvx:version>7</pvx:version>");
    CQuillNote note = NoteWith(packet, c.iw, c.ih, c.dw, c.dh);
    TagInfo tag;
    ASSERT_TRUE(note.GetTag(0, tag));
    EXPECT_EQ(tag.x, c.x);
    EXPECT_EQ(tag.y, c.y);
    EXPECT_EQ(tag.width, 120);
    EXPECT_EQ(tag.height, 40);
    EXPECT_EQ(tag.region, c.region);
}

// "half": 400 × 800 / 1600 = 200 and 300 × 600 / 1200 = 150. "same width": tag y stays 300
// although the display height ratio is 900/1200, while the region top becomes 100 × 900 / 1200 =
// 75. "huge": 59999 × 50000 = 2,999,950,000, which is above INT32_MAX; divided by 60000 this gives
// 49999. "negative": -5 × 2 / 3 = -10 / 3 truncates to -3, and both -1 × 2 / 3 and the region
// width 1 × 2 / 3 become 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CQuillNoteTagScale,
    testing::Values(
        TagScaleCase{
            "half", 1600, 1200, 800, 600, 400, 300, {100, 100, 200, 200, 1}, 200, 150, {50, 50, 100, 100, 1}},
        // equal widths: positions stay, region tops and heights scale
        TagScaleCase{"same width",
                     1600,
                     1200,
                     1600,
                     900,
                     400,
                     300,
                     {100, 100, 200, 200, 1},
                     400,
                     300,
                     {100, 75, 200, 150, 1}},
        TagScaleCase{"no image size", 0, 0, 0, 0, 400, 300, {1, 2, 3, 4, 1}, 400, 300, {1, 2, 3, 4, 1}},
        // the product of a huge picture and a large display does not overflow 32 bits
        TagScaleCase{"huge",
                     60000,
                     60000,
                     50000,
                     50000,
                     59999,
                     30000,
                     {60000, 0, 60000, 60000, 1},
                     49999,
                     25000,
                     {50000, 0, 50000, 50000, 1}},
        TagScaleCase{"negative truncates toward zero",
                     3,
                     3,
                     2,
                     2,
                     -5,
                     -1,
                     {-5, -1, 1, 1, 1},
                     -3,
                     0,
                     {-3, 0, 0, 0, 1}}),
    [](const auto& info) {
        // Turns the case label into a test name. Googletest names allow only letters, digits and
        // underscores, so spaces and other characters become '_'.
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(CQuillNoteTags, AddUpdateRemoveAndUids) {
    CQuillNote note = NoteWith(Packet(NoteLayer(Label(12, NoteTag("a", 1, 2)))), 1600, 1200, 800, 600);
    TagInfo tag;
    ASSERT_TRUE(note.GetTag(0, tag));
    // At display 800 for a 1600 picture, the position 100,50 is stored doubled as 200,100, while
    // width 30 and height 20 are stored as given. The quotes and the CRLF in the text test
    // escaping.
    ASSERT_TRUE(note.AddTag(MakeTag(100, 50, 30, 20, "She said \"hi\"\r\nsecond", {10, 10, 20, 20, 1})));
    const std::string packet = note.GetPacketText();
    // The new label gets UID 13, one past the existing label's 12.
    EXPECT_NE(packet.find("pvx:UID=\"13\""), std::string::npos) << packet;
    // Double quotes are written as backticks and CRLF as an escaped <br>. Reading restores the
    // CRLF but keeps the backticks, so quotes do not round-trip.
    EXPECT_NE(packet.find("<pvx:name>She said `hi`&lt;br&gt;second</pvx:name>"), std::string::npos) << packet;
    EXPECT_NE(packet.find("<pvx:pos_x>200</pvx:pos_x><pvx:pos_y>100</pvx:pos_y>"), std::string::npos);
    EXPECT_NE(packet.find("<pvx:width>30</pvx:width><pvx:height>20</pvx:height>"), std::string::npos);
    ASSERT_TRUE(note.GetTag(1, tag));
    EXPECT_EQ(tag.text, "She said `hi`\r\nsecond");
    EXPECT_EQ(tag.x, 100);
    EXPECT_EQ(tag.region, (RegionInfo{10, 10, 20, 20, 1}));

    // an unknown child of the label stays ahead of the rewritten ones
    CQuillNote other = NoteWith(Packet(NoteLayer(Label(1, "<pvx:extra>k</pvx:extra>" + NoteTag("a", 1, 2)))));
    // This overload takes the tag first and the index second. The spaces around '  b  ' are
    // written to the packet but trimmed on read.
    ASSERT_TRUE(other.UpdateTag(MakeTag(5, 6, 7, 8, "  b  "), 0));
    EXPECT_NE(other.GetPacketText().find("<pvx:label pvx:UID=\"1\" ><pvx:extra>k</pvx:extra><pvx:name>"),
              std::string::npos)
        << other.GetPacketText();
    ASSERT_TRUE(other.GetTag(0, tag));
    EXPECT_EQ(tag.text, "b"); // reading trims
    // Index 1 is past the only tag and -1 is negative; both are refused.
    EXPECT_FALSE(other.UpdateTag(MakeTag(0, 0, 0, 0, "x"), 1));
    EXPECT_FALSE(other.UpdateTag(MakeTag(0, 0, 0, 0, "x"), -1));

    CQuillNote two = NoteWith(Packet(NoteLayer(Label(1, NoteTag("a", 1, 2)) + Label(2, NoteTag("b", 3, 4)))));
    // Removing index 0 leaves the label with UID 2. UIDs are not renumbered, the remaining tag
    // moves to index 0, and index 1 is then out of range.
    ASSERT_TRUE(two.RemoveTag(0));
    EXPECT_EQ(two.GetTagCount(), 1);
    EXPECT_NE(two.GetPacketText().find("pvx:UID=\"2\""), std::string::npos);
    EXPECT_FALSE(two.RemoveTag(1));
    ASSERT_TRUE(two.GetTag(0, tag));
    EXPECT_EQ(tag.text, "b");
}

// With a display size of 0, the tag position is stored exactly as given.
TEST(CQuillNoteTags, AddWithoutDisplaySizeAndEmptyRegion) {
    CQuillNote note;
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(0, 0);
    ASSERT_TRUE(note.AddTag(MakeTag(40, 30, 1, 1, "t")));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(note.GetStoredTagPos(0, x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(note.GetPacketText().find("pvx:region"), std::string::npos);
}

// A tag reads only when its name, pos_x and pos_y are present. Region data that is missing,
// untyped or of kind "empty", and a non-numeric width, still give a readable tag.
TEST(CQuillNoteTags, BrokenLabelsAndRegions) {
    struct Case {
        const char* what;
        std::string label;
        bool ok;
        RegionInfo region;
    } cases[] = {
        {"no name", "<pvx:pos_x>1</pvx:pos_x><pvx:pos_y>1</pvx:pos_y>", false, {}},
        {"no pos_y", "<pvx:name>a</pvx:name><pvx:pos_x>1</pvx:pos_x>", false, {}},
        {"region without type",
         NoteTag("a", 1, 1, "<pvx:region><pvx:region_left>5</pvx:region_left></pvx:region>"),
         true,
         {}},
        {"region empty", NoteTag("a", 1, 1, Region(1, 2, 3, 4, "empty")), true, {}},
        {"region RECT any case", NoteTag("a", 1, 1, Region(1, 2, 3, 4, "RECT")), true, {1, 2, 3, 4, 1}},
        {"non-numeric",
         NoteTag("a", 1, 1, Region(1, 2, 3, 4) + "<pvx:width>zz</pvx:width>"),
         true,
         {1, 2, 3, 4, 1}},
    };
    // Each packet holds one label, so GetTag(0) succeeds or fails on that label's contents alone.
    // The "RECT" case shows that the type is matched without regard to case.
    for (const Case& c : cases) {
        CQuillNote note = NoteWith(Packet(NoteLayer(Label(1, c.label))));
        TagInfo tag;
        EXPECT_EQ(note.GetTag(0, tag), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(tag.region, c.region) << c.what;
        }
    }
}

// Three tags of 20000 characters fit. The fourth would push the packet over the note's size limit,
// so AddTag returns false, reports PacketTooLarge and leaves both the count and the text as they
// were.
TEST(CQuillNoteLimits, RefusedAddKeepsCountAndUpdateWarns) {
    CQuillNote note;
    note.SetImageSize(100, 100);
    const std::string big(20000, 'x');
    NoteStatus status = NoteStatus::Failed;
    // status starts as Failed, so the Ok seen afterwards shows that AddTag wrote it.
    ASSERT_TRUE(note.AddTag(MakeTag(0, 0, 1, 1, big), &status));
    EXPECT_EQ(status, NoteStatus::Ok);
    ASSERT_TRUE(note.AddTag(MakeTag(0, 0, 1, 1, big)));
    ASSERT_TRUE(note.AddTag(MakeTag(0, 0, 1, 1, big)));
    const std::string before = note.GetPacketText();
    EXPECT_FALSE(note.AddTag(MakeTag(0, 0, 1, 1, big), &status));
    EXPECT_EQ(status, NoteStatus::PacketTooLarge);
    EXPECT_EQ(note.GetTagCount(), 3);
    EXPECT_EQ(note.GetPacketText(), before);

    // a check-only update reports without changing; a real one keeps the change and warns
    EXPECT_FALSE(note.UpdateTag(0, MakeTag(0, 0, 1, 1, big + big), true, &status));
    EXPECT_EQ(status, NoteStatus::PacketTooLarge);
    EXPECT_EQ(note.GetPacketText(), before);
    // The tag-first overload applies the 40000-character text but still returns false and reports
    // PacketTooLarge as a warning. GetTag then reads the full doubled length.
    EXPECT_FALSE(note.UpdateTag(MakeTag(0, 0, 1, 1, big + big), 0, &status));
    EXPECT_EQ(status, NoteStatus::PacketTooLarge);
    TagInfo tag;
    ASSERT_TRUE(note.GetTag(0, tag));
    EXPECT_EQ(tag.text.size(), big.size() * 2);

    // a caption text that would not fit is refused; its box still moves
    CQuillNote cap;
    cap.SetImageSize(100, 100);
    ASSERT_TRUE(cap.SetCaption(CaptionInfo{1, 1, 5, 5, "old"}));
    // The 70000-character caption text is refused, yet the new position 7,8 is kept while the text
    // stays "old".
    EXPECT_FALSE(cap.SetCaption(CaptionInfo{7, 8, 5, 5, std::string(70000, 'c')}, &status));
    EXPECT_EQ(status, NoteStatus::PacketTooLarge);
    CaptionInfo got;
    ASSERT_TRUE(cap.GetCaption(got));
    EXPECT_EQ(got.text, "old");
    EXPECT_EQ(got.x, 7);
    EXPECT_EQ(cap.GetCapText(), "old");
}

TEST(CQuillNoteCaption, StoreReadAndOldForm) {
    CQuillNote note;
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(800, 600);
    // At display 800 for a 1600 picture, 100,50 is stored as 200,100. <, >, & and the quote are
    // stored as XML entities and read back as written, and the whole caption, width 300 and height
    // 60 included, compares equal.
    ASSERT_TRUE(note.SetCaption(CaptionInfo{100, 50, 300, 60, "a <b> & \"c\""}));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(note.GetStoredCaptionPos(x, y));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    EXPECT_NE(note.GetPacketText().find("a &lt;b&gt; &amp; &quot;c&quot;"), std::string::npos);
    CaptionInfo got;
    ASSERT_TRUE(note.GetCaption(got));
    EXPECT_EQ(got, (CaptionInfo{100, 50, 300, 60, "a <b> & \"c\""}));

    // no caption size stored: the caller's values stay
    CQuillNote noSize =
        NoteWith(Packet(NoteLayer("") + "<pvx:caption_x>5</pvx:caption_x><pvx:caption_y>6</pvx:caption_y>"));
    // GetCaption fills only what the packet stores. With no caption_width or caption_height, the
    // caller's 77 and 88 survive; x is read as 5 because there is no display size to scale by.
    CaptionInfo keep{0, 0, 77, 88, ""};
    ASSERT_TRUE(noSize.GetCaption(keep));
    EXPECT_EQ(keep.width, 77);
    EXPECT_EQ(keep.height, 88);
    EXPECT_EQ(keep.x, 5);

    // In the older form, pos_x, pos_y and caption_width are nested inside pvx:caption. That form
    // is read, and RebuildPacket(false) rewrites it as flat caption_x and caption_y elements.
    CQuillNote old =
        NoteWith(Packet(NoteLayer("") + "<pvx:caption><pvx:pos_x>5</pvx:pos_x><pvx:pos_y>6</pvx:pos_y>"
                                    "<pvx:caption_width>50</pvx:caption_width></pvx:caption>"));
    ASSERT_TRUE(old.GetCaption(keep));
    EXPECT_EQ(keep.x, 5);
    EXPECT_EQ(keep.y, 6);
    EXPECT_EQ(keep.width, 50);
    ASSERT_TRUE(old.RebuildPacket(false));
    const std::string packet = old.GetPacketText();
    EXPECT_EQ(packet.find("<pvx:caption>"), std::string::npos);
    EXPECT_NE(packet.find("<pvx:caption_x>5</pvx:caption_x><pvx:caption_y>6</pvx:caption_y>"),
              std::string::npos)
        << packet;

    // Setting a caption on an empty note first builds the default packet, layer included, and the
    // note then counts as having an annotation.
    CQuillNote fresh;
    ASSERT_TRUE(fresh.SetCaption(CaptionInfo{3, 4, 5, 6, "t"}));
    EXPECT_NE(fresh.GetPacketText().find("<pvx:layer"), std::string::npos);
    EXPECT_TRUE(fresh.HasAnnotation());
}

TEST(CQuillNoteStyles, ColoursSwitchesAndVersions) {
    CQuillNote note;
    note.SetImageSize(10, 10);
    ASSERT_TRUE(note.AddTag(MakeTag(0, 0, 1, 1, "t")));
    int32_t missing = 0;
    // With no style stored, the caption colour falls back to 0xC8FFC8 and the optional out-flag
    // reports 1 for missing. Tag transparency reads as -1 and regions are hidden.
    EXPECT_EQ(note.GetCaptionColor(&missing), 0xC8FFC8u);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(note.GetTagTransparency(), -1);
    EXPECT_FALSE(note.GetShowRegions());
    // COLORREF keeps red in its low byte, so 0x0000FF is red and is written as #ff0000.
    ASSERT_TRUE(note.SetTagColor(0x0000FF));
    EXPECT_EQ(note.GetStyle("pvx:color"), "#ff0000");
    missing = 0;
    EXPECT_EQ(note.GetTagColor(&missing), 0x0000FFu);
    EXPECT_EQ(missing, 0);
    ASSERT_TRUE(note.SetTagTransparency(5));
    // A transparency of 5 reads back as 1.
    EXPECT_EQ(note.GetTagTransparency(), 1);
    ASSERT_TRUE(note.SetCaptionTransparency(0));
    EXPECT_EQ(note.GetCaptionTransparency(), 0);
    ASSERT_TRUE(note.SetShowRegions(1));
    EXPECT_TRUE(note.GetShowRegions());
    // a value that would end the attribute early is stored without the breaking characters
    ASSERT_TRUE(note.SetStyle("pvx:own", "a\" b=\"c\\"));
    EXPECT_EQ(note.GetStyle("pvx:own"), "a b=c");
    // Writing styles leaves the tag layer and the colour set earlier untouched.
    EXPECT_EQ(note.GetTagCount(), 1);
    EXPECT_EQ(note.GetTagColor(), 0x0000FFu);

    // At version 7, #rrggbb is read as RGB and put into COLORREF order, so #0000ff gives 0xFF0000.
    // At version 2 the hex digits are taken as they stand, giving 0x0000FF. #c8ffc8 reads the same
    // either way because its red and blue are equal, and the decimal 255 is used as is, even with
    // no version.
    struct Case {
        const char* value;
        int version;
        COLORREF expected;
    } cases[] = {{"#c8ffc8", 7, 0xC8FFC8}, {"#c8ffc8", 2, 0xC8FFC8}, {"#0000ff", 7, 0xFF0000},
                 {"#0000ff", 2, 0x0000FF}, {"255", 7, 255},          {"255", 0, 255}};
    for (const Case& c : cases) {
        const std::string version =
            c.version ? "<pvx:version>" + std::to_string(c.version) + "</pvx:version>" : std::string();
        CQuillNote n =
            NoteWith(Packet(NoteLayer("") + "<pvx:style pvx:caption_color=\"" + c.value + "\" />" + version));
        EXPECT_EQ(n.GetCaptionColor(), c.expected) << c.value << " v" << c.version;
    }
    // A packet without pvx:version reports version 0.
    EXPECT_EQ(NoteWith(Packet(NoteLayer(""))).GetVersion(), 0);
}

TEST(CQuillNoteFonts, StoredAndReadBack) {
    CQuillNote note;
    note.SetImageSize(10, 10);
    ASSERT_TRUE(note.AddTag(MakeTag(0, 0, 1, 1, "t")));
    LOGFONT font;
    // No tag font is stored yet, so GetTagFont fails.
    EXPECT_FALSE(note.GetTagFont(font));
    font.lfHeight = -12;
    font.lfWeight = 700;
    font.lfCharSet = 204;
    font.lfItalic = 1;
    // The face name contains a quote and a backslash, characters that could end or escape the
    // attribute they are written into.
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "Ar\"ial\\");
    ASSERT_TRUE(note.SetTagFont(font));
    // The charset is written as a pvx:font_CharSet attribute.
    EXPECT_NE(note.GetPacketText().find("pvx:font_CharSet=\"204\""), std::string::npos);
    LOGFONT back;
    back.lfQuality = 9; // absent attributes keep the caller's fields
    ASSERT_TRUE(note.GetTagFont(back));
    EXPECT_EQ(back.lfHeight, -12);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfCharSet, 204);
    EXPECT_EQ(back.lfItalic, 1);
    // The quote and the backslash are dropped from the face name on the way in.
    EXPECT_STREQ(back.lfFaceName, "Arial");
    // a later edit still parses: the face name did not break the packet
    ASSERT_TRUE(note.AddTag(MakeTag(0, 0, 1, 1, "u")));
    EXPECT_EQ(note.GetTagCount(), 2);

    // a 40-character face name written by someone else is cut to 31 bytes
    CQuillNote other = NoteWith(Packet(NoteLayer("") + "<pvx:caption_font pvx:font_FaceName=\"" +
                                       std::string(40, 'F') + "\" pvx:font_Quality=\"300\" />"));
    ASSERT_TRUE(other.GetCaptionFont(back));
    // lfFaceName holds 31 characters plus the terminating zero, so the remaining nine 'F's are
    // cut.
    EXPECT_EQ(std::string(back.lfFaceName), std::string(31, 'F'));
    // lfQuality is one byte, so 300 keeps only its low byte: 300 & 0xFF = 44.
    EXPECT_EQ(back.lfQuality, 300 & 0xFF);
}

TEST(CQuillNoteMatte, ReadWriteAndFit) {
    // With no mat stored, GetMatte returns the whole display, 0,0,800,600.
    CQuillNote none = NoteWith(Packet(NoteLayer("")), 1600, 1200, 800, 600);
    EXPECT_EQ(none.GetMatte(), (RECT{0, 0, 800, 600}));
    // With false the sides are in display units. At half zoom, -20 is stored as -40 and 820 as
    // 1640, and reading divides them back.
    ASSERT_TRUE(none.SetMatte(-20, -20, 820, 620, false));
    EXPECT_NE(none.GetPacketText().find("<pvx:matte pvx:matte_left=\"-40\" pvx:matte_right=\"1640\" "
                                        "pvx:matte_top=\"-40\" pvx:matte_bottom=\"1240\" />"),
              std::string::npos)
        << none.GetPacketText();
    EXPECT_EQ(none.GetMatte(), (RECT{-20, -20, 820, 620}));

    CQuillNote fit = NoteWith(Packet(NoteLayer("")), 800, 600, 800, 600);
    // Display and picture are the same size here, so fitting turns the inner mat 10,10,700,500
    // into the picture bounds.
    ASSERT_TRUE(fit.SetMatte(10, 10, 700, 500, true));
    fit.FitMatteToImage();
    EXPECT_EQ(fit.GetMatte(), (RECT{0, 0, 800, 600}));
}

// Fitting grows the mat to the whole picture and keeps the margins it has, in picture pixels at any
// zoom.
TEST(CQuillNoteMatte, FitKeepsTheMargins) {
    const struct {
        int display;
        RECT before, after;
    } cases[] = {
        {800, {-50, 10, 700, 500}, {-50, 0, 800, 600}},
        {400, {-50, -30, 700, 640}, {-50, -30, 800, 640}},
        {400, {-50, -30, 900, 640}, {-50, -30, 900, 640}},
    };
    // A side inside the picture moves out to the edge, and a side beyond it stays. At display 800:
    // -50 stays, 10 becomes 0, 700 becomes 800 and 500 becomes 600. At display 400, the unchanged
    // -50, -30 and 640 come back exactly as given, so with true the values are stored picture
    // units, not scaled by the zoom.
    for (const auto& c : cases) {
        CQuillNote note = NoteWith(Packet(NoteLayer("")), 800, 600, c.display, c.display * 3 / 4);
        ASSERT_TRUE(note.SetMatte(c.before.left, c.before.top, c.before.right, c.before.bottom, true));
        note.FitMatteToImage();
        EXPECT_EQ(note.GetStoredMatte(), c.after) << c.display;
    }
    // A note with no mat reports the full picture 0,0,800,600 in stored units, even at display
    // 400.
    EXPECT_EQ(NoteWith(Packet(NoteLayer("")), 800, 600, 400, 300).GetStoredMatte(), (RECT{0, 0, 800, 600}));
}

// A box, region, caption or mat side read at a zoom and written back unmoved keeps its number; one
// moved by a display unit is converted.
TEST(CQuillNoteSizes, UnmovedPlacesKeepTheirNumbersAtAnyZoom) {
    // The numbers are chosen so that scaling to the display and back would lose them. At display
    // 1315, 2989 × 1315 / 3640 = 1079, and 1079 × 3640 / 1315 = 2986, not 2989.
    const std::string packet = Packet(
        NoteLayer(Label(1, NoteTag("a", 2989, 1001, "<pvx:width>50</pvx:width>" + Region(1234, 567, 89, 45)))) +
        "<pvx:caption_x>1111</pvx:caption_x><pvx:caption_y>2222</pvx:caption_y>"
        "<pvx:matte pvx:matte_left=\"-206\" pvx:matte_right=\"4046\" pvx:matte_top=\"-118\" "
        "pvx:matte_bottom=\"2518\" />");
    // 1315 shrinks the picture, 3640 matches it and 7280 doubles it. Each display height keeps the
    // 2400:3640 ratio; for example 1315 × 2400 / 3640 = 867.
    for (const int display : {1315, 3640, 7280}) {
        CQuillNote note = NoteWith(packet, 3640, 2400, display, display * 2400 / 3640);
        TagInfo tag;
        ASSERT_TRUE(note.GetTag(0, tag));
        ASSERT_TRUE(note.UpdateTag(tag, 0));
        CaptionInfo caption;
        ASSERT_TRUE(note.GetCaption(caption));
        ASSERT_TRUE(note.SetCaption(caption));
        const RECT m = note.GetMatte();
        // Every place is read in display units and written back unmoved.
        ASSERT_TRUE(note.SetMatte(m.left, m.top, m.right, m.bottom, false));

        int32_t x = 0, y = 0;
        ASSERT_TRUE(note.GetStoredTagPos(0, x, y));
        EXPECT_EQ(Point(x, y), Point(2989, 1001)) << display;
        ASSERT_TRUE(note.GetStoredCaptionPos(x, y));
        EXPECT_EQ(Point(x, y), Point(1111, 2222)) << display;
        EXPECT_EQ(note.GetStoredMatte(), (RECT{-206, -118, 4046, 2518})) << display;
        // A second note at 1:1 zoom reads the region's stored numbers without scaling.
        CQuillNote stored = NoteWith(note.GetPacketText(), 3640, 2400, 3640, 2400);
        TagInfo unscaled;
        ASSERT_TRUE(stored.GetTag(0, unscaled));
        EXPECT_EQ(unscaled.region, (RegionInfo{1234, 567, 89, 45, RegionKindRect})) << display;

        // moved one display unit to the right
        ++tag.x;
        ASSERT_TRUE(note.UpdateTag(tag, 0));
        ASSERT_TRUE(note.GetStoredTagPos(0, x, y));
        // A moved value is converted anew. At display 1315 the read x 1079 becomes 1080, stored as
        // 1080 × 3640 / 1315 = 2989; the untouched y keeps 1001.
        EXPECT_EQ(x, int64_t(tag.x) * 3640 / display) << display;
        EXPECT_EQ(y, 1001) << display;
    }
}

// After a rescale the packet records the size its places now refer to; boxes inside the picture
// stay inside it although their sizes are not scaled.
TEST(CQuillNoteSizes, RescaledPlacesRecordTheirSize) {
    // The packet records 3840 x 2400. The edge tag at x 3700 with width 132 lies inside that
    // picture.
    const std::string packet = Packet(
        NoteLayer(Label(1, NoteTag("edge", 3700, 100, "<pvx:width>132</pvx:width><pvx:height>20</pvx:height>")) +
              Label(2, NoteTag("mid", 1000, 600))) +
        "<pvx:image_size_x>3840</pvx:image_size_x><pvx:image_size_y>2400</pvx:image_size_y>");
    CQuillNote half = NoteWith(packet, 3840, 2400, 1920, 1200);
    // RebuildPacket(false) rewrites places in display units and records 1920 x 1200 as their size.
    // The edge tag's 3700 halves to 1850, but 1850 + 132 would pass 1920, so it is pulled back to
    // 1920 - 132 = 1788; y 100 halves to 50.
    ASSERT_TRUE(half.RebuildPacket(false));
    EXPECT_NE(half.GetPacketText().find("<pvx:image_size_x>1920</pvx:image_size_x><pvx:image_size_y>1200<"),
              std::string::npos)
        << half.GetPacketText();
    int32_t x = 0, y = 0;
    ASSERT_TRUE(half.GetStoredTagPos(0, x, y));
    EXPECT_EQ(Point(x, y), Point(1920 - 132, 50));
    ASSERT_TRUE(half.GetStoredTagPos(1, x, y));
    // The middle tag simply halves, from 1000,600 to 500,300.
    EXPECT_EQ(Point(x, y), Point(500, 300));

    // places written for a picture of 1920 x 1200 taken to one of 3840 x 2400 shown at 800 x 500
    CQuillNote twice = NoteWith(half.GetPacketText(), 3840, 2400, 800, 500);
    // RescaleFrom takes the size the places were written for: 500 × 3840 / 1920 gives 1000 back.
    // The recorded size becomes the picture's 3840 x 2400, and the display size is left as it was.
    twice.RescaleFrom(1920, 1200);
    ASSERT_TRUE(twice.GetStoredTagPos(1, x, y));
    EXPECT_EQ(Point(x, y), Point(1000, 600));
    int32_t w = 0, h = 0;
    twice.GetStoredImageSize(w, h);
    EXPECT_EQ(Point(w, h), Point(3840, 2400));
    EXPECT_NE(twice.GetPacketText().find("<pvx:image_size_x>3840</pvx:image_size_x>"), std::string::npos);
    twice.GetDisplaySize(w, h);
    EXPECT_EQ(Point(w, h), Point(800, 500));
}

TEST(CQuillNoteRotation, QuarterTurns) {
    const std::string packet =
        Packet(NoteLayer(Label(1, NoteTag("a", 100, 200, "<pvx:width>50</pvx:width>" + Region(10, 20, 300, 400)))) +
               "<pvx:image_size_x>1600</pvx:image_size_x><pvx:image_size_y>1200</pvx:image_size_y>"
               "<pvx:caption_x>30</pvx:caption_x><pvx:caption_y>40</pvx:caption_y>"
               "<pvx:matte pvx:matte_left=\"-10\" pvx:matte_right=\"1610\" pvx:matte_top=\"-5\" "
               "pvx:matte_bottom=\"1205\" /><pvx:version>7</pvx:version>");
    // For the 1600 x 1200 picture, a left turn maps a corner (x, y) to (y, 1600 − x) and a right
    // turn to (1200 − y, x). Regions and the mat are rectangles, so their far side is used. The
    // region 10,20,300,400 turned left gets top 1600 − (10 + 300) = 1290, with width and height
    // swapped; the tag width 50 does not change.
    struct Case {
        bool left;
        int x, y;
        RegionInfo region;
        int cx, cy;
        RECT matte;
    } cases[] = {
        {true, 200, 1500, {20, 1600 - 310, 400, 300, 1}, 40, 1570, {-5, 1600 - 1610, 1205, 1610}},
        {false, 1000, 100, {1200 - 420, 10, 400, 300, 1}, 1160, 30, {1200 - 1205, -10, 1205, 1610}},
    };
    for (const Case& c : cases) {
        CQuillNote note;
        note.SetPacketText(packet);
        note.SetImageSize(1600, 1200);
        ASSERT_TRUE(c.left ? note.RotateLeft() : note.RotateRight());
        int32_t w = 0, h = 0;
        note.GetImageSize(w, h);
        EXPECT_EQ(w, 1200);
        EXPECT_EQ(h, 1600);
        // A display size equal to the turned picture makes GetTag return stored units.
        note.SetDisplaySize(1200, 1600);
        TagInfo tag;
        ASSERT_TRUE(note.GetTag(0, tag));
        EXPECT_EQ(tag.x, c.x);
        EXPECT_EQ(tag.y, c.y);
        EXPECT_EQ(tag.width, 50);
        EXPECT_EQ(tag.region, c.region);
        int32_t cx = 0, cy = 0;
        ASSERT_TRUE(note.GetStoredCaptionPos(cx, cy));
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
        EXPECT_EQ(note.GetMatte(), c.matte);
        // the stored size turns too, so a later rescale from it keeps its axes
        note.GetStoredImageSize(w, h);
        EXPECT_EQ(w, 1200);
        EXPECT_EQ(h, 1600);
        EXPECT_NE(note.GetPacketText().find("<pvx:image_size_x>1200</pvx:image_size_x>"), std::string::npos);

        // and back
        const int expectBack = c.left ? 0 : 1;
        ASSERT_TRUE(expectBack ? note.RotateLeft() : note.RotateRight());
        note.SetDisplaySize(1600, 1200);
        ASSERT_TRUE(note.GetTag(0, tag));
        EXPECT_EQ(tag.x, 100);
        EXPECT_EQ(tag.y, 200);
        EXPECT_EQ(tag.region, (RegionInfo{10, 20, 300, 400, 1}));
        ASSERT_TRUE(note.GetStoredCaptionPos(cx, cy));
        EXPECT_EQ(cx, 30);
        EXPECT_EQ(cy, 40);
        EXPECT_EQ(note.GetMatte(), (RECT{-10, -5, 1610, 1205}));
    }
}

// A turn moves each box's top-left corner; a box that lay inside the picture (else the mat) and now
// reaches past it is moved back in, keeping its size. The mat turns with its margins.
TEST(CQuillNoteRotation, BoxesStayInsideThePicture) {
    const std::string packet =
        Packet(NoteLayer(Label(1, NoteTag("t", 10, 10, "<pvx:width>132</pvx:width><pvx:height>20</pvx:height>")) +
                     Label(2, NoteTag("u", 800, 500, "<pvx:width>100</pvx:width><pvx:height>20</pvx:height>"))) +
               "<pvx:image_size_x>1680</pvx:image_size_x><pvx:image_size_y>1050</pvx:image_size_y>"
               "<pvx:caption_x>100</pvx:caption_x><pvx:caption_y>1060</pvx:caption_y>"
               "<pvx:caption_width>300</pvx:caption_width><pvx:caption_height>22</pvx:caption_height>"
               "<pvx:matte pvx:matte_left=\"-40\" pvx:matte_right=\"1720\" pvx:matte_top=\"-30\" "
               "pvx:matte_bottom=\"1100\" />");
    struct Case {
        bool left;
        Point edgeTag, middleTag, caption;
        RECT mat;
    } cases[] = {
        // (1040, 10) reached past 1050; the caption in the mat's foot stays in the turned mat
        {false, {1050 - 132, 10}, {550, 800}, {-10, 100}, {-50, -40, 1080, 1720}},
        // (10, 1670) reached past 1680; the caption's corner (1060, 1580) is moved into the mat
        {true, {10, 1680 - 20}, {500, 880}, {1100 - 300, 1580}, {-30, -40, 1100, 1720}},
    };
    // A right turn of 1680 x 1050 maps (x, y) to (1050 − y, x), so the middle tag's 800,500
    // becomes 550,800. A left turn maps it to (y, 1680 − x), giving 500,880. The mat keeps its
    // margins: turned right, its left is 1050 − 1100 = −50 and its right is 1050 + 30 = 1080.
    for (const Case& c : cases) {
        // Display equals picture, so stored and display numbers are the same.
        CQuillNote note = NoteWith(packet, 1680, 1050, 1680, 1050);
        ASSERT_TRUE(c.left ? note.RotateLeft() : note.RotateRight());
        int32_t x = 0, y = 0;
        ASSERT_TRUE(note.GetStoredTagPos(0, x, y));
        EXPECT_EQ(Point(x, y), c.edgeTag) << c.left;
        ASSERT_TRUE(note.GetStoredTagPos(1, x, y));
        EXPECT_EQ(Point(x, y), c.middleTag) << c.left;
        ASSERT_TRUE(note.GetStoredCaptionPos(x, y));
        EXPECT_EQ(Point(x, y), c.caption) << c.left;
        EXPECT_EQ(note.GetStoredMatte(), c.mat) << c.left;
    }
}

// Turning back undoes a turn: a box that had to be moved inside comes back to where it was, unless
// it was moved or edited in between, or the note was loaded anew; then it turns from where it stands.
TEST(CQuillNoteRotation, TurningBackGivesTheFirstPlaceBack) {
    // The caption, 50 x 100 at 1600,900, lies inside the 1680 x 1050 picture.
    const std::string packet =
        Packet(NoteLayer(Label(1, NoteTag("t", 10, 10, "<pvx:width>132</pvx:width><pvx:height>20</pvx:height>"))) +
               "<pvx:image_size_x>1680</pvx:image_size_x><pvx:image_size_y>1050</pvx:image_size_y>"
               "<pvx:caption_x>1600</pvx:caption_x><pvx:caption_y>900</pvx:caption_y>"
               "<pvx:caption_width>50</pvx:caption_width><pvx:caption_height>100</pvx:caption_height>");
    // Each case changes the turned note in one way before it is turned back left, and gives where
    // the tag and the caption must end up.
    struct Case {
        const char* between;
        std::function<void(CQuillNote&)> change;
        Point tag, caption;
    } cases[] = {
        // turned right the tag's corner (1040, 10) reached past 1050 and was moved to (918, 10); the
        // caption's (150, 1600) reached past 1680 and was moved to (150, 1580)
        {"nothing", [](CQuillNote&) {}, {10, 10}, {1600, 900}},
        {"a copy", [](CQuillNote& n) { n = CQuillNote(n); }, {10, 10}, {1600, 900}},
        {"tag moved", [](CQuillNote& n) { n.SetStoredTagPos(0, 900, 20); }, {20, 150}, {1600, 900}},
        {"tag retyped", [](CQuillNote& n) { n.SetStoredTagName(0, "v"); }, {10, 132}, {1600, 900}},
        {"caption moved", [](CQuillNote& n) { n.SetStoredCaptionPos(140, 1500); }, {10, 10}, {1500, 910}},
        {"loaded anew",
         [](CQuillNote& n) {
             const std::string text = n.GetPacketText();
             n.SetPacketText(text);
             // After the reload, the image size is set to the turned 1050 x 1680, so the left turn
             // starts from the turned picture.
             n.SetImageSize(1050, 1680);
         },
         {10, 132},
         {1580, 900}},
    };
    // A left turn in the turned 1050 x 1680 picture maps (x, y) to (y, 1050 − x). A tag set to
    // 900,20 ends at 20,150; a renamed tag still at 918,10 ends at 10,132; a caption set to
    // 140,1500 ends at 1500,910. A copy keeps the remembered places; reloading the text does not,
    // so the caption turns from 150,1580 to 1580,900.
    for (const Case& c : cases) {
        CQuillNote note = NoteWith(packet, 1680, 1050, 1680, 1050);
        ASSERT_TRUE(note.RotateRight());
        int32_t x = 0, y = 0;
        ASSERT_TRUE(note.GetStoredTagPos(0, x, y));
        EXPECT_EQ(Point(x, y), Point(1050 - 132, 10)) << c.between;
        ASSERT_TRUE(note.GetStoredCaptionPos(x, y));
        EXPECT_EQ(Point(x, y), Point(150, 1680 - 100)) << c.between;
        c.change(note);
        ASSERT_TRUE(note.RotateLeft());
        ASSERT_TRUE(note.GetStoredTagPos(0, x, y));
        EXPECT_EQ(Point(x, y), c.tag) << c.between;
        ASSERT_TRUE(note.GetStoredCaptionPos(x, y));
        EXPECT_EQ(Point(x, y), c.caption) << c.between;
    }
}

TEST(CQuillNoteSizes, StoredImageSize) {
    CQuillNote fresh;
    fresh.SetImageSize(1600, 1200);
    EXPECT_TRUE(fresh.GetPacketText().empty()); // only the members change
    int32_t w = 0, h = 0;
    fresh.GetStoredImageSize(w, h);
    EXPECT_EQ(w, 1600);

    CQuillNote loaded;
    // A stored width of 0 counts as missing. SetImageSize writes 1600 x 1200 into the packet, and
    // with no display size set, the display size takes the picture size.
    loaded.SetPacketText(Packet(NoteLayer("") + "<pvx:image_size_x>0</pvx:image_size_x>"));
    loaded.SetImageSize(1600, 1200);
    loaded.GetDisplaySize(w, h);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1200);
    const std::string packet = loaded.GetPacketText();
    EXPECT_NE(
        packet.find("<pvx:image_size_x>1600</pvx:image_size_x><pvx:image_size_y>1200</pvx:image_size_y>"),
        std::string::npos)
        << packet;
    EXPECT_EQ(Count(packet, "pvx:image_size_x"), 2u); // start and end tag of one element
}

TEST(CQuillNoteDamaged, ReadersEmptyEditorsRepair) {
    // Empty text, plain text, an unclosed root, thousands of stray '<' and 5000 nested open
    // elements are all read as holding nothing.
    const std::string damaged[] = {
        "", "garbage", "<rdf:RDF", "<a>" + std::string(5000, '<') + "</a>", std::string(3000, '<') + "x", [] {
            std::string deep;
            for (int i = 0; i < 5000; ++i)
                deep += "<d>";
            return deep;
        }()};
    // Every reader falls back to its default: no tags, the default tag colour, and a mat equal to
    // the 100 x 100 picture. The first AddTag replaces the damaged text with a working packet.
    for (const std::string& text : damaged) {
        CQuillNote note;
        note.SetPacketText(text);
        note.SetImageSize(100, 100);
        EXPECT_EQ(note.GetTagCount(), 0);
        TagInfo tag;
        EXPECT_FALSE(note.GetTag(0, tag));
        EXPECT_EQ(note.GetTagColor(), kDefaultTagColor);
        EXPECT_EQ(note.GetMatte(), (RECT{0, 0, 100, 100}));
        ASSERT_TRUE(note.AddTag(MakeTag(1, 2, 3, 4, "ok")));
        EXPECT_EQ(note.GetTagCount(), 1);
        ASSERT_TRUE(note.GetTag(0, tag));
        EXPECT_EQ(tag.text, "ok");
    }
}

TEST(CQuillNoteSizes, TemplateSizeAndRescaleFromStoredSize) {
    // a template's legacy size becomes image and display size
    CQuillNote tmpl;
    // SetPacketText returns true when it finds the legacy size_x and size_y, which set both the
    // image and the display size. A packet without them returns false.
    EXPECT_TRUE(
        tmpl.SetPacketText(Packet(NoteLayer("") + "<pvx:size_x>640</pvx:size_x><pvx:size_y>480</pvx:size_y>")));
    int32_t w = 0, h = 0;
    tmpl.GetImageSize(w, h);
    EXPECT_EQ(w, 640);
    tmpl.GetDisplaySize(w, h);
    EXPECT_EQ(h, 480);
    EXPECT_FALSE(CQuillNote().SetPacketText(Packet(NoteLayer(""))));

    // positions stored for 1600 x 1200 moved onto a picture of 800 x 600
    CQuillNote note;
    note.SetPacketText(
        Packet(NoteLayer(Label(1, NoteTag("a", 400, 300, "<pvx:width>9</pvx:width>" + Region(100, 200, 300, 400)))) +
               "<pvx:caption_x>50</pvx:caption_x><pvx:caption_y>60</pvx:caption_y>"
               "<pvx:matte pvx:matte_left=\"-20\" pvx:matte_right=\"1620\" pvx:matte_top=\"-10\" "
               "pvx:matte_bottom=\"1210\" />"));
    // The stored size 1600 x 1200 differs from the 800 x 600 picture, and RebuildPacket(true)
    // rescales every place to the picture. 400,300 halves to 200,150 and the region
    // 100,200,300,400 to 50,100,150,200, but the box width 9 stays.
    note.SetStoredImageSize(1600, 1200);
    note.SetImageSize(800, 600);
    note.SetDisplaySize(800, 600);
    ASSERT_TRUE(note.RebuildPacket(true));
    TagInfo tag;
    ASSERT_TRUE(note.GetTag(0, tag));
    EXPECT_EQ(tag.x, 200);
    EXPECT_EQ(tag.y, 150);
    EXPECT_EQ(tag.width, 9);
    EXPECT_EQ(tag.region, (RegionInfo{50, 100, 150, 200, 1}));
    int32_t x = 0, y = 0;
    // The caption 50,60 halves to 25,30, and the mat -20,-10,1620,1210 to -10,-5,810,605.
    ASSERT_TRUE(note.GetStoredCaptionPos(x, y));
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(note.GetMatte(), (RECT{-10, -5, 810, 605}));
}

namespace {

// Names a packet on which the fixed sequence of steps is run.
struct KeptParseCase {
    const char* label;
    std::string packet;
};

class CQuillNoteKeptParse : public ::testing::TestWithParam<KeptParseCase> {};

// A save keeps the tree it wrote for the next edit or save; each step must then do what it does on a
// copy of the note, which starts from the packet's text.
TEST_P(CQuillNoteKeptParse, EditsAndSavesAsFromTheText) {
    // The note is loaded once and carries its state through all the steps.
    CQuillNote note = NoteWith(GetParam().packet, 1600, 1200, 800, 600);
    // Saves into the helper's plain JPEG, passing false for the flag that the "save turned,
    // rescaled" step sets to true.
    auto save = [](CQuillNote& n) {
        std::string out;
        EXPECT_TRUE(n.SaveToJpegBytes(notetest::PlainJpeg(), out, false));
    };
    const std::vector<std::pair<const char*, std::function<void(CQuillNote&)>>> steps = {
        {"save", save},
        {"save again", save},
        {"add a tag", [](CQuillNote& n) { EXPECT_TRUE(n.AddTag(MakeTag(30, 40, 50, 20, "Added"))); }},
        {"save after adding", save},
        {"rename the first tag",
         [](CQuillNote& n) { EXPECT_TRUE(n.UpdateTag(0, MakeTag(5, 6, 50, 20, "Renamed \\ <x>"))); }},
        {"save after renaming", save},
        {"set the caption", [](CQuillNote& n) { EXPECT_TRUE(n.SetCaption(CaptionInfo{1, 2, 30, 40, "Cap"})); }},
        {"save after the caption", save},
        {"turn left", [](CQuillNote& n) { EXPECT_TRUE(n.RotateLeft()); }},
        {"save turned, rescaled", [](CQuillNote& n) {
             std::string out;
             EXPECT_TRUE(n.SaveToJpegBytes(notetest::PlainJpeg(), out, true));
         }},
        {"remove every tag",
         [](CQuillNote& n) {
             // Index 0 is removed until no tag remains, because each removal shifts the rest down.
             while (n.GetTagCount() > 0)
                 ASSERT_TRUE(n.RemoveTag(0));
         }},
        {"save without tags", save},
        {"add to the emptied layer", [](CQuillNote& n) { EXPECT_TRUE(n.AddTag(MakeTag(1, 1, 9, 9, "Back"))); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        // The copy is taken before each step, so both start from the same text. The original keeps
        // whatever tree the previous step left, while the copy starts from the text.
        CQuillNote fromText = note; // a copy shares no parse
        step(note);
        step(fromText);
        // Any difference in text, tag count, tag text or display position shows that the kept tree
        // has drifted from the text.
        EXPECT_EQ(note.GetPacketText(), fromText.GetPacketText());
        ASSERT_EQ(note.GetTagCount(), fromText.GetTagCount());
        for (int32_t i = 0; i < note.GetTagCount(); ++i) {
            TagInfo kept, read;
            ASSERT_TRUE(note.GetTag(i, kept));
            ASSERT_TRUE(fromText.GetTag(i, read));
            EXPECT_EQ(kept.text, read.text);
            EXPECT_EQ(Point(kept.x, kept.y), Point(read.x, read.y));
        }
    }
}

// Besides a plain packet, the cases cover a doubled backslash in a name, a self-closing layer with
// no collection type, and an empty text, all of which go through the same edits and saves.
INSTANTIATE_TEST_SUITE_P(
    Packets, CQuillNoteKeptParse,
    ::testing::Values(
        KeptParseCase{"plain", Packet(NoteLayer(Label(1, NoteTag("One", 10, 20)) +
                                                Label(2, NoteTag("Two", 30, 40, Region(1, 2, 3, 4)))) +
                                      "<pvx:image_size_x>1600</pvx:image_size_x><pvx:image_size_y>1200"
                                      "</pvx:image_size_y>")},
        KeptParseCase{"escapedName", Packet(NoteLayer(Label(1, NoteTag("A \\\\ b", 10, 20))))},
        KeptParseCase{"emptyLayerTag", Packet("<pvx:layer/><pvx:caption_x>3</pvx:caption_x>")},
        KeptParseCase{"empty", ""}),
    [](const ::testing::TestParamInfo<KeptParseCase>& info) { return std::string(info.param.label); });

} // namespace
