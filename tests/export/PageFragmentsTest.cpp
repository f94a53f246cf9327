/*
 * Tests the pieces a gallery page is assembled from. PageFragments::Build reads a picture's note
 * (its tags, caption, mat and colours) and turns it into CSS rules, HTML blocks, pointer scripts
 * and a label. GalleryPageWriter lays thumbnails out in index rows and fills the first page, and
 * the resize helpers scale pictures together with their mats and notes. Fixture pictures are
 * written by name into one shared scratch folder, with an optional callback that annotates the
 * note. Build reports a failed read as a test failure and still returns the fragments.
 */
#include "GalleryFixtures.h"

#include "export/GalleryPageWriter.h"
#include "export/GallerySettings.h"
#include "export/PageFragments.h"
#include "export/PictureResize.h"
#include "platform/Image.h"

using namespace gallerytest;

namespace {

std::string Fixture(const std::string& name, int w, int h,
                    const std::function<void(CQuillNote&)>& annotate = {}) {
    // Static, so the folder is made once per process and every test writes into it; a later write
    // under the same name replaces the earlier picture.
    static const std::string dir = pvtest::MakeScratchDir("fragments");
    const std::string path = dir + "/" + name;
    WritePicture(path, w, h, annotate);
    return path;
}

PageFragments Build(const std::string& path, bool exportPage = false, LabelParts label = {}) {
    PageFragments f;
    EXPECT_TRUE(PageFragments::Build(path, exportPage, label, f));
    return f;
}

// Each search resumes one past the previous hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(PageFragments, NoteWithoutTagsHasOnlyTheCaptionPart) {
    const PageFragments f = Build(Fixture("caption.jpg", 80, 60, [](CQuillNote& n) {
        ASSERT_TRUE(n.SetCaption(CaptionInfo{4, 6, 50, 20, "a<b"}));
    }));
    EXPECT_EQ(f.tagRules, "");
    EXPECT_EQ(f.tagBlocks, "");
    EXPECT_EQ(f.pointerScripts, "");
    // plainText blanks the '<' to a space and ends each part with a space.
    EXPECT_EQ(f.plainText, "a b ");
    EXPECT_EQ(f.captionText, "a&#060;b");
    EXPECT_EQ(f.captionBlock, " <div class='pvx_caption' id='pvx_caption'><pre>a&#060;b</pre></div> ");
    EXPECT_EQ(f.captionRule, " #pvx_caption { left: 4px; top: 6px; z-index:1; border:1px solid;} ");
    EXPECT_EQ(f.width, 80);
    EXPECT_EQ(f.height, 60);
    // With no mat the offsets are 0 and the matte is the picture's own size.
    EXPECT_EQ(f.dx, 0);
    EXPECT_EQ(f.dy, 0);
    EXPECT_EQ(f.matteWidth, 80) << "no mat: the picture's size";
    EXPECT_EQ(f.matteHeight, 60);
}

TEST(PageFragments, TagsRegionsAndStyles) {
    const PageFragments f = Build(Fixture("tags.jpg", 200, 100, [](CQuillNote& n) {
        ASSERT_TRUE(n.AddTag(Tag(20, 30, "plain")));
        ASSERT_TRUE(n.AddTag(Tag(40, 10, "x<y", {10, 20, 7, 9, RegionKindRect})));
        // A mat that starts 15 left of and 5 above the picture gives dx 15 and dy 5, and a matte
        // of 200 + 15 = 215 by 100 + 5 = 105.
        ASSERT_TRUE(n.SetMatte(-15, -5, 200, 100, false));
        n.SetTagTransparency(1);
        n.SetTagTextColor(0x0000FF);
        n.SetCaptionColor(0x00FF00);
        n.SetCaptionTextColor(0xFF0000);
        n.SetCalloutColor(0x123456);
    }));
    EXPECT_EQ(f.dx, 15);
    EXPECT_EQ(f.dy, 5);
    EXPECT_EQ(f.matteWidth, 215);
    EXPECT_EQ(f.matteHeight, 105);
    // Tag places move by the mat: 20 + 15 = 35 and 30 + 5 = 35; 40 + 15 = 55 and 10 + 5 = 15.
    EXPECT_EQ(f.tagRules, "#pvx_0 { left: 35px; top: 35px; z-index:1; border:1px solid;} "
                          "#pvx_1 { left: 55px; top: 15px; z-index:1; border:1px solid;} ");
    EXPECT_EQ(f.tagBlocks, "<div class='pvx_tag' id='pvx_0'><pre>plain</pre></div> "
                           "<div class='pvx_tag' id='pvx_1'><pre>x&#060;y</pre></div> ");
    EXPECT_EQ(f.plainText, "plain x y ");
    // A transparency of 1 leaves the background empty. Colours are written with their low byte
    // first, so 0x0000FF comes out as #ff0000 and 0x123456 as #563412.
    EXPECT_EQ(f.tagColorStyle, "background-color:; color:#ff0000;");
    EXPECT_EQ(f.captionColorStyle, "background-color:#00ff00; color:#0000ff;") << "not set: opaque";
    EXPECT_EQ(Count(f.pointerScripts, "<div nowrap id="), 1u) << "only the tag with a region";
    // Region 10 + 7 / 2 = 13 across, 20 + 9 / 2 = 24 down, moved by the mat.
    EXPECT_NE(f.pointerScripts.find("line.setAttribute('x2', '28'); line.setAttribute('y2', '29')"),
              std::string::npos);
    // The tag's top of 15 against the centre's 29 gives 29 + 5 = 34.
    EXPECT_NE(f.pointerScripts.find("svg.setAttribute('height', '34')"), std::string::npos)
        << "the larger of tag and centre, + 5";
    EXPECT_NE(f.pointerScripts.find("width:215px; height:105px;\">"), std::string::npos);
    EXPECT_NE(f.pointerScripts.find("line.setAttribute('stroke', '#563412')"), std::string::npos);
    // The line runs from the tag's shifted place at 55,15 to the shifted region centre at 28,29.
    EXPECT_NE(f.pointerScripts.find("<v:line from=\"55,15\" to=\"28,29\""), std::string::npos);
    EXPECT_EQ(f.captionRule, " #pvx_caption { display:none;} ") << "a note without caption text hides it";

    // Rewrites tags.jpg with no note and builds it as the single export page, which yields no
    // pointer scripts.
    const PageFragments single = Build(Fixture("tags.jpg", 200, 100), true);
    EXPECT_EQ(single.pointerScripts, "");
}

TEST(PageFragments, PointerScriptOpeningDiffersOnTheSinglePage) {
    // The first argument becomes the "2_c" container id, and 10 and 20 become the div's width and
    // height; on the single page the style lacks the final ';'.
    const std::string page = PointerScript(2, 10, 20, 1, 2, 3, 4, 0xff, false);
    const std::string single = PointerScript(2, 10, 20, 1, 2, 3, 4, 0xff, true);
    EXPECT_EQ(
        page.rfind("<div nowrap id=\"2_c\" style=\"left: 0px; top: 0px; width:10px; height:20px;\"> <script>",
                   0),
        0u);
    EXPECT_EQ(
        single.rfind(
            "<div nowrap id=\"2_c\" style=\"left: 0px; top: 0px; width:10px; height:20px\"> <script>", 0),
        0u);
    EXPECT_NE(page.find("document.getElementById(\"2_c\").appendChild(svg); }else{"), std::string::npos);
    // 17 is the length of "} </script></div>".
    EXPECT_EQ(page.substr(page.size() - 17), "} </script></div>");
}

TEST(PageFragments, EmptyCaptionIsHiddenAndLabelsFollowTheSettings) {
    const std::string empty = Fixture("empty-caption.jpg", 40, 30, [](CQuillNote& n) {
        ASSERT_TRUE(n.SetCaption(CaptionInfo{1, 1, 10, 10, ""}));
    });
    // In these calls the first flag brings in the caption, the second the file date and the third
    // the file name.
    const PageFragments f = Build(empty, false, {true, false, true});
    EXPECT_EQ(f.captionRule, " #pvx_caption { display:none;} ");
    EXPECT_EQ(f.captionBlock, "");
    EXPECT_EQ(f.label, "empty-caption.jpg") << "no caption part for an empty caption";

    const std::string quoted = Fixture("it's.jpg", 40, 30, [](CQuillNote& n) {
        ASSERT_TRUE(n.SetCaption(CaptionInfo{1, 1, 10, 10, "say \"hi\"\r\nnow"}));
    });
    // Quotes become backquotes in the caption and in the file name, the caption's CRLF becomes
    // <br/>, and the parts are joined by <br>.
    EXPECT_EQ(Build(quoted, false, {true, false, true}).label, "say `hi`<br/>now<br>it`s.jpg");
    const std::string date = Build(quoted, false, {false, true, false}).label;
    EXPECT_EQ(date, FileDateText(quoted) + "<br>");
    // The 14 characters are the date text plus the 4 of "<br>".
    EXPECT_EQ(date.size(), 14u);
    EXPECT_EQ(FileDateText("/no/such/file"), "");

    CQuillNote note;
    EXPECT_EQ(LabelText(empty, nullptr, {true, false, false}, true), "")
        << "no note: the caller adds the <br>";
    ASSERT_TRUE(note.LoadFromFile(empty, false));
    // Once a note is loaded, the empty caption still yields the separator on its own.
    EXPECT_EQ(LabelText(empty, &note, {true, false, false}, true), "<br>");
}

TEST(PageFragments, UnreadablePictureGivesNoFragments) {
    const std::string dir = pvtest::MakeScratchDir("bad");
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "/x.jpg", "not a jpeg"));
    PageFragments f;
    // Content that is not a JPEG and a missing file both make Build return false.
    EXPECT_FALSE(PageFragments::Build(dir + "/x.jpg", false, {}, f));
    EXPECT_FALSE(PageFragments::Build(dir + "/missing.jpg", false, {}, f));
}

TEST(GalleryPageWriter, IndexRowsAndPageArguments) {
    GallerySettings settings;
    GalleryTemplates templates;
    GalleryTemplates::Page page;
    TemplateProblem problem;
    std::string path;
    ASSERT_TRUE(templates.Load(page, problem, path));
    const std::string picture = Fixture("p.jpg", 40, 30);
    std::vector<IndexCell> cells;
    for (int i = 0; i < 5; ++i)
        cells.push_back({"p" + std::to_string(i) + ".html", "images/p_t.jpg", picture});
    struct Case {
        int columns;
        std::size_t cells;
        std::size_t rows;
    };
    // Rows are the cells divided by the columns, rounded up: 5 cells in 2 columns make 3 rows, 4
    // in 4 make 1, no cells make no rows, and 3 in 1 make 3.
    for (const Case& c : {Case{2, 5, 3}, Case{4, 4, 1}, Case{4, 0, 0}, Case{1, 3, 3}}) {
        settings.Columns = c.columns;
        const std::string rows = GalleryPageWriter(settings, templates)
                                     .IndexRows({cells.begin(), cells.begin() + static_cast<long>(c.cells)});
        EXPECT_EQ(Count(rows, "<tr>"), c.rows) << c.columns << " " << c.cells;
        EXPECT_EQ(Count(rows, "<TD>"), c.cells);
    }
    settings.Columns = 2;
    EXPECT_EQ(
        GalleryPageWriter(settings, templates).IndexRows({cells.begin(), cells.begin() + 3}).substr(0, 4 + 9),
        "<tr><TD><A HR");
    EXPECT_NE(GalleryPageWriter(settings, templates).IndexRows(cells).rfind("<tr><TD><A HREF=\"p4.html\">"),
              std::string::npos)
        << "the last row holds the one cell left";

    settings.UseCaptionForThumbnail = true;
    // The fixture has no caption, so with captions as thumbnail text the link holds only the <br>.
    EXPECT_NE(GalleryPageWriter(settings, templates).IndexRows({cells[0]}).find("p0.html\"><br></A>"),
              std::string::npos);

    settings.Delay = 3;
    const std::string first =
        GalleryPageWriter(settings, templates).WriteFirstPage({picture, "images/p.jpg"}, "n x.html");
    // A delay of 3 seconds becomes 3000 ms in the page script, and the space in the next page's
    // name is written as %20.
    EXPECT_NE(first.find("var pvxDelay = 3000;"), std::string::npos);
    EXPECT_NE(first.find("var pvxNext = 'n%20x.html';"), std::string::npos);
    // A picture that cannot be read yields an empty first page.
    EXPECT_EQ(GalleryPageWriter(settings, templates).WriteFirstPage({picture + ".gone", "x.jpg"}, "n.html"),
              "");
}

TEST(PictureResize, SizesAndMatte) {
    struct Case {
        int w, h, size, newW, newH;
    };
    // The longer side is set to the size and the other is scaled to match: 640x480 to 800 gives
    // 800x600, and a square of 500 grows to 800x800. The 4000x1 case keeps a height of 1. The last
    // case passes through 1e9 * 10000, which is far beyond the int range.
    for (const Case& c :
         {Case{640, 480, 800, 800, 600}, Case{480, 640, 800, 600, 800}, Case{500, 500, 800, 800, 800},
          Case{4000, 1, 100, 100, 1}, Case{2000000000, 1000000000, 10000, 10000, 5000}}) {
        int w = 0, h = 0;
        ResizedSize(c.w, c.h, c.size, w, h);
        EXPECT_EQ(w, c.newW);
        EXPECT_EQ(h, c.newH);
    }

    const std::string path =
        Fixture("matte.jpg", 1000, 800, [](CQuillNote& n) { ASSERT_TRUE(n.AddTag(Tag(950, 780, "far"))); });
    // A tag at 950,780 on a 1000x800 picture grows the mat to 1050 by 830 from the top-left
    // corner.
    ASSERT_TRUE(AutoResizeMatteInFile(path));
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(path, true));
    note.SetDisplaySize(1000, 800);
    const RECT m = note.GetMatte();
    EXPECT_EQ(m.left, 0);
    EXPECT_EQ(m.top, 0);
    EXPECT_EQ(m.right, 1050);
    EXPECT_EQ(m.bottom, 830);
}

TEST(PictureResize, CopyCarriesTheRescaledNote) {
    const std::string source = Fixture("big.jpg", 400, 200, [](CQuillNote& n) {
        // a box small enough to stay where its place scales to on the quarter-size copy
        TagInfo mid = Tag(200, 100, "mid", {100, 50, 40, 20, RegionKindRect});
        mid.width = 20;
        mid.height = 10;
        ASSERT_TRUE(n.AddTag(mid));
    });
    const std::string target = source + ".small.jpg";
    // A 400x200 picture fitted into 100x80 keeps its aspect at 100x50, a quarter scale. The tag at
    // 200,100 moves to 50,25, and the region's left of 100 and width of 40 become 25 and 10.
    ASSERT_TRUE(ResizePicture(source, target, 100, 80, true));
    QSize size;
    ASSERT_TRUE(platform::Image::ReadJpegSize(gallerytest::ReadFile(target), size));
    EXPECT_EQ(size, QSize(100, 50));
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(target, true));
    note.SetDisplaySize(100, 50);
    TagInfo tag;
    ASSERT_TRUE(note.GetTag(0, tag));
    EXPECT_EQ(tag.x, 50);
    EXPECT_EQ(tag.y, 25);
    EXPECT_EQ(tag.region.left, 25);
    EXPECT_EQ(tag.region.width, 10);

    EXPECT_TRUE(ResizeRegionPicture(source, target, 32, false));
    CQuillNote none;
    // Unlike ResizePicture with its last flag true, the region thumbnail is written without a
    // note.
    EXPECT_FALSE(none.LoadFromFile(target, true)) << "a thumbnail carries no note";
    EXPECT_FALSE(ResizePicture(source + ".missing", target, 32, 80, false));
}

} // namespace
