/*
 * Builds the sample gallery afresh in a scratch folder before each test, then checks its HTML
 * pages three ways: byte for byte against stored golden files, for the hostile caption and tag
 * appearing only in escaped form, and for every link and picture reference resolving to a file
 * inside the gallery.
 */
#include "GalleryFixtures.h"

#include "export/core/TextConversions.h"

#include <cstdlib>
#include <regex>

using namespace gallerytest;

namespace {

const std::string kGoldenDir = std::string(PV_TEST_DATA_DIR) + "/gallery/";

class GalleryGoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = pvtest::MakeScratchDir("golden");
        dest = root + "/out/";
        rows = BuildSampleGallery(root + "/src/", dest, settings);
    }

    std::string dest;
    GallerySettings settings;
    std::vector<GalleryRow> rows;
};

TEST_F(GalleryGoldenTest, PagesMatchTheGoldenFilesByteForByte) {
    // Any value of the variable turns on rewriting, even an empty one, and the page is written
    // before the comparison, so an updating run always passes.
    const bool update = std::getenv("PV_UPDATE_GOLDEN") != nullptr;
    const std::vector<std::string> names = HtmlFiles(dest);
    EXPECT_EQ(names, (std::vector<std::string>{"Beach.html", "Plain.html", "a\"b<c>#1.html", "index.html"}));
    for (const std::string& name : names) {
        // Golden files get neutral names, so the repository holds no file name that needs quoting.
        const std::string golden = kGoldenDir + (name[0] == 'a' ? "hostile.html" : name);
        if (update) {
            ASSERT_TRUE(platform::WriteFileAtomically(golden, ReadFile(dest + name)));
        }
        EXPECT_EQ(ReadFile(dest + name), ReadFile(golden)) << name;
    }
}

TEST_F(GalleryGoldenTest, ScriptCaptionAppearsOnlyEscaped) {
    for (const std::string& name : HtmlFiles(dest)) {
        const std::string page = ReadFile(dest + name);
        EXPECT_EQ(page.find("<script>alert"), std::string::npos) << name;
        EXPECT_EQ(page.find(" onmouseover="), std::string::npos) << name << ": no attribute of its own";
    }
    const std::string hostile = ReadFile(dest + "a\"b<c>#1.html");
    EXPECT_NE(hostile.find("<title>&#060;script&#062;alert(1)&#060;/script&#062;</title>"),
              std::string::npos);
    // The note keeps no apostrophe in its texts; the conversions test covers one reaching the href.
    EXPECT_NE(hostile.find("<a href='mailto:x`onmouseover=f()//@y'>[...]</a>"), std::string::npos);
    EXPECT_NE(hostile.find("a`b&#060;c&#062;&#035;1.jpg"), std::string::npos) << "the label's file name";
}

TEST_F(GalleryGoldenTest, EveryLinkDecodesToAFileOfTheGallery) {
    // Group 1 takes a double-quoted href or src value in either case, and group 2 takes the
    // single-quoted target of the pvxNext script assignment.
    const std::regex link(R"((?:href|HREF|src|SRC)="([^"]*)\"|pvxNext = '([^']*)')");
    std::size_t links = 0;
    for (const std::string& name : HtmlFiles(dest)) {
        const std::string page = ReadFile(dest + name);
        for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator();
             ++it) {
            std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            // A pure fragment such as "#top" becomes empty here and is not counted.
            target = target.substr(0, target.find('#'));
            if (target.empty())
                continue;
            ++links;
            // A raw quote, angle bracket, apostrophe or space in a link would end the attribute or
            // be read as markup, so each must arrive percent-encoded.
            EXPECT_EQ(target.find_first_of("\"<>' "), std::string::npos) << target;
            EXPECT_TRUE(fs::is_regular_file(dest + PercentDecode(target))) << name << ": " << target;
        }
    }
    // The floor catches a regex that silently stops matching, since zero links would otherwise
    // pass.
    EXPECT_GT(links, 20u);
}

} // namespace
