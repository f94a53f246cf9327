/*
 * Tests GallerySettings against the settings store reached through the platform registry calls.
 * The cases cover the defaults LoadSettings gives on an empty store, a save and load round trip,
 * the correction of stored values that are out of range, the naming of default destination
 * folders, and two text helpers. Each test empties the store first, so values that an earlier test
 * saved cannot change what LoadSettings reads. LoadSettings takes the source folder, and the
 * default source and destination are derived from it.
 */
#include "export/GallerySettings.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/Settings.h"
#include "platform/Registry.h"
#include "support/TestIsolation.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Deletes every value listed under the root key. A test that expects defaults depends on this,
// because LoadSettings prefers any stored value.
void ClearStore() {
    for (const std::string& name : platform::RegListValues(""))
        platform::RegDeleteValue("", name);
}

TEST(GallerySettings, EmptyStoreGivesTheDefaults) {
    ClearStore();
    GallerySettings s;
    // These start true so the check at the end of this block shows that LoadSettings resets them,
    // not just that they were built false.
    s.overwriteAll = s.skipAll = true;
    s.LoadSettings("/photos/Trip/");
    EXPECT_FALSE(s.Remember);
    EXPECT_EQ(s.SourceFolder, "/photos/Trip/");
    // The default destination is the Documents folder plus "Plumavista Pictures/" plus the
    // source's last component: "/photos/Trip/" gives ".../Plumavista Pictures/Trip/".
    EXPECT_EQ(s.DestinationFolder, GetDocumentsFolder() + "Plumavista Pictures/Trip/");
    EXPECT_TRUE(s.TaggedFlag);
    EXPECT_TRUE(s.MatteAutoResizeFlag);
    EXPECT_TRUE(s.UseCaptionForImage);
    EXPECT_FALSE(s.OverwriteFlag || s.SkipFlag || s.SourceSubfoldersFlag || s.UseDateForImage ||
                 s.UseFileForImage);
    EXPECT_FALSE(s.UseCaptionForThumbnail || s.UseDateForThumbnail || s.UseFileForThumbnail);
    EXPECT_FALSE(s.overwriteAll || s.skipAll);
    EXPECT_EQ(s.ResizeOptions, 1);
    // With ResizeOptions 1, CopySize is 800, while MaxSize keeps its own default of 1600, so
    // CopySize does not simply return MaxSize here.
    EXPECT_EQ(s.CopySize(), 800);
    EXPECT_EQ(s.MaxSize, 1600);
    EXPECT_EQ(s.Quality, 80);
    EXPECT_EQ(s.Delay, 3);
    EXPECT_EQ(s.Columns, 4);
    EXPECT_EQ(s.ThumbnailSize, 100);
    EXPECT_EQ(s.ImagesSubfolder, "images");
    EXPECT_EQ(s.IndexName, "index.html");
    EXPECT_EQ(s.IndexTitle, "Index");
    EXPECT_EQ(s.GetIndexPath(), s.DestinationFolder + "index.html");

    // "/" has no last component, so the default destination is the base folder itself.
    GallerySettings root;
    root.LoadSettings("/");
    EXPECT_EQ(root.DestinationFolder, GetDocumentsFolder() + "Plumavista Pictures/");
}

TEST(GallerySettings, SavedValuesComeBack) {
    ClearStore();
    GallerySettings s;
    s.LoadSettings("/a/");
    s.Remember = true;
    // The non-ASCII name checks that a UTF-8 path comes back byte for byte.
    s.SourceFolder = "/src/été/";
    s.DestinationFolder = "/dst/";
    // An empty subfolder name is stored and read back as empty (checked below), unlike path-like
    // names, which are replaced with "images".
    s.ImagesSubfolder = "";
    s.IndexName = "start.htm";
    s.IndexTitle = "My <trip>";
    s.TaggedFlag = false;
    s.OverwriteFlag = s.SkipFlag = s.UseFileForThumbnail = s.UseDateForImage = true;
    // With option 4 the stored MaxSize of 640 becomes the CopySize after loading.
    s.ResizeOptions = 4;
    s.MaxSize = 640;
    s.Quality = 95;
    s.Columns = 2;
    // Zero is the lowest delay the settings accept, so it must survive the round trip.
    s.Delay = 0;
    s.ThumbnailSize = 150;
    s.SaveSettings();
    // One stored value for each saved setting: 23 in all.
    EXPECT_EQ(platform::RegListValues("").size(), 23u);

    GallerySettings back;
    // Stored folders win over the folder passed to LoadSettings.
    back.LoadSettings("/elsewhere/");
    EXPECT_EQ(back.SourceFolder, s.SourceFolder);
    EXPECT_EQ(back.DestinationFolder, s.DestinationFolder);
    EXPECT_EQ(back.ImagesSubfolder, "");
    EXPECT_EQ(back.IndexName, "start.htm");
    EXPECT_EQ(back.IndexTitle, "My <trip>");
    EXPECT_FALSE(back.TaggedFlag);
    EXPECT_TRUE(back.OverwriteFlag && back.SkipFlag && back.UseFileForThumbnail && back.UseDateForImage);
    EXPECT_EQ(back.CopySize(), 640);
    EXPECT_EQ(back.Quality, 95);
    EXPECT_EQ(back.Columns, 2);
    EXPECT_EQ(back.Delay, 0);
    EXPECT_EQ(back.ThumbnailSize, 150);

    GallerySettings region;
    region.DestinationFolder = "/kept/";
    region.ResizeOptions = 2;
    // LoadRegionSettings reads the same store, but it leaves DestinationFolder and ResizeOptions
    // as they were set. ThumbnailSize 150 does come from the store.
    region.LoadRegionSettings();
    EXPECT_EQ(region.DestinationFolder, "/kept/") << "a region gallery keeps its launcher's folder";
    EXPECT_EQ(region.ResizeOptions, 2) << "and reads no resize setting";
    EXPECT_EQ(region.ThumbnailSize, 150);
}

TEST(GallerySettings, StoredValuesOutOfRangeAreCorrected) {
    // Each case stores one value, loads the settings, and checks the field that the value should
    // have been corrected to.
    struct Case {
        const char* name;
        std::string text; // a string value, or empty for the number
        DWORD number;
        std::function<bool(const GallerySettings&)> corrected;
    };
    // Numbers are clamped to their nearest bound: Columns 0 gives 1, MaxSize 1e9 gives 10000,
    // thumbnail 1 gives 16, quality 0 or 300 gives 1 or 100, and delay 99999 gives 3600. A resize
    // option of 0xFFFFFFFF ends as option 0 with CopySize 0, and option 9 gives the default
    // MaxSize of 1600 as CopySize.
    const std::vector<Case> cases = {
        {"ImagesSubfolder", "../x", 0,
         [](const GallerySettings& s) { return s.ImagesSubfolder == "images"; }},
        {"ImagesSubfolder", "a/b", 0, [](const GallerySettings& s) { return s.ImagesSubfolder == "images"; }},
        {"ImagesSubfolder", "..", 0, [](const GallerySettings& s) { return s.ImagesSubfolder == "images"; }},
        {"IndexName", "", 0, [](const GallerySettings& s) { return s.IndexName == "index.html"; }},
        {"IndexName", "../../etc/x.html", 0,
         [](const GallerySettings& s) { return s.IndexName == "index.html"; }},
        {"IndexName", std::string(600, 'a'), 0,
         [](const GallerySettings& s) { return s.IndexName == "index.html"; }},
        {"Columns", "", 0, [](const GallerySettings& s) { return s.Columns == 1; }},
        {"MaxSize", "", 1000000000, [](const GallerySettings& s) { return s.MaxSize == 10000; }},
        {"ThumbnailSize", "", 1, [](const GallerySettings& s) { return s.ThumbnailSize == 16; }},
        {"Quality", "", 0, [](const GallerySettings& s) { return s.Quality == 1; }},
        {"Quality", "", 300, [](const GallerySettings& s) { return s.Quality == 100; }},
        {"Delay", "", 99999, [](const GallerySettings& s) { return s.Delay == 3600; }},
        {"ResizeOptions", "", 0xFFFFFFFF,
         [](const GallerySettings& s) { return s.ResizeOptions == 0 && s.CopySize() == 0; }},
        {"ResizeOptions", "", 9, [](const GallerySettings& s) { return s.CopySize() == 1600; }},
    };
    for (const Case& c : cases) {
        ClearStore();
        // The empty IndexName case is about an empty string, so it is written as a string. Every
        // other case with empty text is a number.
        if (c.text.empty() && std::string(c.name) != "IndexName")
            platform::RegWriteDword("", c.name, c.number);
        else
            platform::RegWriteString("", c.name, c.text);
        GallerySettings s;
        s.LoadSettings("/a/");
        // The message prints the name, text and number, so a failing case can be told apart from
        // the others.
        EXPECT_TRUE(c.corrected(s)) << c.name << " " << c.text << c.number;
    }
}

TEST(GallerySettings, DefaultDestinationsDoNotReuseAFolder) {
    ClearStore();
    const std::string base = GetDocumentsFolder() + "Plumavista Pictures/";
    fs::remove_all(base); // the folders an earlier run of this case made
    GallerySettings s;
    s.LoadSettings("/a/");
    s.SetFileList(nullptr, "/photos/Trip", GallerySettings::OrganizerFolder);
    // No Trip folder exists yet, so the plain name is used, with a trailing slash.
    EXPECT_EQ(s.GetDestination(true), base + "Trip/");
    fs::create_directories(base + "Trip");
    // Once Trip exists, "(1)" is appended, and the result is also kept in DestinationFolder.
    EXPECT_EQ(s.GetDestination(true), base + "Trip(1)/");
    EXPECT_EQ(s.DestinationFolder, base + "Trip(1)/");
    EXPECT_EQ(s.GetDestination(false), base + "Trip(1)/");
    // The reset destination has no trailing slash and no suffix, even though Trip already exists.
    EXPECT_EQ(s.GetResetDestination("/a/"), base + "Trip");

    s.SetFileList(nullptr, "Album", GallerySettings::Album);
    EXPECT_EQ(s.GetResetDestination("/a/"), base + "Album");
    fs::create_directories(base + "Album");
    // After Album exists, the reset destination appends "_1" while GetDestination appends "(1)",
    // so the two methods use different suffix styles.
    EXPECT_EQ(s.GetResetDestination("/a/"), base + "Album_1");
    EXPECT_EQ(s.GetDestination(true), base + "Album(1)");

    s.SetFileList(nullptr, "a/../b", GallerySettings::IndexSearch);
    // Slashes in the search text become underscores, so "a/../b" cannot climb out of the base
    // folder.
    EXPECT_EQ(s.GetDestination(true), base + "a_.._b") << "a search text is one path component";

    s.SetFileList(nullptr, "", GallerySettings::FolderMode);
    // With an empty name in folder mode, the last component of the argument is used with its ':'
    // removed: "C:Pics" becomes "CPics".
    EXPECT_EQ(s.GetResetDestination("/x/C:Pics/"), base + "CPics/");
}

TEST(GallerySettings, TextHelpers) {
    // "C:", then the two UTF-8 bytes of é, then ':'. Only the two colons may be removed, and the é
    // bytes must stay intact.
    std::string text = "C:\xc3\xa9:";
    EXPECT_EQ(RemoveCharacter(text, ':'), 2);
    EXPECT_EQ(text, "C\xc3\xa9");
    ClearStore();
    platform::RegWriteString("", "IndexTitle", std::string(513, 'x'));
    // 513 characters is over the limit, so the default is returned. The next lines show that 512
    // is accepted.
    EXPECT_EQ(ReadSettingStringDefault("IndexTitle", "Index"), "Index");
    platform::RegWriteString("", "IndexTitle", std::string(512, 'x'));
    EXPECT_EQ(ReadSettingStringDefault("IndexTitle", "Index"), std::string(512, 'x'));
    EXPECT_EQ(ReadSettingStringDefault("Missing", "d"), "d");
}

} // namespace
