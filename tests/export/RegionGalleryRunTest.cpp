/*
 * Tests RegionGalleryRun, which asks a RegionExporter to write crops of a picture's regions and
 * then builds a thumbnail and an HTML page for each crop. The pages are chained by Previous and
 * Next links, and an index page lists the crops, with progress, messages and questions going
 * through a reporter. ScriptedExporter writes captioned crops and records the folder and overwrite
 * flag it was given. The fixture runs against one settings object and checks after every run that
 * the progress bar never moves back.
 */
#include "GalleryFixtures.h"

#include "export/GallerySettings.h"
#include "export/RegionExporter.h"
#include "export/RegionGalleryRun.h"

using namespace gallerytest;

namespace {

// Stands in for the editor view: writes `count` crops, or none when the user skipped them all.
class ScriptedExporter : public RegionExporter {
public:
    // Number of crops to write; 0 acts as the user skipping every region.
    int count = 3;
    // Returned as the editor's last answer to an overwrite question.
    int answer = 0;
    std::vector<std::string> folders;
    std::vector<bool> overwrites;

    int ExportRegions(const std::string& folder, bool overwrite, std::vector<std::string>& written,
                      int& lastAnswer) override {
        folders.push_back(folder);
        overwrites.push_back(overwrite);
        for (int i = 1; i <= count; ++i) {
            const std::string path = folder + "Region_" + std::to_string(i) + ".jpg";
            // Widths of 30 + i keep the crops apart, and the caption "crop i" becomes the page
            // title.
            WritePicture(path, 30 + i, 20, [i](CQuillNote& n) {
                ASSERT_TRUE(n.SetCaption(CaptionInfo{1, 1, 10, 10, "crop " + std::to_string(i)}));
            });
            written.push_back(path);
        }
        lastAnswer = answer;
        return count;
    }
};

class RegionGalleryRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.DestinationFolder = pvtest::MakeScratchDir("regions") + "/out";
        settings.ThumbnailSize = 16;
    }

    bool Run() {
        RegionGalleryRun run(settings, reporter, &exporter);
        const bool ok = run.RunExport();
        EXPECT_TRUE(reporter.BarNeverGoesBack());
        return ok;
    }

    GallerySettings settings;
    ScriptedReporter reporter;
    ScriptedExporter exporter;
};

TEST_F(RegionGalleryRunTest, ThreeRegionsGiveFirstMiddleAndLastPages) {
    // Pictures and thumbnails go under the prefix, while the HTML pages always sit at the
    // destination's root.
    for (const std::string sub : {"images", ""}) {
        SCOPED_TRACE(sub);
        settings.ImagesSubfolder = sub;
        settings.OverwriteFlag = true;
        // The reporter is reset for each pass, but the exporter is not, which is why only the last
        // recorded folder and flag are checked.
        reporter = {};
        ASSERT_TRUE(Run());
        const std::string d = settings.DestinationFolder;
        const std::string prefix = sub.empty() ? "" : sub + "/";
        EXPECT_EQ(exporter.folders.back(), d + prefix);
        EXPECT_TRUE(exporter.overwrites.back());
        EXPECT_EQ(reporter.uiCalls, 1) << "the editor is reached on the user-interface thread";
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(fs::exists(d + prefix + "Region_" + std::to_string(i) + "_t.jpg"));
        const std::string first = ReadFile(d + "Region_1.html");
        const std::string middle = ReadFile(d + "Region_2.html");
        const std::string last = ReadFile(d + "Region_3.html");
        EXPECT_NE(first.find("src=\"" + prefix + "Region_1.jpg\""), std::string::npos);
        EXPECT_NE(first.find("<a href=\"Region_2.html\">Next</a>"), std::string::npos);
        EXPECT_NE(middle.find("<a href=\"Region_1.html\">Previous</a> <a href=\"Region_3.html\">Next</a>"),
                  std::string::npos);
        EXPECT_NE(last.find("<a href=\"Region_2.html\">Previous</a></nav>"), std::string::npos);
        EXPECT_NE(middle.find("<title>crop 2</title>"), std::string::npos);
        EXPECT_NE(ReadFile(d + "index.html").find("<IMG SRC=\"" + prefix + "Region_3_t.jpg\""),
                  std::string::npos);
        // Three crops and three thumbnails, plus four HTML files: three pages and the index.
        EXPECT_NE(settings.statistics.find("JPEG pictures: 3\r\nJPEG thumbnails: 3\r\nHTML files: 4"),
                  std::string::npos);
        EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Complete));
    }
}

TEST_F(RegionGalleryRunTest, NothingWrittenEndsWithTheOverwriteHint) {
    exporter.count = 0;
    EXPECT_FALSE(Run());
    EXPECT_EQ(
        reporter.messages,
        std::vector<std::string>{"Export regions: No new files generated, check the 'Overwrite' option."});
    EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
    EXPECT_EQ(reporter.progress.back(), 0);

    // Without an exporter the run fails as well and adds one more message.
    RegionGalleryRun noEditor(settings, reporter, nullptr);
    EXPECT_FALSE(noEditor.RunExport());
    EXPECT_EQ(reporter.messages.size(), 2u);
}

TEST_F(RegionGalleryRunTest, ALinkWhereThePicturesFolderGoesStopsBeforeAnythingIsWritten) {
    const std::string outside = pvtest::MakeScratchDir("outside") + "/";
    const std::string link = settings.DestinationFolder + "/images";
    fs::create_directories(settings.DestinationFolder);
    // Puts a link to a folder outside the destination where the pictures subfolder goes. The run
    // has to refuse before the exporter is called, leaving that folder empty.
    fs::create_directory_symlink(outside, link);
    settings.ImagesSubfolder = "images";
    settings.OverwriteFlag = true;
    EXPECT_FALSE(Run());
    EXPECT_TRUE(exporter.folders.empty()) << "the editor wrote nothing";
    EXPECT_TRUE(fs::is_empty(outside));
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_NE(reporter.messages[0].find("\"" + link + "\" is a link"), std::string::npos)
        << reporter.messages[0];
    EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
}

TEST_F(RegionGalleryRunTest, OverwriteAllInTheEditorHoldsForTheLaterSteps) {
    // The first run fills the folder, so the next run meets existing files.
    settings.OverwriteFlag = true;
    ASSERT_TRUE(Run());
    settings.OverwriteFlag = false;
    // An answer of IDC_OVERWRITE_ALL from the editor sets settings.overwriteAll, so no question is
    // asked for the thumbnails and pages.
    exporter.answer = IDC_OVERWRITE_ALL;
    reporter = {};
    ASSERT_TRUE(Run());
    EXPECT_TRUE(settings.overwriteAll);
    EXPECT_TRUE(reporter.overwriteQuestions.empty());

    settings.overwriteAll = false;
    exporter.answer = 0;
    reporter = {};
    // With no standing answer, cancelling the first overwrite question ends the run on the cancel
    // page without a message.
    reporter.overwriteAnswers = {IDCANCEL};
    EXPECT_FALSE(Run());
    EXPECT_EQ(reporter.overwriteQuestions.size(), 1u);
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
}

} // namespace
