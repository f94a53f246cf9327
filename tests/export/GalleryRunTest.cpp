/*
 * Drives GalleryRun end to end on small generated JPEGs, with a ScriptedReporter that supplies the
 * run's answers and records its output. The fixture creates pictures under a scratch root and
 * collects their paths in order. Run hands that list to the settings in folder mode, exports,
 * keeps the rows and checks the progress bar. The settings object lives for the whole test, so
 * flags set by one run carry into the next unless a test clears them. The tests cover overwrite
 * questions, stopping, corrupt input, symlinks planted in the output, unusable names, write
 * failures, refused templates and folder scanning.
 */
#include "GalleryFixtures.h"

#include "export/GalleryRun.h"
#include "export/GallerySettings.h"
#include "index/ShippedFiles.h"
#include "platform/OutputFolder.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace gallerytest;

namespace {

// Each test gets its own scratch root, with the gallery written to root/gallery/ unless the test
// points elsewhere.
class GalleryRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = pvtest::MakeScratchDir("run");
        dest = root + "/gallery/";
        settings.DestinationFolder = dest;
        settings.ResizeOptions = 4;
        settings.MaxSize = 80;
        settings.ThumbnailSize = 32;
    }

    // The seed is the number of pictures made so far, so the first gets 0, the second 1, and so
    // on, and no two pictures share bytes. The path is appended to files, so the list order is the
    // call order.
    std::string Picture(const std::string& relative, int w = 60, int h = 40,
                        const std::function<void(CQuillNote&)>& annotate = {}) {
        const std::string path = root + "/src/" + relative;
        WritePicture(path, w, h, annotate, static_cast<int>(files.size()));
        files.push_back(path);
        return path;
    }

    bool Run(ScriptedReporter& reporter) {
        // An empty list makes the run scan SourceFolder instead, which the tests from
        // DestinationEqualToTheSource onward rely on.
        settings.SetFileList(&files, "", GallerySettings::FolderMode);
        GalleryRun run(settings, reporter);
        const bool ok = run.RunExport();
        // The rows are kept even when the run fails, so tests can inspect dropped pictures.
        rows = run.Rows();
        // Every run in every test is checked this way, failing or not.
        EXPECT_TRUE(reporter.BarNeverGoesBack());
        return ok;
    }

    std::string root;
    std::string dest;
    std::vector<std::string> files;
    GallerySettings settings;
    std::vector<GalleryRow> rows;
};

TEST_F(GalleryRunTest, OnePictureGivesTheSinglePageAndAnIndex) {
    Picture("Trip.jpg");
    // An old page is planted where the output goes, so the overwrite path is exercised.
    fs::create_directories(dest);
    ASSERT_TRUE(platform::WriteFileAtomically(dest + "Trip.html", "old page"));
    ScriptedReporter reporter;
    ASSERT_TRUE(Run(reporter));
    EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Complete));
    EXPECT_TRUE(reporter.overwriteQuestions.empty()) << "a one-picture gallery replaces its page unasked";
    const auto out = Snapshot(dest);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : out)
        names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Trip.html", "images/Trip.jpg", "images/Trip_t.jpg", "index.html"}));
    EXPECT_NE(out.at("Trip.html").find("<img id=\"pvx_picture\" src=\"images/Trip.jpg\""), std::string::npos);
    EXPECT_EQ(out.at("Trip.html").find("Next</a>"), std::string::npos) << "the single page has no neighbours";
    EXPECT_NE(settings.statistics.find("JPEG pictures: 1\r\nJPEG thumbnails: 1\r\nHTML files: 2"),
              std::string::npos);
    EXPECT_NE(settings.statistics.find("Size: 0Mb"), std::string::npos);
    // The run succeeds here, so the bar has no trailing 0.
    EXPECT_EQ(reporter.progress, (std::vector<int>{10, 10, 30, 30, 50, 50, 70, 90}));
}

TEST_F(GalleryRunTest, SkipAllAtTheFirstOfThreeSkipsEveryLaterExistingFile) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        Picture(name);
    ScriptedReporter first;
    ASSERT_TRUE(Run(first));
    const auto before = Snapshot(dest);
    // Three pictures, each with a copy, a thumbnail and a page, plus index.html: 3 × 3 + 1 = 10
    // files.
    ASSERT_EQ(before.size(), 10u);

    ScriptedReporter second;
    // One answer is enough: no further question follows, though nine more files already exist.
    second.overwriteAnswers = {IDC_SKIP_ALL};
    ASSERT_TRUE(Run(second));
    EXPECT_EQ(second.overwriteQuestions, (std::vector<std::string>{dest + "images/a.jpg"}));
    EXPECT_EQ(Snapshot(dest), before) << "nothing was rewritten";
    EXPECT_TRUE(second.EndedOn(GalleryEndPage::Complete));
    EXPECT_NE(settings.statistics.find("JPEG pictures: 3\r\nJPEG thumbnails: 3\r\nHTML files: 4"),
              std::string::npos)
        << "skipped files keep their rows";
}

TEST_F(GalleryRunTest, QuestionsAnsweredOneByOne) {
    for (const char* name : {"a.jpg", "b.jpg"})
        Picture(name);
    ScriptedReporter first;
    ASSERT_TRUE(Run(first));
    const std::string oldThumb = ReadFile(dest + "images/b_t.jpg");

    // Each case holds the scripted answers, whether the run should complete, and how many
    // questions it should ask.
    struct Case {
        std::deque<int> answers;
        bool completes;
        std::size_t questions;
    };
    // Overwrite-all at the first question ends the asking; skip then overwrite-all asks twice;
    // skip then cancel fails after two questions; cancel at the first question fails at once.
    for (const Case& c : {Case{{IDC_OVERWRITE_ALL}, true, 1}, Case{{IDC_SKIP, IDC_OVERWRITE_ALL}, true, 2},
                          Case{{IDC_SKIP, IDCANCEL}, false, 2}, Case{{IDCANCEL}, false, 1}}) {
        // Both flags are kept in the settings across runs, so each case starts with them cleared.
        settings.overwriteAll = settings.skipAll = false;
        ScriptedReporter reporter;
        reporter.overwriteAnswers = c.answers;
        EXPECT_EQ(Run(reporter), c.completes);
        EXPECT_EQ(reporter.overwriteQuestions.size(), c.questions);
        EXPECT_TRUE(reporter.EndedOn(c.completes ? GalleryEndPage::Complete : GalleryEndPage::Cancel));
        EXPECT_TRUE(reporter.messages.empty()) << "a cancel shows nothing";
        EXPECT_EQ(ReadFile(dest + "images/b_t.jpg"), oldThumb);
    }
}

TEST_F(GalleryRunTest, StopDuringThumbnailsEndsWithinOnePicture) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        Picture(name);
    ScriptedReporter reporter;
    // The hook fires on every progress step. rfind(..., 0) == 0 is a prefix test, so stop is set
    // once the latest status announces the thumbnail for picture 1.
    reporter.onProgress = [](ScriptedReporter& r) {
        if (!r.statuses.empty() &&
            r.statuses.back().rfind("Generating thumbnails in the destination folder - 1", 0) == 0)
            r.stop = true;
    };
    EXPECT_FALSE(Run(reporter));
    EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
    EXPECT_TRUE(reporter.messages.empty());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Snapshot(dest))
        names.push_back(name);
    // All three copies exist but only a's thumbnail does, so the stop took effect before b's
    // thumbnail.
    EXPECT_EQ(names,
              (std::vector<std::string>{"images/a.jpg", "images/a_t.jpg", "images/b.jpg", "images/c.jpg"}))
        << "one thumbnail, no temporary file left";
}

TEST_F(GalleryRunTest, CorruptPictureAsksWhetherToGoOn) {
    // The same setup runs twice, answering yes and then no; the destination and the file list are
    // cleared on each pass.
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        files.clear();
        fs::remove_all(dest);
        Picture("a.jpg");
        const std::string bad = root + "/src/bad.jpg";
        // The bytes start with the JPEG start-of-image marker but hold no picture, so resizing
        // fails, as the expected question shows.
        ASSERT_TRUE(platform::WriteFileAtomically(bad, "\xFF\xD8\xFF\xE0 not a picture"));
        // This path is added directly rather than through Picture, so it sits second in the list
        // and becomes rows[1].
        files.push_back(bad);
        Picture("c.jpg");
        ScriptedReporter reporter;
        reporter.continueAnswers = {goOn};
        EXPECT_EQ(Run(reporter), goOn);
        ASSERT_EQ(reporter.continueQuestions.size(), 1u);
        EXPECT_EQ(reporter.continueQuestions[0],
                  "Resize operation for file \"" + bad + "\" is failed. Do you want to continue?");
        if (goOn) {
            // The dropped picture keeps its row but gets no page and no index cell, so a.html
            // links straight to c.html.
            EXPECT_TRUE(rows[1].dropped);
            EXPECT_FALSE(fs::exists(dest + "bad.html"));
            const std::string index = ReadFile(dest + "index.html");
            EXPECT_EQ(index.find("bad"), std::string::npos) << "the dropped picture has no cell";
            EXPECT_NE(ReadFile(dest + "a.html").find("href=\"c.html\">Next"), std::string::npos);
            EXPECT_NE(settings.statistics.find("JPEG pictures: 2\r\nJPEG thumbnails: 2\r\nHTML files: 3"),
                      std::string::npos);
        } else {
            ASSERT_EQ(reporter.messages.size(), 1u);
            EXPECT_EQ(reporter.messages[0],
                      "Error during file copying: Failed to copy image files to destination folder");
            EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
            // The final 0 after a failure is the one step back that BarNeverGoesBack allows.
            EXPECT_EQ(reporter.progress.back(), 0);
        }
    }
}

TEST_F(GalleryRunTest, LinksInTheOutputFolderAreNeverFollowed) {
    Picture("a.jpg");
    Picture("b.jpg");
    const std::string outside = root + "/outside/";
    const std::string secret = outside + "secret.txt";
    // This enum says where a planted link points: at the secret file, at the outside folder, or at
    // a path that does not exist.
    enum Lead { ToTheFile, ToTheFolder, Nowhere };
    struct Case {
        const char* what;
        const char* link; // planted in the output folder
        Lead lead;
        bool overwriteFlag;
        bool completes;
    };
    // With overwriteFlag set, a link is replaced unasked; without it, the usual question names the
    // link. Even the dangling b.html counts as existing and is asked about. A linked images folder
    // makes the run refuse.
    const Case cases[] = {
        {"the index, overwriting unasked", "index.html", ToTheFile, true, true},
        {"a page, after the question", "a.html", ToTheFile, false, true},
        {"a copy", "images/a.jpg", ToTheFile, true, true},
        {"a thumbnail", "images/b_t.jpg", ToTheFile, false, true},
        {"a link that leads nowhere", "b.html", Nowhere, false, true},
        {"the pictures' folder", "images", ToTheFolder, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Outside is rebuilt with only the secret in it, so a snapshot of size 1 shows nothing was
        // written there.
        fs::remove_all(outside);
        fs::create_directories(outside);
        ASSERT_TRUE(platform::WriteFileAtomically(secret, "private"));
        // Each case gets a fresh destination, so links from earlier cases cannot interfere.
        dest = pvtest::MakeScratchDir("links") + "/";
        settings.DestinationFolder = dest;
        settings.OverwriteFlag = c.overwriteFlag;
        settings.overwriteAll = settings.skipAll = false;
        fs::create_directories(fs::path(dest + c.link).parent_path());
        fs::create_symlink(c.lead == ToTheFolder ? outside
                           : c.lead == Nowhere   ? outside + "missing"
                                                 : secret,
                           dest + c.link);

        ScriptedReporter reporter;
        EXPECT_EQ(Run(reporter), c.completes);
        EXPECT_EQ(ReadFile(secret), "private");
        EXPECT_EQ(Snapshot(outside).size(), 1u) << "nothing was written outside";
        if (c.completes) {
            EXPECT_FALSE(fs::is_symlink(dest + c.link));
            EXPECT_TRUE(fs::is_regular_file(dest + c.link)) << "the output took the link's place";
            const bool asked =
                std::find(reporter.overwriteQuestions.begin(), reporter.overwriteQuestions.end(),
                          dest + c.link) != reporter.overwriteQuestions.end();
            // The question is asked exactly when overwriteFlag is false.
            EXPECT_EQ(asked, !c.overwriteFlag) << "the usual question, naming the link";
        } else {
            ASSERT_EQ(reporter.messages.size(), 1u);
            EXPECT_NE(reporter.messages[0].find("\"" + dest + "images\" is a link"), std::string::npos)
                << reporter.messages[0];
            // The run reports the linked folder and ends without removing the link.
            EXPECT_TRUE(fs::is_symlink(dest + "images")) << "the link is left to the user";
            EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
        }
    }
}

TEST_F(GalleryRunTest, NamesThatCannotBeUsedAsTheyAreGetSafeOnes) {
    // 250 bytes is longer than the title length the output allows, so the name must be shortened.
    const std::string longTitle(250, 'L');
    Picture("my.photo.jpg");
    // On this POSIX filesystem the backslashes are ordinary characters, so this is one file name.
    // The expected result drops its leading dots and appends the picture's place.
    Picture("..\\..\\etc\\passwd.jpg");
    // The title is empty, so a generic name with the place number is used.
    Picture(".jpg");
    Picture(longTitle + ".jpg");
    ScriptedReporter reporter;
    ASSERT_TRUE(Run(reporter)) << (reporter.messages.empty() ? "" : reporter.messages[0]);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> copies, pages;
    for (const GalleryRow& row : rows) {
        copies.push_back(row.copy);
        pages.push_back(row.page);
    }
    // This is kMaxOutputTitleBytes - 2 letters, so with "_4" appended the title is exactly
    // kMaxOutputTitleBytes bytes long.
    const std::string shortened(platform::kMaxOutputTitleBytes - 2, 'L');
    // A listed gallery keeps the order of its list; the number is the picture's place in it.
    EXPECT_EQ(copies, (std::vector<std::string>{"images/my.photo.jpg", "images/\\..\\etc\\passwd_2.jpg",
                                                "images/picture_3.jpg", "images/" + shortened + "_4.jpg"}));
    EXPECT_EQ(pages, (std::vector<std::string>{"my.photo.html", "\\..\\etc\\passwd_2.html", "picture_3.html",
                                               shortened + "_4.html"}));
    for (const auto& [name, bytes] : Snapshot(dest)) {
        const std::string file = fs::path(name).filename().string();
        EXPECT_NE(file[0], '.') << "no hidden output: " << name;
        EXPECT_LE(file.size(), 255u);
    }
}

// A folder sits where the copy of a.jpg must be written, so both resize settings fail at the write
// and name the source and the target.
TEST_F(GalleryRunTest, AFailedCopyNamesItsPicture) {
    const std::string picture = Picture("a.jpg");
    fs::create_directories(dest + "images/a.jpg"); // a folder where the copy goes
    for (int resize : {4, 0}) {
        settings.ResizeOptions = resize;
        settings.OverwriteFlag = true;
        ScriptedReporter reporter;
        EXPECT_FALSE(Run(reporter));
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0],
                  "Error during file copying: Failed to copy image files to destination "
                  "folder\nThe copy of \"" +
                      picture + "\" could not be written to \"" + dest + "images/a.jpg\".");
    }
}

// The pictures are exported into their own folder with no images subfolder, and every source must
// keep its bytes under both resize settings.
TEST_F(GalleryRunTest, DestinationEqualToTheSourceLeavesEverySourceAlone) {
    const std::string folder = root + "/src/";
    Picture("Trip.jpg", 60, 40, [](CQuillNote& n) { ASSERT_TRUE(n.AddTag(Tag(5, 5, "t"))); });
    // This source already holds the name that Trip.jpg's thumbnail would take.
    Picture("Trip_t.jpg");
    Picture("b.jpg");
    const auto before = Snapshot(folder);
    files.clear();
    settings.SourceFolder = folder;
    settings.DestinationFolder = folder;
    settings.ImagesSubfolder = "";
    // None of the pictures except Trip.jpg has a tag, so tag filtering is turned off to include
    // them all.
    settings.TaggedFlag = false;
    settings.OverwriteFlag = true;
    for (int resize : {4, 0}) {
        settings.ResizeOptions = resize;
        ScriptedReporter reporter;
        ASSERT_TRUE(Run(reporter));
        for (const auto& [name, bytes] : before)
            EXPECT_EQ(ReadFile(folder + name), bytes) << name;
        if (resize == 4) {
            // Trip.jpg is a source, so its copy becomes Trip1.jpg, and the page name is built from
            // the copy's full name.
            EXPECT_EQ(rows[0].copy, "Trip1.jpg");
            EXPECT_EQ(rows[0].page, "Trip1.jpg.html");
            EXPECT_EQ(rows[1].copy, "Trip_t1.jpg") << "the source's own name is taken";
            // Trip_t.jpg is a source and Trip_t1.jpg already went to the second row's copy, so
            // this thumbnail takes the next number, 2. Copies are therefore named before
            // thumbnails.
            EXPECT_EQ(rows[0].thumbnail, "Trip_t2.jpg") << "taken: a source and a name given to a copy";
        }
    }
}

// Both pictures have the title Trip, so the second one gets 1 added to its copy, its thumbnail
// stem and its page.
TEST_F(GalleryRunTest, SameTitlesFromTwoFoldersAreNumbered) {
    Picture("one/Trip.jpg");
    Picture("two/Trip.jpg");
    ScriptedReporter reporter;
    ASSERT_TRUE(Run(reporter));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].copy, "images/Trip.jpg");
    EXPECT_EQ(rows[1].copy, "images/Trip1.jpg");
    EXPECT_EQ(rows[0].thumbnail, "images/Trip_t.jpg");
    EXPECT_EQ(rows[1].thumbnail, "images/Trip_t1.jpg");
    EXPECT_EQ(rows[0].page, "Trip.html");
    EXPECT_EQ(rows[1].page, "Trip1.html");
    EXPECT_TRUE(fs::exists(dest + "Trip1.html"));
}

TEST_F(GalleryRunTest, UnwritableDestinationGivesTheCopyStepsMessage) {
    Picture("a.jpg");
    // Root ignores permission bits, so a read-only folder would not stop it; a path under /proc is
    // used instead.
    if (::geteuid() == 0) {
        settings.DestinationFolder = "/proc/pv-gallery-test/"; // not even root makes folders there
    } else {
        fs::create_directories(dest);
        ::chmod(dest.c_str(), 0555);
    }
    ScriptedReporter reporter;
    EXPECT_FALSE(Run(reporter));
    ::chmod(dest.c_str(), 0755);
    ASSERT_EQ(reporter.messages.size(), 1u);
    // The message goes on to name what could not be written.
    EXPECT_EQ(
        reporter.messages[0].rfind("Error during file copying: Failed to copy image files to destination "
                                   "folder\n",
                                   0),
        0u)
        << reporter.messages[0];
    EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
}

TEST_F(GalleryRunTest, RefusedTemplateEndsBeforeAnythingIsWritten) {
    Picture("a.jpg");
    // All five shipped templates are copied to a scratch folder; each case breaks one of them and
    // restores it afterwards.
    const std::string shipped = pvtest::MakeScratchDir("templates");
    for (const char* name : {"template_index.htm", "template_export.htm", "template_image_first.htm",
                             "template_image.htm", "template_image_last.htm"})
        ASSERT_TRUE(platform::WriteFileAtomically(shipped + "/" + name, ReadFile(FindShippedFile(name))));
    struct Case {
        const char* file;
        std::string text;
        std::string message;
    };
    // In "<p>%s %s %n</p>", the % of %n is at index 9 (< p > % s space % s space %), which matches
    // the byte given in the message. An empty template is reported as missing or unreadable.
    for (const Case& c :
         {Case{"template_image.htm", "<p>%s %s %n</p>",
               "Failed to create image pages: Failed to create image pages\nThe page template \"" + shipped +
                   "/template_image.htm\" cannot be used: %n is not allowed (at byte 9)."},
          Case{"template_index.htm", "",
               "Failed to create index: Failed to create index\nThe page template \"" + shipped +
                   "/template_index.htm\" is missing or cannot be read."}}) {
        const std::string good = ReadFile(shipped + "/" + c.file);
        ASSERT_TRUE(platform::WriteFileAtomically(shipped + "/" + c.file, c.text));
        SetShippedFileFolders({shipped});
        ScriptedReporter reporter;
        EXPECT_FALSE(Run(reporter));
        // The default template folders and the good template are restored before the checks, so
        // the next case and later tests start clean.
        SetShippedFileFolders({});
        ASSERT_TRUE(platform::WriteFileAtomically(shipped + "/" + c.file, good));
        EXPECT_EQ(reporter.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(reporter.EndedOn(GalleryEndPage::Cancel));
        // The template is refused before the destination folder is created.
        EXPECT_FALSE(fs::exists(dest)) << "nothing written";
    }
}

TEST_F(GalleryRunTest, FolderModeScansSortsAndFiltersByTags) {
    const std::string folder = root + "/src/";
    Picture("b.JPG", 60, 40, [](CQuillNote& n) { ASSERT_TRUE(n.AddTag(Tag(5, 5, "t"))); });
    Picture("a.jpeg", 60, 40, [](CQuillNote& n) { ASSERT_TRUE(n.AddTag(Tag(5, 5, "t"))); });
    Picture("untagged.jpg");
    Picture("sub/c.jpg", 60, 40, [](CQuillNote& n) { ASSERT_TRUE(n.AddTag(Tag(5, 5, "t"))); });
    Picture(".hidden/d.jpg", 60, 40, [](CQuillNote& n) { ASSERT_TRUE(n.AddTag(Tag(5, 5, "t"))); });
    // A file named only ".jpg" is placed in the source folder and must not show up in the scan.
    ASSERT_TRUE(platform::WriteFileAtomically(folder + ".jpg", "x"));
    // a folder behind a link is scanned; a loop of links and a dangling link end the scan quietly
    Picture("../elsewhere/e.jpg", 60, 40, [](CQuillNote& n) { ASSERT_TRUE(n.AddTag(Tag(5, 5, "t"))); });
    // The link inside elsewhere that points back to src makes a loop.
    ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (folder + "linked").c_str()), 0);
    ASSERT_EQ(::symlink(folder.c_str(), (root + "/elsewhere/back").c_str()), 0);
    ASSERT_EQ(::symlink((folder + "gone").c_str(), (folder + "dangling.jpg").c_str()), 0);
    files.clear();
    settings.SourceFolder = root + "/src";
    settings.SourceSubfoldersFlag = true;
    ScriptedReporter reporter;
    ASSERT_TRUE(Run(reporter));
    std::vector<std::string> sources;
    for (const GalleryRow& r : rows)
        sources.push_back(r.source);
    // Sorted by path: the untagged picture, the hidden folder, the bare ".jpg", the dangling link
    // and the loop back are all absent.
    EXPECT_EQ(sources, (std::vector<std::string>{folder + "a.jpeg", folder + "b.JPG", folder + "linked/e.jpg",
                                                 folder + "sub/c.jpg"}));
    EXPECT_EQ(reporter.statuses.front(), "Preparing file list...");

    // The folder is never created, and the run still reports it as holding no JPEG files.
    settings.SourceFolder = root + "/empty/";
    settings.TaggedFlag = false;
    ScriptedReporter none;
    EXPECT_FALSE(Run(none));
    EXPECT_EQ(none.messages,
              std::vector<std::string>{"Wrong Folder: Folder \"" + root +
                                       "/empty/\" doesn't contain JPEG files. Choose other one."});

    // The run reads the settings when it is called, so the changes made after construction apply
    // to ValidateSourceFolder.
    GalleryRun validate(settings, none);
    settings.TaggedFlag = true;
    // The path resolves to src. Once a.jpeg and b.JPG are removed, src's tagged pictures sit only
    // in subfolders, which are not scanned. The message keeps the path as given and adds a
    // trailing slash.
    settings.SourceFolder = root + "/src/sub/.."; // a folder whose only tagged pictures are below it
    settings.SourceSubfoldersFlag = false;
    fs::remove(folder + "a.jpeg");
    fs::remove(folder + "b.JPG");
    EXPECT_FALSE(validate.ValidateSourceFolder());
    EXPECT_EQ(none.messages.back(), "Wrong Folder: No tagged files in folder \"" + root + "/src/sub/../\"");
}

} // namespace
