/*
 * Tests the text builders of the information pane and its luminance histogram. A hand-built EXIF
 * segment is spliced into a small JPEG and checked field by field in the EXIF text. Pictures
 * annotated and added to the index, or left out of it, drive the tags text. History rows added to
 * the index drive the properties text and its source link. Small pictures with known pixels check
 * the histogram's bin counts and the bar rectangles it lays out for a given area.
 */
#include "OrganizerTestFiles.h"

#include "organizer/InfoPaneTexts.h"
#include "organizer/LuminanceHistogram.h"

#include <gtest/gtest.h>

namespace {

// Little-endian, as the "II" byte order of the TIFF header below requires.
std::string Le16(unsigned v) {
    return {char(v & 0xFF), char(v >> 8)};
}
std::string Le32(std::uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// An APP1 "Exif" segment with Make, Model, Orientation and the original date in one directory.
std::string ExifSegment(const std::string& make, const std::string& model) {
    struct Entry {
        unsigned tag, type;
        std::string value;
    };
    // Types follow TIFF: 2 is ASCII, counted in bytes with the closing NUL, and 3 is SHORT, here
    // one value of 6 padded to four bytes.
    const std::vector<Entry> entries = {{0x010F, 2, make + '\0'},
                                        {0x0110, 2, model + '\0'},
                                        {0x0112, 3, Le16(6) + Le16(0)},
                                        {0x9003, 2, std::string("2024:01:02 03:04:05") + '\0'}};
    const std::uint32_t dirAt = 8;
    // 8 + 2 + 12 × 4 + 4 = 62, the first byte after the directory where out-of-line values start.
    std::uint32_t dataAt = dirAt + 2 + 12 * std::uint32_t(entries.size()) + 4;
    std::string dir = Le16(unsigned(entries.size()));
    std::string data;
    for (const Entry& e : entries) {
        // A SHORT counts values, not bytes, so the orientation has count 1.
        const std::uint32_t count = e.type == 3 ? 1 : std::uint32_t(e.value.size());
        dir += Le16(e.tag) + Le16(e.type) + Le32(count);
        // Values of up to four bytes sit in the entry itself, padded with zeros; longer ones are
        // appended to data and the entry holds their offset. With "Canon", the make's six bytes
        // land at 62 and the model follows at 68.
        if (e.value.size() <= 4) {
            dir += e.value + std::string(4 - e.value.size(), '\0');
        } else {
            dir += Le32(dataAt + std::uint32_t(data.size()));
            data += e.value;
        }
    }
    dir += Le32(0);
    const std::string tiff = std::string("II") + Le16(42) + Le32(dirAt) + dir + data;
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const size_t n = body.size() + 2;
    // The segment length counts its own two bytes, as in any JPEG marker segment.
    return std::string{'\xFF', '\xE1', char(n >> 8), char(n & 0xFF)} + body;
}

std::string ExifJpeg(const std::string& make, const std::string& model) {
    // The 16×8 picture's own start marker is dropped by substr(2), so the EXIF segment follows the
    // new one; the test expects Width 16 and Height 8 from it.
    return std::string("\xFF\xD8", 2) + ExifSegment(make, model) + orgtest::JpegBytes(16, 8).substr(2);
}

// Returns an empty string when the part is found, so a failing EXPECT_EQ prints the part that is
// missing.
std::string Contained(const std::string& text, const std::string& part) {
    return text.find(part) == std::string::npos ? "missing: " + part : "";
}

} // namespace

TEST(InfoPaneTexts, Exif) {
    // The control byte in the model shows as the UTF-8 replacement character, while "<b>" comes
    // out unchanged.
    const std::string text = ExifTextFromJpeg(ExifJpeg("Canon", "EOS\x01<b>"));
    // rfind at position 0 only matches at the start, so this checks the prefix.
    EXPECT_EQ(text.rfind("\t\tExif data:\r\n\r\n\tVersion: \t\t\t", 0), 0u);
    for (const std::string part : {"\tCameraMake: \t\tCanon\r\n", "\tCameraModel: \t\tEOS\xEF\xBF\xBD<b>\r\n",
                                   "\tDateTime: \t\t2024:01:02 03:04:05\r\n", "\tHeight: \t\t\t8\r\n",
                                   "\tWidth: \t\t\t16\r\n", "\tOrientation: \t\t6\r\n", "\tFocalLength: \t\t0.00\r\n",
                                   "\tExposureTime: \t\t0.0000\r\n", "\tComments:\r\n \t\t\r\n"})
        EXPECT_EQ(Contained(text, part), "");
    // a file the reader refuses has no EXIF text
    EXPECT_EQ(ExifTextFromJpeg("not a picture"), "");
}

TEST(InfoPaneTexts, Tags) {
    orgtest::OpenIndex();
    const std::string folder = pvtest::MakeScratchDir("tags") + "/";
    const std::string withCaption = orgtest::WriteJpeg(folder + "caption.jpg");
    // The tag with a line break shows as "two lines", while the tags-only picture gets a default
    // caption line.
    ASSERT_TRUE(orgtest::Annotate(withCaption, {"one", "two\r\nlines"}, "Cap"));
    const std::string tagsOnly = orgtest::WriteJpeg(folder + "tags.jpg");
    ASSERT_TRUE(orgtest::Annotate(tagsOnly, {"<i>one</i>"}));
    const std::string plain = orgtest::WriteJpeg(folder + "plain.jpg");
    // Annotated but never added to the index: it reads as having no tags, like the plain picture.
    const std::string unindexed = orgtest::WriteJpeg(folder + "unindexed.jpg");
    ASSERT_TRUE(orgtest::Annotate(unindexed, {"one"}));
    for (const std::string& path : {withCaption, tagsOnly, plain})
        ASSERT_GT(GetFilesDB().AddImage(path), 0);
    struct Case {
        std::string path;
        const char* expected;
    } const cases[] = {
        {withCaption, "\r\n Caption:\r\n Cap\r\n\r\n Plumavista tags:\r\n\r\n one\r\n\r\n two lines\r\n\r\n "},
        {tagsOnly, "\r\n Caption:\r\n No Caption\r\n\r\n Plumavista tags:\r\n\r\n<i>one</i>\r\n\r\n "},
        {plain, "\r\n No Plumavista tags"},
        {unindexed, "\r\n No Plumavista tags"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TagsTextForFile(c.path).toStdString(), c.expected) << c.path;
}

TEST(InfoPaneTexts, PropertiesAndTheSourceLink) {
    orgtest::OpenIndex();
    struct Row {
        const char* url;
        const char* extra;
        int flags;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* sourceText;
        const char* sourceUrl;
    };
    // With both rows, the page in the extra column is the source, not the image's own address; a
    // script address is shown as text but gets no URL.
    const Case cases[] = {
        {"no history", {}, "", ""},
        {"a shared picture has no source", {{"http://blog.example/post", "", 1}}, "", ""},
        {"a grabbed picture links its page",
         {{"http://img.example/p.jpg", "", 1}, {"http://img.example/p.jpg", "https://page.example/a", 8}},
         "https://page.example/a", "https://page.example/a"},
        {"without a page the picture's address", {{"ftp://img.example/p.jpg", "", 8}}, "ftp://img.example/p.jpg",
         "ftp://img.example/p.jpg"},
        {"a script address is shown without a link", {{"javascript:alert(1)", "", 8}}, "javascript:alert(1)", ""},
    };
    const std::string folder = pvtest::MakeScratchDir("props") + "/";
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = orgtest::WriteJpeg(folder + "p" + std::to_string(n++) + ".jpg");
        ASSERT_GT(GetFilesDB().AddImage(path), 0);
        for (const Row& row : c.rows)
            ASSERT_TRUE(GetFilesDB().AddHistory(path, "Grabbed <b>", "Web", row.url, row.extra, "", 5, row.flags, 0, 0));
        const PropertiesTab tab = PropertiesTextForFile(path);
        const std::string text = tab.text.toStdString();
        const std::string name = path.substr(folder.size());
        // Starts with the file name and the picture's size, 40*30 for what WriteJpeg writes here.
        EXPECT_EQ(text.rfind(" Info: " + name + "     40*30 pixels      Size: ", 0), 0u) << c.name;
        EXPECT_EQ(tab.sourceText.toStdString(), c.sourceText) << c.name;
        EXPECT_EQ(tab.sourceUrl.toStdString(), c.sourceUrl) << c.name;
        if (c.rows.empty()) {
            EXPECT_EQ(text.find("History"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_NE(text.find("\r\n\r\n History:\r\n Grabbed <b>:  "), std::string::npos) << c.name;
        // The URL line shows the last row's address.
        EXPECT_NE(text.find(std::string(" URL: ") + c.rows.back().url + "\r\n\r\n"), std::string::npos) << c.name;
    }
    // a picture the index does not know shows its name only
    const std::string unknown = orgtest::WriteJpeg(folder + "unknown.jpg");
    // Without an index row there is no size line and no history, only the name.
    EXPECT_EQ(PropertiesTextForFile(unknown).text.toStdString(), " Info: unknown.jpg\r\n");
}

TEST(LuminanceHistogram, CountsAndBars) {
    QImage halves(4, 2, QImage::Format_RGB32);
    halves.fill(Qt::black);
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            halves.setPixel(x, y, qRgb(255, 255, 255));
    // Four black and four white pixels, so bins 0 and 255 each count 4.
    const LuminanceHistogram h = LuminanceHistogram::Count(halves);
    ASSERT_TRUE(h.counted);
    EXPECT_EQ(h.bins[0], 4u);
    EXPECT_EQ(h.bins[255], 4u);
    // two equal bars at the ends of a 256-pixel area, from 5 above the bottom up to 25 below the top
    const std::vector<QRect> bars = h.Bars(QRect(100, 20, 256, 180), 200);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], QRect(100, 25, 1, 170));
    EXPECT_EQ(bars[1], QRect(355, 25, 1, 170));
    // wider areas give wider bars, centred; narrower than 256 nothing
    const std::vector<QRect> wide = h.Bars(QRect(0, 20, 515, 180), 200);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], QRect(1, 25, 2, 170));
    // At 255 wide a bin gets 0 pixels, so no bars are laid out.
    EXPECT_TRUE(h.Bars(QRect(0, 20, 255, 180), 200).empty());

    // the luminance of a colour, rounded; grey pictures count their values
    QImage colour(1, 1, QImage::Format_RGB32);
    colour.setPixel(0, 0, qRgb(10, 20, 30));
    // Bin 18, not 20 (the plain mean of 10, 20 and 30), so the channels are weighted.
    EXPECT_EQ(LuminanceHistogram::Count(colour).bins[18], 1u);
    QImage grey(3, 1, QImage::Format_Grayscale8);
    grey.fill(7);
    // Grey values go straight to their bin: three pixels of 7 give bins[7] = 3.
    EXPECT_EQ(LuminanceHistogram::Count(grey).bins[7], 3u);
    // other depths are not counted and draw nothing
    const LuminanceHistogram mono = LuminanceHistogram::Count(QImage(8, 8, QImage::Format_Mono));
    // A one-bit picture is left uncounted, and then Bars returns nothing, even for a wide area.
    EXPECT_FALSE(mono.counted);
    EXPECT_TRUE(mono.Bars(QRect(0, 0, 512, 100), 100).empty());
}
