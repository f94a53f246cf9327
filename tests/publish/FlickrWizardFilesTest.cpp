// The photo-sharing wizard's file work: the upload copy's size and annotation, the folder walk, and
// the names of imported photos.

#include "publish/FlickrWizardFiles.h"
#include "annotation/CQuillNote.h"
#include "annotation/PathsAndFiles.h"
#include "platform/Image.h"

#include "support/JpegEncode.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

void WriteJpeg(const std::string& path, int width, int height) {
    std::ofstream(path, std::ios::binary)
        << pvtest::EncodeJpegRows(width, height, 3, JCS_RGB, 80, [](int, std::vector<unsigned char>& row) {
               std::fill(row.begin(), row.end(), 90);
           });
}

struct ResizeCase {
    int width, height, choice, outWidth, outHeight;
};

class ResizeForUploadSizes : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeForUploadSizes, ScalesTheLongerSide) {
    const ResizeCase c = GetParam();
    const std::string path = pvtest::MakeScratchDir("resize") + "/p.jpg";
    WriteJpeg(path, c.width, c.height);
    const std::string copy = ResizeForUpload(path, c.choice);
    if (c.choice == 0) {
        EXPECT_EQ(copy, path);
        return;
    }
    ASSERT_NE(copy, path);
    platform::Image out;
    ASSERT_TRUE(out.Load(copy));
    EXPECT_EQ(out.Width(), c.outWidth);
    EXPECT_EQ(out.Height(), c.outHeight);
    EXPECT_EQ(copy.rfind("/p.jpg"), copy.size() - 6);
    platform::Image original;
    ASSERT_TRUE(original.Load(path));
    EXPECT_EQ(original.Width(), c.width); // the picture itself is untouched
}

INSTANTIATE_TEST_SUITE_P(Entries, ResizeForUploadSizes,
                         ::testing::Values(ResizeCase{400, 300, 2, 1280, 960},
                                           ResizeCase{3000, 4000, 3, 1200, 1600},
                                           ResizeCase{1000, 500, 1, 800, 400},
                                           ResizeCase{50, 50, 1, 800, 800},
                                           ResizeCase{400, 300, 0, 400, 300}));

TEST(ResizeForUpload, CopyCarriesTheAnnotationScaledAndBadPicturesGoAsTheyAre) {
    const std::string folder = pvtest::MakeScratchDir("resize-note") + "/";
    const std::string path = folder + "tagged.jpg";
    WriteJpeg(path, 400, 200);
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(path, false));
    note.RemoveTag(0);
    TagInfo tag;
    tag.x = 100;
    tag.y = 50;
    tag.width = 40;
    tag.height = 20;
    tag.text = "Boat";
    note.AddTag(tag);
    ASSERT_TRUE(note.SaveToFile(path, path, false));

    const std::string copy = ResizeForUpload(path, 1);
    CQuillNote scaled;
    ASSERT_TRUE(scaled.LoadFromFile(copy, true));
    ASSERT_GE(scaled.GetTagCount(), 1);
    TagInfo out;
    bool found = false;
    for (int i = 0; i < scaled.GetTagCount() && !found; ++i)
        found = scaled.GetTag(i, out) && out.text == "Boat";
    ASSERT_TRUE(found);
    EXPECT_EQ(out.x, 200);
    EXPECT_EQ(out.y, 100);

    const std::string broken = folder + "broken.jpg";
    std::ofstream(broken) << "not a picture";
    EXPECT_EQ(ResizeForUpload(broken, 2), broken);
}

// Links to folders are walked like folders; a loop of links ends.
TEST(CollectJpegFiles, TakesJpegNamesSkipsHiddenFoldersAndFollowsLinks) {
    const std::string root = pvtest::MakeScratchDir("walk") + "/";
    const std::string outside = pvtest::MakeScratchDir("walk-outside") + "/";
    ::mkdir((root + "sub").c_str(), 0755);
    ::mkdir((root + ".hidden").c_str(), 0755);
    for (const char* name : {"a.JPG", "b.Jpeg", ".jpg", "c.jpe", "notes.txt", "sub/d.jpg", ".hidden/e.jpg"})
        WriteJpeg(root + name, 8, 8);
    WriteJpeg(outside + "f.jpg", 8, 8);
    ASSERT_EQ(::symlink(outside.c_str(), (root + "linked").c_str()), 0);
    ASSERT_EQ(::symlink(root.c_str(), (outside + "back").c_str()), 0);
    ASSERT_EQ(::symlink((root + "gone").c_str(), (root + "dangling.jpg").c_str()), 0);

    std::vector<std::string> flat;
    ASSERT_TRUE(CollectJpegFiles(root, false, flat));
    std::sort(flat.begin(), flat.end());
    EXPECT_EQ(flat, (std::vector<std::string>{root + "a.JPG", root + "b.Jpeg"}));

    std::vector<std::string> deep;
    std::vector<int> walked;
    ASSERT_TRUE(CollectJpegFiles(root, true, deep, [&](int n) { walked.push_back(n); }));
    EXPECT_EQ(deep, (std::vector<std::string>{root + "a.JPG", root + "b.Jpeg", root + "linked/f.jpg",
                                              root + "sub/d.jpg"}));
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 4}));

    EXPECT_TRUE(FolderHasJpeg(root, false));
    EXPECT_FALSE(FolderHasJpeg(root + ".hidden-none/", true));
    EXPECT_TRUE(FolderHasJpeg(root + "sub/", false));
    std::vector<std::string> none;
    EXPECT_TRUE(CollectJpegFiles(root + "missing/", true, none));
    EXPECT_TRUE(none.empty());
}

TEST(PhotoNameComponent, EveryTitleBecomesOneComponent) {
    const std::string longTitle(300, 'x');
    std::string longWide;
    for (int i = 0; i < 150; ++i)
        longWide += "\xC3\xA9"; // é, 300 bytes
    const struct {
        std::string title;
        std::string name;
    } cases[] = {
        {"Beach", "Beach"},
        {"../x", "_x"},
        {"a/b", "a_b"},
        {"", "photo"},
        {"..", "photo"},
        {".", "photo"},
        {".profile", "profile"},
        {"tab\there", "tab_here"},
        {"a\\b", "a_b"},
        {longTitle, std::string(200, 'x')},
        {longWide, longWide.substr(0, 200)},
        {"bad\xFF\xFEutf", "bad\xEF\xBF\xBD\xEF\xBF\xBDutf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhotoNameComponent(c.title), c.name) << c.title;
}

TEST(CreateImportFile, NumbersTakenNamesAndCreatesExclusively) {
    const std::string folder = pvtest::MakeScratchDir("names") + "/";
    std::ofstream(folder + "Beach.jpg") << "taken";
    std::string path, name;
    ASSERT_TRUE(CreateImportFile(folder, "Beach", path, name));
    EXPECT_EQ(name, "Beach(1).jpg");
    EXPECT_EQ(path, folder + "Beach(1).jpg");
    ASSERT_TRUE(CreateImportFile(folder, "Beach", path, name));
    EXPECT_EQ(name, "Beach(2).jpg");
    EXPECT_FALSE(CreateImportFile(folder + "missing/", "Beach", path, name));
    EXPECT_FALSE(IsJpegFile(folder + "Beach.jpg"));
}

} // namespace
