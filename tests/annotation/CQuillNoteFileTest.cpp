/*
 * Tests how CQuillNote reads and writes its annotation packet inside a JPEG's APP9 segments, using
 * pictures built byte by byte from the fixtures. Small builders assemble packets from layer, label
 * and tag pieces. Each test loads from bytes or a scratch file, edits the note, saves, and then
 * checks the saved bytes segment by segment and by loading them again. Round-trip cases check that
 * each value survives and that a second cycle changes nothing. Legacy cases feed old packet forms
 * and check how they read and what a save writes. The rest check which bytes a save keeps, that
 * foreign APP9 data is left alone, and the packet size limit.
 */
#include "JpegFixtures.h"
#include "NoteTestJpeg.h"

#include "annotation/AnnotationPacket.h"
#include "annotation/CQuillNote.h"
#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace notetest;

namespace {

// The packet binds pvx to a namespace other than the program's own; the namespaces case shows that
// this URI is kept on save, not checked. rdfAttrs goes inside the root start tag, so it must begin
// with a blank.
std::string FilePacket(const std::string& body, const std::string& rdfAttrs = {}) {
    return "<rdf:RDF xmlns:pvx=\"urn:other\"" + rdfAttrs + "><rdf:Description>" + body +
           "</rdf:Description></rdf:RDF>";
}

std::string FileLabel(const std::string& attrs, const std::string& inner) {
    return "<pvx:label " + attrs + ">" + inner + "</pvx:label>";
}

// A label's inner elements: the name, the place as pos_x and pos_y, then any extra elements as raw
// markup.
std::string Tag(const std::string& name, int x, int y, const std::string& extra = "") {
    return "<pvx:name>" + name + "</pvx:name><pvx:pos_x>" + std::to_string(x) + "</pvx:pos_x><pvx:pos_y>" +
           std::to_string(y) + "</pvx:pos_y>" + extra;
}

std::string Layer(const std::string& labels) {
    return "<pvx:layer>" + labels + "</pvx:layer>";
}

// Writes the bytes to a scratch file and returns its path; a failed write fails the calling test,
// but the path is still returned.
std::string WriteJpeg(const std::string& bytes, const std::string& name = "p.jpg") {
    const std::string path = pvtest::MakeScratchDir() + "/" + name;
    EXPECT_TRUE(platform::WriteFileAtomically(path, bytes));
    return path;
}

std::string ReadBack(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
    return bytes;
}

// A 120 by 30 tag at x, y; the default region is the empty RegionInfo, which the regions case
// reads back as no region.
TagInfo MakeFileTag(int x, int y, const std::string& text, RegionInfo region = {}) {
    TagInfo t;
    t.x = x;
    t.y = y;
    t.width = 120;
    t.height = 30;
    t.text = text;
    t.region = region;
    return t;
}

// Saves the note into a picture on disk and loads it into a second note of the same sizes.
CQuillNote SaveAndLoad(CQuillNote& note) {
    // The same path is both target and source: SaveToFile's first argument is the file written and
    // the second the picture read, as SourceAndTargetDiffer shows.
    const std::string path = WriteJpeg(RichJpeg().Whole());
    NoteStatus status = NoteStatus::Failed;
    // status starts as Failed, so the check below passes only if the save sets it to Ok.
    EXPECT_TRUE(note.SaveToFile(path, path, false, &status));
    EXPECT_EQ(status, NoteStatus::Ok);
    CQuillNote back;
    EXPECT_TRUE(back.LoadFromFile(path, true));
    // Copies the first note's image and display sizes, so the second note reads places in the
    // units they were written in.
    int32_t w = 0, h = 0;
    note.GetImageSize(w, h);
    back.SetImageSize(w, h);
    note.GetDisplaySize(w, h);
    back.SetDisplaySize(w, h);
    return back;
}

} // namespace

TEST(CQuillNoteFile, LoadWithoutPacket) {
    const std::string path = WriteJpeg(RichJpeg().Whole());
    CQuillNote note;
    // With the packet required, a picture that has none fails to load. Without that requirement it
    // loads with the default packet below: version 7, an empty layer, an image size of 0 by 0 and
    // the caption at 10, 10.
    EXPECT_FALSE(note.LoadFromFile(path, true));
    ASSERT_TRUE(note.LoadFromFile(path, false));
    EXPECT_FALSE(note.HasCaption());
    EXPECT_EQ(
        note.GetPacketText(),
        "<rdf:RDF xmlns:pvx=\"" + std::string(kPvxNamespaceUri) +
            "\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" ><rdf:Description rdf:about=\"" +
            kPvxNamespaceUri +
            "\" ><pvx:layer rdf:parseType=\"Collection\" /><pvx:image_size_x>0</pvx:image_size_x>"
            "<pvx:image_size_y>0</pvx:image_size_y><pvx:caption_x>10</pvx:caption_x>"
            "<pvx:caption_y>10</pvx:caption_y><pvx:version>7</pvx:version></rdf:Description></rdf:RDF>");

    // Loading still fails for a missing file, for bytes that are not a JPEG, and for a JPEG that
    // ends before its scan data.
    EXPECT_FALSE(note.LoadFromFile(path + ".missing", false));
    EXPECT_FALSE(note.LoadFromFile(WriteJpeg("GIF89a not a jpeg"), false));
    EXPECT_FALSE(note.LoadFromBytes(RichJpeg().head, false)); // ends before the scan
}

// edit runs on a freshly loaded note, and check runs on the note read back after one save and
// load.
struct RoundTripCase {
    const char* what;
    std::function<void(CQuillNote&)> edit;
    std::function<void(CQuillNote&)> check;
};

class CQuillNoteRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Each case starts from the rich JPEG with an image of 1600 by 1200 shown at 800 by 600, so tag
// places are in display units.
TEST_P(CQuillNoteRoundTrip, SaveThenLoad) {
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromBytes(RichJpeg().Whole(), false));
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(800, 600);
    GetParam().edit(note);
    CQuillNote back = SaveAndLoad(note);
    GetParam().check(back);
    // a second cycle changes nothing more
    const std::string once = back.GetPacketText();
    CQuillNote again = SaveAndLoad(back);
    EXPECT_EQ(again.GetPacketText(), once);
}

// Puts the same text into one tag at 100, 50 and into the caption, so one case checks both
// encodings.
void TextCase(CQuillNote& note, const std::string& text) {
    ASSERT_TRUE(note.AddTag(MakeFileTag(100, 50, text)));
    ASSERT_TRUE(note.SetCaption(CaptionInfo{20, 30, 300, 40, text}));
}

// The tag's and the caption's texts are checked separately because they can differ: double and
// single quotes in a tag come back as backticks, while the caption keeps them.
void CheckText(CQuillNote& note, const std::string& tagText, const std::string& captionText) {
    TagInfo tag;
    ASSERT_TRUE(note.GetTag(0, tag));
    EXPECT_EQ(tag.text, tagText);
    EXPECT_EQ(tag.x, 100);
    EXPECT_EQ(tag.y, 50);
    CaptionInfo caption;
    ASSERT_TRUE(note.GetCaption(caption));
    EXPECT_EQ(caption.text, captionText);
    // The caption's place and size must also come back unchanged: 20, 30, 300 by 40.
    EXPECT_EQ(caption, (CaptionInfo{20, 30, 300, 40, captionText}));
}

// Builds a case from a name, the text written and the tag text expected back; the caption is
// always expected to return the text written.
#define TEXT_CASE(name, text, tagText)                                                                       \
    RoundTripCase {                                                                                          \
        name, [](CQuillNote& n) { TextCase(n, text); }, [](CQuillNote& n) { CheckText(n, tagText, text); }   \
    }

// The last argument makes each case's name its test name. The crlf, backslash, amp_lt_gt and utf8
// cases expect both texts back byte for byte, even text that already looks like references, such
// as "&amp;" and "&#092;".
INSTANTIATE_TEST_SUITE_P(
    Cases, CQuillNoteRoundTrip,
    testing::Values(TEXT_CASE("quotes", "She said \"hi\" it's", "She said `hi` it`s"),
                    TEXT_CASE("crlf", "one\r\ntwo\r\n\r\nthree", "one\r\ntwo\r\n\r\nthree"),
                    TEXT_CASE("backslash", "C:\\dir\\\\file \\", "C:\\dir\\\\file \\"),
                    TEXT_CASE("amp_lt_gt", "a & b < c > d &amp; &#092;", "a & b < c > d &amp; &#092;"),
                    TEXT_CASE("utf8", "Grüße — 写真 🙂", "Grüße — 写真 🙂"),
                    RoundTripCase{"colours",
                                  [](CQuillNote& n) {
                                      ASSERT_TRUE(n.AddTag(MakeFileTag(0, 0, "t")));
                                      n.SetTagColor(0x0000FF);
                                      n.SetTagTextColor(0x123456);
                                      n.SetCaptionColor(0xFEDCBA);
                                      n.SetCaptionTextColor(0x010203);
                                      n.SetCalloutColor(0x00FF00);
                                      n.SetMatteColor(0);
                                      n.SetTagTransparency(1);
                                      n.SetCaptionTransparency(0);
                                      n.SetShowRegions(1);
                                  },
                                  [](CQuillNote& n) {
                                      // One missing counter is shared by all six colour reads and
                                      // must still be 0 after them, the black mat colour 0
                                      // included.
                                      int32_t missing = 0;
                                      EXPECT_EQ(n.GetTagColor(&missing), 0x0000FFu);
                                      EXPECT_EQ(n.GetTagTextColor(&missing), 0x123456u);
                                      EXPECT_EQ(n.GetCaptionColor(&missing), 0xFEDCBAu);
                                      EXPECT_EQ(n.GetCaptionTextColor(&missing), 0x010203u);
                                      EXPECT_EQ(n.GetCalloutColor(&missing), 0x00FF00u);
                                      EXPECT_EQ(n.GetMatteColor(&missing), 0u);
                                      EXPECT_EQ(missing, 0);
                                      EXPECT_EQ(n.GetTagTransparency(), 1);
                                      EXPECT_EQ(n.GetCaptionTransparency(), 0);
                                      EXPECT_TRUE(n.GetShowRegions());
                                  }},
                    RoundTripCase{"fonts",
                                  [](CQuillNote& n) {
                                      ASSERT_TRUE(n.AddTag(MakeFileTag(0, 0, "t")));
                                      LOGFONT f;
                                      f.lfHeight = -16;
                                      f.lfWeight = 400;
                                      // Height, charset and pitch-and-family are checked after the
                                      // round trip; the weight set here is not.
                                      f.lfCharSet = 204;
                                      f.lfPitchAndFamily = 0x22;
                                      // 15 two-byte letters and the first byte of a sixteenth: cut on the
                                      // boundary
                                      std::string face;
                                      for (int i = 0; i < 16; ++i)
                                          face += "Ш";
                                      std::memcpy(f.lfFaceName, face.data(), 31);
                                      ASSERT_TRUE(n.SetTagFont(f));
                                      // Quotes and backslashes in the caption's face name are
                                      // dropped on save, which leaves two blanks where the
                                      // backslash stood.
                                      std::strcpy(f.lfFaceName, "Say \"Hi\" \\ Sans");
                                      f.lfUnderline = 1;
                                      ASSERT_TRUE(n.SetCaptionFont(f));
                                  },
                                  [](CQuillNote& n) {
                                      LOGFONT f;
                                      ASSERT_TRUE(n.GetTagFont(f));
                                      EXPECT_EQ(f.lfHeight, -16);
                                      EXPECT_EQ(f.lfCharSet, 204);
                                      EXPECT_EQ(f.lfPitchAndFamily, 0x22);
                                      std::string face;
                                      for (int i = 0; i < 15; ++i)
                                          face += "Ш";
                                      // Only the 15 whole letters, 30 bytes, come back; the lone
                                      // first byte of the sixteenth is dropped.
                                      EXPECT_EQ(std::string(f.lfFaceName), face);
                                      ASSERT_TRUE(n.GetCaptionFont(f));
                                      EXPECT_EQ(std::string(f.lfFaceName), "Say Hi  Sans");
                                      EXPECT_EQ(f.lfUnderline, 1);
                                  }},
                    RoundTripCase{"mat",
                                  [](CQuillNote& n) {
                                      ASSERT_TRUE(n.AddTag(MakeFileTag(0, 0, "t")));
                                      // A mat may reach past the display on every side; its
                                      // negative left and top come back as set.
                                      ASSERT_TRUE(n.SetMatte(-20, -10, 820, 610, false));
                                  },
                                  [](CQuillNote& n) {
                                      EXPECT_EQ(n.GetMatte(), (RECT{-20, -10, 820, 610}));
                                  }},
                    RoundTripCase{
                        "regions",
                        [](CQuillNote& n) {
                            // Tag a has a small region, b has none, and c has a region covering
                            // the whole 800 by 600 display.
                            ASSERT_TRUE(n.AddTag(MakeFileTag(10, 20, "a", {5, 6, 70, 80, RegionKindRect})));
                            ASSERT_TRUE(n.AddTag(MakeFileTag(30, 40, "b")));
                            ASSERT_TRUE(n.AddTag(MakeFileTag(50, 60, "c", {0, 0, 800, 600, RegionKindRect})));
                        },
                        [](CQuillNote& n) {
                            ASSERT_EQ(n.GetTagCount(), 3);
                            TagInfo t;
                            ASSERT_TRUE(n.GetTag(0, t));
                            // RegionKindRect reads back as kind 1, with the other four fields
                            // unchanged.
                            EXPECT_EQ(t.region, (RegionInfo{5, 6, 70, 80, 1}));
                            ASSERT_TRUE(n.GetTag(1, t));
                            EXPECT_EQ(t.region, RegionInfo{});
                            ASSERT_TRUE(n.GetTag(2, t));
                            EXPECT_EQ(t.x, 50);
                            EXPECT_EQ(t.region, (RegionInfo{0, 0, 800, 600, 1}));
                        }}),
    [](const auto& info) { return std::string(info.param.what); });

// packet is stored as an APP9 segment of the rich JPEG and loaded with the packet required; check
// sets sizes itself wherever it reads places.
struct LegacyCase {
    const char* what;
    std::string packet;
    std::function<void(CQuillNote&)> check;
};

class CQuillNoteLegacy : public testing::TestWithParam<LegacyCase> {};

TEST_P(CQuillNoteLegacy, Loads) {
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromBytes(RichJpeg().Whole(App9(GetParam().packet)), true));
    GetParam().check(note);
}

namespace {

// Saves into the rich JPEG's bytes and returns the APP9 body after checking that it equals the
// note's own packet text.
std::string SavedPacket(CQuillNote& note) {
    std::string out, body;
    EXPECT_TRUE(note.SaveToJpegBytes(RichJpeg().Whole(), out, false));
    EXPECT_TRUE(FindApp9(out, body));
    EXPECT_EQ(body, note.GetPacketText());
    return body;
}

bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, CQuillNoteLegacy,
    testing::Values(
        LegacyCase{"version4_view_units",
                   FilePacket(Layer(FileLabel("", Tag("a", 200, 100)) +
                                FileLabel("", Tag("b", 200, 100, "<pvx:width>10</pvx:width>"))) +
                          "<pvx:size_x>800</pvx:size_x><pvx:size_y>600</pvx:size_y><pvx:version>4</pvx:version>"),
                   [](CQuillNote& n) {
                       // The packet stores places for an 800 by 600 view, and the note shows them
                       // at 400 by 300, so tag a at 200, 100 reads as 100, 50, half its stored
                       // values; tag b, which also has a width element, reads as 50, 25 instead.
                       n.SetImageSize(1600, 1200);
                       n.SetDisplaySize(400, 300);
                       TagInfo t;
                       ASSERT_TRUE(n.GetTag(0, t));
                       EXPECT_EQ(t.x, 100);
                       EXPECT_EQ(t.y, 50);
                       ASSERT_TRUE(n.GetTag(1, t));
                       EXPECT_EQ(t.x, 50);
                       EXPECT_EQ(t.y, 25);
                       // a legacy view size without a mat gets one covering it
                       EXPECT_TRUE(Has(n.GetPacketText(), "<pvx:matte pvx:matte_left=\"0\" pvx:matte_right=\"800\" "
                                                          "pvx:matte_top=\"0\" pvx:matte_bottom=\"600\" />"));
                       // A save drops the old view-size elements and raises the version to 7.
                       const std::string saved = SavedPacket(n);
                       EXPECT_FALSE(Has(saved, "pvx:size_x"));
                       EXPECT_TRUE(Has(saved, "<pvx:version>7</pvx:version>"));
                   }},
        LegacyCase{"version3_last_size_without_display",
                   FilePacket(Layer(FileLabel("", Tag("a", 200, 100,
                                              "<pvx:region pvx:region_type=\"rect\"><pvx:region_left>80"
                                              "</pvx:region_left><pvx:region_width>40</pvx:region_width>"
                                              "</pvx:region>"))) +
                          "<pvx:size_x>800</pvx:size_x><pvx:size_y>600</pvx:size_y><pvx:last_size_x>400"
                          "</pvx:last_size_x><pvx:last_size_y>300</pvx:last_size_y><pvx:version>3</pvx:version>"),
                   [](CQuillNote& n) {
                       // With a display of 0 by 0, the result matches the 400 by 300 last size:
                       // the tag at 200, 100 of the 800 by 600 size reads as 100, 50, and the
                       // region's left of 80 and width of 40 halve to 40 and 20, giving a rect of
                       // kind 1.
                       n.SetImageSize(1600, 1200);
                       n.SetDisplaySize(0, 0);
                       TagInfo t;
                       ASSERT_TRUE(n.GetTag(0, t));
                       EXPECT_EQ(t.x, 100);
                       EXPECT_EQ(t.y, 50);
                       EXPECT_EQ(t.region, (RegionInfo{40, 0, 20, 0, 1}));
                   }},
        LegacyCase{"version1_code_page",
                   FilePacket(Layer(FileLabel("", Tag("caf\xE9", 1, 2))) + "<pvx:cap_text>na\xEFve</pvx:cap_text>"),
                   [](CQuillNote& n) {
                       TagInfo t;
                       ASSERT_TRUE(n.GetTag(0, t));
                       // A packet with no version holds code-page text: the tag's name reads as
                       // the UTF-8 the test expects, while GetCapText still gives the raw bytes
                       // until a save writes the caption converted.
                       EXPECT_EQ(t.text, "café");
                       EXPECT_EQ(n.GetCapText(), "na\xEFve"); // the packet's own text changes on save
                       EXPECT_TRUE(n.HasCaption());
                       EXPECT_TRUE(Has(SavedPacket(n), "<pvx:cap_text>naïve</pvx:cap_text>"));
                   }},
        LegacyCase{"version2_not_converted",
                   FilePacket(Layer(FileLabel("", Tag("café", 1, 2))) +
                          "<pvx:version>2</pvx:version><pvx:style pvx:color=\"#0000ff\" />"),
                   [](CQuillNote& n) {
                       TagInfo t;
                       ASSERT_TRUE(n.GetTag(0, t));
                       // At version 2 the text is taken as it is, without code-page conversion.
                       EXPECT_EQ(t.text, "café");
                       EXPECT_EQ(n.GetTagColor(), 0x0000FFu); // Windows order before version 3
                   }},
        LegacyCase{"old_caption_element",
                   FilePacket(Layer("") +
                          "<pvx:caption><pvx:pos_x>5</pvx:pos_x><pvx:pos_y>6</pvx:pos_y></pvx:caption>"
                          "<pvx:cap_text>hello</pvx:cap_text>"),
                   [](CQuillNote& n) {
                       // An old caption element with pos_x and pos_y counts as an annotation; a
                       // save rewrites it as caption_x and caption_y and keeps the caption text.
                       EXPECT_TRUE(n.HasAnnotation());
                       const std::string saved = SavedPacket(n);
                       EXPECT_FALSE(Has(saved, "<pvx:caption>"));
                       EXPECT_TRUE(Has(saved, "<pvx:caption_x>5</pvx:caption_x><pvx:caption_y>6</pvx:caption_y>"));
                       EXPECT_TRUE(Has(saved, "<pvx:cap_text>hello</pvx:cap_text>"));
                   }},
        LegacyCase{"namespaces",
                   FilePacket(Layer("") + "<pvx:version>5</pvx:version>",
                          " xmlns:xsi=\"x\" xsi:schemaLocation=\"y\""),
                   [](CQuillNote& n) {
                       // A save drops the xsi declaration and its attribute, adds the rdf
                       // namespace declaration, and replaces version 5 with version 7.
                       const std::string saved = SavedPacket(n);
                       EXPECT_FALSE(Has(saved, "xsi:"));
                       EXPECT_TRUE(Has(saved, "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\""));
                       EXPECT_TRUE(Has(saved, "xmlns:pvx=\"urn:other\"")); // never checked, kept
                       EXPECT_TRUE(Has(saved, "<pvx:version>7</pvx:version>"));
                       EXPECT_FALSE(Has(saved, "<pvx:version>5"));
                   }},
        LegacyCase{"uids",
                   FilePacket(Layer(FileLabel("pvx:UID=\"4\"", Tag("a", 1, 1)) + FileLabel("UID=\"9\"", Tag("b", 1, 1)) +
                                FileLabel("pvx:UID=\"2\" UID=\"7\"", Tag("c", 1, 1)))),
                   [](CQuillNote& n) {
                       // Labels are renumbered 1, 2, 3 in layer order under pvx:UID; a bare UID
                       // attribute is dropped, and a label carrying both gets only its new number.
                       const std::string saved = SavedPacket(n);
                       EXPECT_TRUE(Has(saved, "<pvx:layer rdf:parseType=\"Collection\" ><pvx:label pvx:UID=\"1\" >"));
                       EXPECT_TRUE(Has(saved, "<pvx:label pvx:UID=\"2\" ><pvx:name>b"));
                       EXPECT_TRUE(Has(saved, "<pvx:label pvx:UID=\"3\" ><pvx:name>c"));
                       EXPECT_FALSE(Has(saved, " UID="));
                   }},
        LegacyCase{"mat_moved_to_origin",
                   FilePacket(Layer("") + "<pvx:matte pvx:matte_left=\"10\" pvx:matte_top=\"20\" pvx:matte_right=\"500\" "
                                      "pvx:matte_bottom=\"400\" />"),
                   [](CQuillNote& n) { EXPECT_EQ(n.GetMatte(), (RECT{0, 0, 490, 380})); }},
        LegacyCase{"gd_creator_caption",
                   FilePacket(Layer("") + "<pvx:cap_text>x CREATOR: gd-jpeg v1.0 (using IJG JPEG v62), default "
                                      "quality y</pvx:cap_text>"),
                   [](CQuillNote& n) {
                       // A caption holding that encoder's creator string is replaced on save by
                       // the program's own caption text.
                       EXPECT_TRUE(Has(SavedPacket(n),
                                       "<pvx:cap_text>Created with Plumavista online editor</pvx:cap_text>"));
                   }},
        LegacyCase{"damaged",
                   "<rdf:RDF xmlns:pvx=\"urn:pvx\"><rdf:Description><pvx:layer><pvx:label>" +
                       std::string(4000, '<'),
                   [](CQuillNote& n) { EXPECT_EQ(n.GetTagCount(), 0); }},
        LegacyCase{"not_xml", "<rdf:RDF xmlns:pvx=\"urn:pvx\" \x01\x02 garbage \xFF",
                   [](CQuillNote& n) {
                       // Bytes that are not XML load with the default packet, and the note stays
                       // editable.
                       EXPECT_TRUE(Has(n.GetPacketText(), "<pvx:version>7</pvx:version>"));
                       EXPECT_TRUE(n.AddTag(MakeFileTag(1, 1, "ok")));
                   }},
        LegacyCase{"no_description", "<rdf:RDF xmlns:pvx=\"urn:x\"><pvx:layer/></rdf:RDF>",
                   [](CQuillNote& n) {
                       // A packet without an rdf:Description gets one, and tags can then be added.
                       EXPECT_TRUE(Has(n.GetPacketText(), "<rdf:Description"));
                       EXPECT_TRUE(n.AddTag(MakeFileTag(1, 1, "ok")));
                   }},
        LegacyCase{"trailing_zero", FilePacket(Layer(FileLabel("", Tag("z", 1, 1)))) + std::string(1, '\0') + "junk",
                   [](CQuillNote& n) { EXPECT_EQ(n.GetTagCount(), 1); }}),
    [](const auto& info) { return std::string(info.param.what); });

// Two starting points: a picture with no packet, where the save adds one, and one whose empty
// packet the save replaces; in both, every other byte stays the same, and the file still ends with
// the same tail, scan and trailer.
TEST(CQuillNoteFile, KeepsEverySegmentAndTheImageData) {
    const JpegParts parts = RichJpeg();
    const struct {
        const char* what;
        std::string original;
    } cases[] = {{"no packet yet", parts.Whole()},
                 {"packet replaced in place",
                  parts.head + App9(FilePacket(Layer(""))) + parts.tail + parts.scan + parts.trailer}};
    for (const auto& c : cases) {
        const std::string path = WriteJpeg(c.original);
        CQuillNote note;
        ASSERT_TRUE(note.LoadFromFile(path, false)) << c.what;
        note.SetImageSize(16, 16);
        ASSERT_TRUE(note.AddTag(MakeFileTag(1, 2, "kept?")));
        ASSERT_TRUE(note.SaveToFile(path, path, false)) << c.what;
        const std::string saved = ReadBack(path);
        // With the APP9 segment removed from both files, what remains is identical, so the save
        // changed nothing else.
        EXPECT_EQ(WithoutApp9(saved), WithoutApp9(c.original)) << c.what;
        EXPECT_TRUE(saved.ends_with(parts.tail + parts.scan + parts.trailer)) << c.what;
        std::string body;
        ASSERT_TRUE(FindApp9(saved, body));
        EXPECT_EQ(body, note.GetPacketText());

        // the same bytes come out of the in-memory form
        std::string inMemory;
        // Loading the same bytes into a second note and saving to memory must give exactly what
        // the file save wrote.
        CQuillNote again;
        ASSERT_TRUE(again.LoadFromBytes(c.original, false));
        again.SetImageSize(16, 16);
        ASSERT_TRUE(again.AddTag(MakeFileTag(1, 2, "kept?")));
        ASSERT_TRUE(again.SaveToJpegBytes(c.original, inMemory, false));
        EXPECT_EQ(inMemory, saved) << c.what;
    }
}

TEST(CQuillNoteFile, SourceAndTargetDiffer) {
    const std::string source = WriteJpeg(RichJpeg().Whole(), "src.jpg");
    const std::string target = pvtest::MakeScratchDir() + "/out.jpg";
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(source, false));
    ASSERT_TRUE(note.AddTag(MakeFileTag(1, 2, "t")));
    ASSERT_TRUE(note.SaveToFile(target, source, false));
    // The source stays byte for byte as written, while the target gets the new packet with its one
    // tag.
    EXPECT_EQ(ReadBack(source), RichJpeg().Whole());
    CQuillNote back;
    ASSERT_TRUE(back.LoadFromFile(target, true));
    EXPECT_EQ(back.GetTagCount(), 1);

    NoteStatus status = NoteStatus::Ok;
    // A missing source gives ReadFailed and a target in a missing directory gives WriteFailed;
    // both saves return false.
    EXPECT_FALSE(note.SaveToFile(target, source + ".gone", false, &status));
    EXPECT_EQ(status, NoteStatus::ReadFailed);
    EXPECT_FALSE(note.SaveToFile(pvtest::MakeScratchDir() + "/no/such/dir/x.jpg", source, false, &status));
    EXPECT_EQ(status, NoteStatus::WriteFailed);
}

// With the rescale flag set, the saved packet records the 800 by 600 display size as the image
// size, and the tag at 100, 50, its region, the caption's x of 60 and the mat all read back
// unchanged in those units.
TEST(CQuillNoteFile, RescaleToDisplayOnSave) {
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromBytes(RichJpeg().Whole(), false));
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(800, 600);
    ASSERT_TRUE(note.AddTag(MakeFileTag(100, 50, "t", {10, 20, 30, 40, 1})));
    ASSERT_TRUE(note.SetCaption(CaptionInfo{60, 70, 5, 5, "c"}));
    ASSERT_TRUE(note.SetMatte(-10, -10, 810, 610, false));
    // the picture was re-encoded at the display size
    std::string out;
    ASSERT_TRUE(note.SaveToJpegBytes(RichJpeg().Whole(), out, true));
    CQuillNote back;
    ASSERT_TRUE(back.LoadFromBytes(out, true));
    // the packet records the size its places refer to now
    int32_t x = 0, y = 0;
    back.GetStoredImageSize(x, y);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 600);
    back.SetImageSize(800, 600);
    ASSERT_TRUE(back.GetStoredTagPos(0, x, y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    TagInfo tag;
    ASSERT_TRUE(back.GetTag(0, tag));
    EXPECT_EQ(tag.region, (RegionInfo{10, 20, 30, 40, 1}));
    ASSERT_TRUE(back.GetStoredCaptionPos(x, y));
    EXPECT_EQ(x, 60);
    EXPECT_EQ(back.GetMatte(), (RECT{-10, -10, 810, 610}));
}

// A note whose normalised packet is exactly `size` bytes (the filler tag's text sets the length).
CQuillNote NoteOfPacketSize(size_t size) {
    // A probe with a 60000-byte filler measures the packet size base for that note; the real
    // note's filler of 60000 + size - base bytes is meant to give exactly size, which
    // PacketSizeLimitOnSave checks. For size 65533 the filler is 125533 - base bytes.
    CQuillNote probe;
    probe.SetImageSize(100, 100);
    EXPECT_TRUE(probe.AddTag(MakeFileTag(0, 0, std::string(60000, 'x'))));
    EXPECT_TRUE(probe.RebuildPacket(false));
    const size_t base = probe.GetPacketText().size();
    CQuillNote note;
    note.SetImageSize(100, 100);
    EXPECT_TRUE(note.AddTag(MakeFileTag(0, 0, std::string(60000 + size - base, 'x'))));
    return note;
}

TEST(CQuillNoteFile, PacketSizeLimitOnSave) {
    const struct {
        size_t size;
        bool written;
    } cases[] = {{65533, true}, {65534, false}, {65535, false}};
    for (const auto& c : cases) {
        const std::string original = RichJpeg().Whole(App9(FilePacket(Layer(""))));
        const std::string path = WriteJpeg(original);
        CQuillNote note = NoteOfPacketSize(c.size);
        // status starts as Ok, so the rejected cases pass only if the save itself sets
        // PacketTooLarge.
        NoteStatus status = NoteStatus::Ok;
        EXPECT_EQ(note.SaveToFile(path, path, false, &status), c.written) << c.size;
        // The packet text has the requested size whether or not the save writes it.
        EXPECT_EQ(note.GetPacketText().size(), c.size);
        const std::string saved = ReadBack(path);
        if (c.written) {
            EXPECT_EQ(status, NoteStatus::Ok);
            std::string body;
            ASSERT_TRUE(FindApp9(saved, body));
            EXPECT_EQ(body.size(), 65533u);
            // The new segment starts right after the head, with the APP9 marker and a length of
            // 0xFFFF, the 65535 above.
            EXPECT_EQ(saved.find("\xFF\xE9\xFF\xFF"), RichJpeg().head.size());
        } else {
            // A packet that is too large fails the save and leaves the file exactly as it was.
            EXPECT_EQ(status, NoteStatus::PacketTooLarge);
            EXPECT_EQ(saved, original) << c.size;
        }
    }
}
namespace {

// Bodies of every APP9 segment before the scan, in file order.
std::vector<std::string> App9Bodies(const std::string& jpeg) {
    std::vector<std::string> bodies;
    // Starts after the two SOI bytes and walks from segment to segment by the big-endian lengths,
    // which count the two length bytes but not the marker; it stops at the SOS marker 0xDA, so the
    // scan data is never walked.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos + 1]) != 0xDA) {
        const size_t len = (static_cast<uint8_t>(jpeg[pos + 2]) << 8) | static_cast<uint8_t>(jpeg[pos + 3]);
        if (static_cast<uint8_t>(jpeg[pos + 1]) == 0xE9)
            bodies.push_back(jpeg.substr(pos + 4, len - 2));
        pos += 2 + len;
    }
    return bodies;
}

} // namespace

// Only an APP9 segment holding this system's packet is the packet; other programs' APP9 data is
// never read as one, never replaced, and a save next to it adds a packet of its own.
TEST(CQuillNoteFile, ForeignApp9IsNeverThePacket) {
    const JpegParts parts = RichJpeg();
    // The s suffix keeps the NUL and the bytes after it inside the string.
    const std::string binary = "OTHER\0\x01\x02\xFF"s;
    const std::string otherXml = "<?xml version=\"1.0\"?><x:meta xmlns:x=\"urn:x\"/>";
    const std::string otherRdf = "<rdf:RDF xmlns:rdf=\"urn:rdf\"><rdf:Description/></rdf:RDF>";
    const std::string ours = FilePacket(Layer(FileLabel("", Tag("mine", 1, 1))));
    const struct {
        const char* what;
        std::vector<std::string> app9; // in file order
        int oursAt;                    // index of our packet in app9, -1 when none
    } cases[] = {
        {"binary data alone", {binary}, -1},
        {"other XML alone", {otherXml}, -1},
        {"other RDF alone", {otherRdf}, -1},
        {"foreign before ours", {binary, ours}, 1},
        {"ours before foreign", {ours, otherRdf}, 0},
        {"declaration before ours", {otherXml, "\xEF\xBB\xBF <?xml version=\"1.0\"?>\n" + ours}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string segments;
        for (const std::string& body : c.app9)
            segments += App9(body);
        const std::string original = parts.head + segments + parts.tail + parts.scan + parts.trailer;
        // A foreign segment gives no tag; our packet gives its one tag, mine.
        const int tagsBefore = c.oursAt >= 0 ? 1 : 0;

        CQuillNote required;
        // Loading with the packet required succeeds only when one of the segments is ours.
        EXPECT_EQ(required.LoadFromBytes(original, true), c.oursAt >= 0);
        const std::string path = WriteJpeg(original);
        CQuillNote note;
        ASSERT_TRUE(note.LoadFromFile(path, false));
        // Foreign APP9 data never marks the packet as unreadable.
        EXPECT_FALSE(note.PacketUnreadable());
        EXPECT_EQ(note.GetTagCount(), tagsBefore);
        note.SetImageSize(16, 16);
        ASSERT_TRUE(note.AddTag(MakeFileTag(1, 2, "new")));
        ASSERT_TRUE(note.SaveToFile(path, path, false));

        const std::string saved = ReadBack(path);
        std::vector<std::string> expected = c.app9;
        // Our packet's body is replaced in its own slot; with none, the new packet becomes the
        // first APP9 body.
        if (c.oursAt >= 0)
            expected[size_t(c.oursAt)] = note.GetPacketText();
        else
            expected.insert(expected.begin(), note.GetPacketText()); // after the first two segments
        EXPECT_EQ(App9Bodies(saved), expected);
        EXPECT_TRUE(saved.ends_with(parts.tail + parts.scan + parts.trailer));
        CQuillNote back;
        ASSERT_TRUE(back.LoadFromFile(path, true));
        EXPECT_EQ(back.GetTagCount(), tagsBefore + 1);
    }
}

// A packet of this system that cannot be read leaves the picture openable with the default packet;
// saves keep the unreadable segment byte for byte until the annotation is edited.
TEST(CQuillNoteFile, UnreadablePacketIsKeptUntilEdited) {
    const JpegParts parts = RichJpeg();
    // The markup is broken before the embedded NUL, which the s suffix keeps.
    const std::string broken = "<rdf:RDF xmlns:pvx=\"urn:pvx\"><pvx:label x=\"1\" <<< &&&\0tail"s;
    const std::string original = parts.Whole(App9(broken));
    const struct {
        const char* what;
        std::function<void(CQuillNote&)> edit;
        bool kept;
    } cases[] = {
        {"no edit", [](CQuillNote&) {}, true},
        {"only the picture size changed", [](CQuillNote& n) { n.SetImageSize(20, 10); }, true},
        {"tag added", [](CQuillNote& n) { EXPECT_TRUE(n.AddTag(MakeFileTag(1, 2, "t"))); }, false},
        {"caption set",
         [](CQuillNote& n) {
             EXPECT_TRUE(n.SetCaption(CaptionInfo{1, 2, 30, 10, "c"}));
         },
         false},
        {"colour set", [](CQuillNote& n) { EXPECT_TRUE(n.SetTagColor(0x0000FF)); }, false},
        {"mat set", [](CQuillNote& n) { EXPECT_TRUE(n.SetMatte(-5, -5, 30, 30, true)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteJpeg(original);
        CQuillNote note;
        ASSERT_TRUE(note.LoadFromFile(path, false));
        // The note loads with no tags and reports the packet as unreadable.
        EXPECT_TRUE(note.PacketUnreadable());
        EXPECT_EQ(note.GetTagCount(), 0);
        note.SetImageSize(16, 16);
        c.edit(note);
        // The save goes through a copy, so whatever the note tracks about the unreadable packet
        // and the edits must carry over to a copy.
        CQuillNote copy(note);
        ASSERT_TRUE(copy.SaveToFile(path, path, false));
        const std::string saved = ReadBack(path);
        // A change to the picture size alone leaves the file byte-identical; any annotation edit
        // replaces the broken body with the new packet and leaves all other segments as they were.
        if (c.kept) {
            EXPECT_EQ(saved, original);
        } else {
            EXPECT_EQ(App9Bodies(saved), std::vector<std::string>{copy.GetPacketText()});
            EXPECT_EQ(WithoutApp9(saved), WithoutApp9(original));
        }
    }
}

namespace {

// The file without any of its APP9 segments.
std::string WithoutAnyApp9(std::string jpeg) {
    // Applies WithoutApp9 until a pass changes nothing, so files with several APP9 segments
    // compare on their other bytes alone.
    for (std::string shorter = WithoutApp9(jpeg); shorter != jpeg; shorter = WithoutApp9(jpeg))
        jpeg = shorter;
    return jpeg;
}

// A picture libjpeg decodes: SOI, the segments, the encoder's tables, beforeScan, the scan.
std::string DecodablePicture(const std::string& segments, const std::string& beforeScan = {}) {
    // The encoded picture is split once and reused by every call.
    static const jpegfix::Picture pic = jpegfix::SplitPicture(jpegfix::EncodeJpeg());
    // The scan comes last, after any beforeScan bytes, so stray bytes can sit just before SOS.
    return "\xFF\xD8"s + segments + pic.tables + beforeScan + pic.scan;
}

} // namespace

// Bytes between segments that belong to none (libjpeg skips them with a warning): the note loads,
// and a save leaves them out, keeps every other segment byte for byte and the picture decodable.
TEST(CQuillNoteFile, StrayBytesBetweenSegments) {
    // APP0 from the encoded picture, an EXIF APP1, a foreign APP9, our packet and a comment
    // segment, in this order.
    const std::vector<std::string> segments = {
        jpegfix::SplitPicture(jpegfix::EncodeJpeg()).app0,
        Segment(0xE1, "Exif\0\0MM\0\x2A\0\0\0\x08\0\0"s),
        App9("OTHER\0\x01\x02"s),
        App9(FilePacket(Layer(FileLabel("", Tag("mine", 1, 1))))),
        Segment(0xFE, "a comment"),
    };
    const std::string zeros(2, '\0');
    const struct {
        const char* what;
        int after; // index of the segment the bytes follow: -1 after SOI, 5 just before SOS
        std::string bytes;
    } cases[] = {
        {"letter after SOI", -1, "x"},
        {"zeros after APP0", 0, zeros},
        {"zeros after EXIF, as a camera wrote them", 1, zeros},
        {"other bytes after the packet", 3, "\x01stray\x7F\x80\xFE"},
        {"FF 00 before the tables", 4, "\xFF\x00"s},
        {"zeros before SOS", 5, zeros},
        {"fill bytes before the tables", 4, std::string(5, '\xFF')},
    };
    // Slot 3 always holds the given packet body; stray bytes go after SOI for -1, after segment
    // strayAfter otherwise, and into beforeScan, just before the scan, for 5.
    auto build = [&](int strayAfter, const std::string& stray, const std::string& packet) {
        std::string head = strayAfter == -1 ? stray : "";
        for (int i = 0; i < int(segments.size()); ++i) {
            head += i == 3 ? App9(packet) : segments[size_t(i)];
            if (i == strayAfter)
                head += stray;
        }
        return DecodablePicture(head, strayAfter == 5 ? stray : "");
    };
    // substr(4) drops the marker and length bytes, leaving the packet body.
    const std::string oursBefore = segments[3].substr(4);
    // build with strayAfter 0 and no stray bytes is the clean picture; its pixels are the
    // reference that every form with stray bytes must decode to.
    const std::vector<unsigned char> pixels = jpegfix::DecodedPixels(build(0, "", oursBefore));
    ASSERT_FALSE(pixels.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = build(c.after, c.bytes, oursBefore);
        // libjpeg must decode each form with stray bytes to the same pixels before the note
        // touches it.
        ASSERT_EQ(jpegfix::DecodedPixels(original), pixels);
        const std::string path = WriteJpeg(original);
        CQuillNote note;
        ASSERT_TRUE(note.LoadFromFile(path, true));
        EXPECT_FALSE(note.PacketUnreadable());
        EXPECT_EQ(note.GetTagCount(), 1);
        note.SetImageSize(16, 8);
        ASSERT_TRUE(note.AddTag(MakeFileTag(1, 2, "new")));
        NoteStatus status = NoteStatus::Failed;
        ASSERT_TRUE(note.SaveToFile(path, path, false, &status));
        EXPECT_EQ(status, NoteStatus::Ok);

        const std::string saved = ReadBack(path);
        // The save gives exactly the clean picture with the new packet in slot 3: the stray bytes
        // are dropped and nothing else moves.
        EXPECT_EQ(saved, build(0, "", note.GetPacketText()));
        EXPECT_TRUE(jpegfix::Decodes(saved));
        EXPECT_EQ(jpegfix::DecodedPixels(saved), pixels);
        CQuillNote back;
        ASSERT_TRUE(back.LoadFromFile(path, true));
        EXPECT_EQ(back.GetTagCount(), 2);
    }
}

// Only the first packet of this system is read; a save leaves exactly one, in the first one's
// place, and other programs' APP9 segments where they were.
TEST(CQuillNoteFile, ASaveLeavesOnePacket) {
    const JpegParts parts = RichJpeg();
    const std::string foreign = "OTHER\0\x01\x02"s;
    const std::string first = FilePacket(Layer(FileLabel("", Tag("first", 1, 1))));
    const std::string second = FilePacket(Layer(FileLabel("", Tag("second", 2, 2)) + FileLabel("", Tag("x", 3, 3))));
    // The first 4 + 65 bytes of the tail, its quantisation-table segment: the marker and length,
    // then one 65-byte table.
    const std::string dqt = parts.tail.substr(0, 4 + 65);
    const struct {
        const char* what;
        std::vector<std::string> beforeTables; // APP9 bodies after the head's segments
        std::vector<std::string> afterDqt;     // APP9 bodies after the quantisation table
        int tagsBefore;
        bool newFirst; // the saved packet comes before the foreign one
    } cases[] = {
        {"foreign only", {foreign}, {}, 0, true},
        {"one packet", {first, foreign}, {}, 1, true},
        {"a second packet after DQT", {first, foreign}, {second}, 1, true},
        {"a second packet after the foreign one", {first, foreign, second}, {}, 1, true},
        {"foreign first, then two packets", {foreign, first}, {second}, 1, false},
        {"two packets side by side", {first, second, foreign}, {}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before, after;
        for (const std::string& body : c.beforeTables)
            before += App9(body);
        for (const std::string& body : c.afterDqt)
            after += App9(body);
        // The file is laid out as head, the APP9 segments before the table, the table segment, the
        // APP9 segments after it, the rest of the tail, the scan and the trailer.
        const std::string original = parts.head + before + dqt + after + parts.tail.substr(dqt.size()) +
                                     parts.scan + parts.trailer;
        const std::string path = WriteJpeg(original);
        CQuillNote note;
        ASSERT_TRUE(note.LoadFromFile(path, false));
        // Only the first packet is read, so a second packet's tags never appear.
        EXPECT_EQ(note.GetTagCount(), c.tagsBefore);
        note.SetImageSize(16, 16);
        ASSERT_TRUE(note.AddTag(MakeFileTag(1, 2, "new")));
        ASSERT_TRUE(note.SaveToFile(path, path, false));

        const std::string saved = ReadBack(path);
        // After a save exactly one packet is left, in the first packet's place, next to the
        // foreign segment; when the file had no packet, the new one goes ahead of the foreign
        // segment.
        const std::vector<std::string> expected = c.newFirst
                                                      ? std::vector<std::string>{note.GetPacketText(), foreign}
                                                      : std::vector<std::string>{foreign, note.GetPacketText()};
        EXPECT_EQ(App9Bodies(saved), expected);
        // Removing every APP9 segment from both files leaves identical bytes, so only APP9
        // segments changed.
        EXPECT_EQ(WithoutAnyApp9(saved), WithoutAnyApp9(original));
        CQuillNote back;
        ASSERT_TRUE(back.LoadFromFile(path, true));
        // The reloaded file has the first packet's tag plus the new one.
        EXPECT_EQ(back.GetTagCount(), c.tagsBefore + 1);
    }
}

// A save that keeps an unreadable packet as it was still leaves it the only one.
TEST(CQuillNoteFile, UnreadablePacketKeptAloneOnSave) {
    const JpegParts parts = RichJpeg();
    const std::string broken = "<rdf:RDF xmlns:pvx=\"urn:pvx\"><pvx:label x=\"1\" <<<"s;
    const std::string later = FilePacket(Layer(FileLabel("", Tag("later", 1, 1))));
    const std::string foreign = "OTHER\0\x01\x02"s;
    const std::string original = parts.head + App9(broken) + App9(foreign) + App9(later) + parts.tail +
                                 parts.scan + parts.trailer;
    const std::string path = WriteJpeg(original);
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(path, false));
    EXPECT_TRUE(note.PacketUnreadable());
    ASSERT_TRUE(note.SaveToFile(path, path, false));
    const std::string saved = ReadBack(path);
    // Nothing was edited, so the broken packet stays byte for byte and the foreign segment stays,
    // while the later readable packet is removed.
    EXPECT_EQ(App9Bodies(saved), (std::vector<std::string>{broken, foreign}));
    EXPECT_EQ(WithoutAnyApp9(saved), WithoutAnyApp9(original));
}
