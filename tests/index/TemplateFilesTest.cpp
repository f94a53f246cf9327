/*
 * Tests the template-file helpers against a scratch data folder whose TagTemplates/ subfolder is
 * the only place they may touch. Folders points the global index at that data folder for one test
 * and puts the previous folder back in its destructor. Each test plants files outside and symlinks
 * leading out, then checks that containment, reading limits, numbered creation, writing and
 * removal all refuse them while working normally inside.
 */
#include "index/CFilesDB.h"
#include "index/TemplateFiles.h"
#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A data folder with its "TagTemplates/" and a folder beside it that templates must never reach.
// The index's own data folder comes back afterwards, for the cases that run later in the program.
struct Folders {
    std::string data = pvtest::MakeScratchDir("data") + "/";
    std::string templates = data + "TagTemplates/";
    std::string outside = pvtest::MakeScratchDir("outside") + "/";
    // Members initialize before the constructor body runs, so this captures the program's folder
    // before it is replaced, and the destructor can restore it.
    std::string before = GetFilesDB().GetDataFolder();
    Folders() {
        GetFilesDB().SetDataFolder(data);
        // The templates folder must exist before the tests create files and links in it.
        fs::create_directories(templates);
    }
    ~Folders() { GetFilesDB().SetDataFolder(before); }
    static std::string Read(const std::string& path) {
        std::string bytes;
        platform::ReadWholeFile(path, bytes);
        return bytes;
    }
};

} // namespace

TEST(TemplateFiles, InsideTheFolderOnly) {
    Folders f;
    platform::WriteFileAtomically(f.templates + "a.xml", "a");
    platform::WriteFileAtomically(f.outside + "b.xml", "b");
    fs::create_directories(f.templates + "sub");
    fs::create_symlink(f.outside + "b.xml", f.templates + "out.xml");
    fs::create_symlink(f.templates + "a.xml", f.templates + "in.xml");
    fs::create_symlink(f.outside, f.templates + "door");
    // Containment follows the resolved target. in.xml leads to a.xml and passes, while out.xml and
    // anything under door/ reach the outside folder and fail. ../TagTemplates/a.xml passes because
    // it comes back in. The folder itself, its parent and an empty path are not inside.
    const std::pair<std::string, bool> cases[] = {
        {f.templates + "a.xml", true},
        {f.templates + "new.xml", true},
        {f.templates + "sub/new.xml", true},
        {f.templates + "in.xml", true},
        {f.templates + "out.xml", false},
        {f.templates + "door/b.xml", false},
        {f.templates + "door/new.xml", false},
        {f.templates + "../TagTemplates/a.xml", true},
        {f.templates + "../outside.xml", false},
        {f.outside + "b.xml", false},
        {f.templates, false},
        {f.templates + "..", false},
        {"", false},
    };
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(IsInsideTemplateFolder(path), inside) << path;
}

TEST(TemplateFiles, Reading) {
    Folders f;
    std::string text = "stale";
    // A missing file still clears the output, which starts as "stale".
    EXPECT_EQ(ReadTemplateFile(f.templates + "none.xml", text, true), kTemplateFileMissing);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ReadTemplateFile("", text, true), kTemplateFileNoPath);

    platform::WriteFileAtomically(f.outside + "b.xml", "<rdf:RDF/>");
    // A file outside is refused whether it is named directly or reached through a symlink inside
    // the folder.
    EXPECT_EQ(ReadTemplateFile(f.outside + "b.xml", text, false), kTemplateFileOutside);
    fs::create_symlink(f.outside + "b.xml", f.templates + "link.xml");
    EXPECT_EQ(ReadTemplateFile(f.templates + "link.xml", text, false), kTemplateFileOutside);
    fs::create_directories(f.templates + "folder.xml");
    // A directory with an .xml name exists, yet it is reported unreadable rather than missing.
    EXPECT_EQ(ReadTemplateFile(f.templates + "folder.xml", text, false), kTemplateFileUnreadable);

    // the text ends at its first zero byte
    platform::WriteFileAtomically(f.templates + "nul.xml", std::string("ab\0cd", 5));
    EXPECT_EQ(ReadTemplateFile(f.templates + "nul.xml", text, true), kTemplateFileRead);
    EXPECT_EQ(text, "ab");

    // exactly the limit is taken; one byte more is refused or cut
    platform::WriteFileAtomically(f.templates + "full.xml", std::string(kTemplateFileLimit, 'x'));
    EXPECT_EQ(ReadTemplateFile(f.templates + "full.xml", text, true), kTemplateFileRead);
    EXPECT_EQ(text.size(), kTemplateFileLimit);
    platform::WriteFileAtomically(f.templates + "long.xml", std::string(kTemplateFileLimit, 'x') + "y");
    // The last argument decides overflow. With true, a file one byte over the limit is refused and
    // the text left empty. With false, the first kTemplateFileLimit bytes are kept and the
    // trailing "y" is dropped.
    EXPECT_EQ(ReadTemplateFile(f.templates + "long.xml", text, true), kTemplateFileTooLong);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(ReadTemplateFile(f.templates + "long.xml", text, false), kTemplateFileRead);
    EXPECT_EQ(text, std::string(kTemplateFileLimit, 'x'));
}

// New files take the first free number and never replace anything, a link in the way included.
TEST(TemplateFiles, NumberedCreation) {
    Folders f;
    platform::WriteFileAtomically(f.templates + "NewTemplate1.xml", "one");
    // A dangling symlink occupies number 2. Creation must skip it rather than write through it,
    // and the outside target must never appear.
    fs::create_symlink(f.outside + "target.xml", f.templates + "NewTemplate2.xml");
    EXPECT_EQ(CreateNumberedTemplateFile(f.templates + "NewTemplate", "three"), f.templates + "NewTemplate3.xml");
    EXPECT_EQ(Folders::Read(f.templates + "NewTemplate3.xml"), "three");
    EXPECT_EQ(Folders::Read(f.templates + "NewTemplate1.xml"), "one");
    EXPECT_FALSE(fs::exists(f.outside + "target.xml"));
    // Number 3 is now taken, so the first free number is 4.
    EXPECT_EQ(CreateNumberedTemplateFile(f.templates + "NewTemplate", "four"), f.templates + "NewTemplate4.xml");

    // nothing is made outside the folder
    EXPECT_EQ(CreateNumberedTemplateFile(f.outside + "trip_copy", "x"), "");
    // A prefix outside the folder gives an empty path and creates no file numbered 1.
    EXPECT_FALSE(fs::exists(f.outside + "trip_copy1.xml"));
}

TEST(TemplateFiles, WritingAndRemovingStayInside) {
    Folders f;
    platform::WriteFileAtomically(f.outside + "b.xml", "theirs");
    fs::create_symlink(f.outside + "b.xml", f.templates + "link.xml");
    // Both a plain outside path and a link leading outside are refused for writing and for
    // removal. The link stays in place and its target keeps its content.
    for (const std::string& path : {f.outside + "b.xml", f.templates + "link.xml"}) {
        EXPECT_FALSE(WriteTemplateFile(path, "mine")) << path;
        EXPECT_FALSE(RemoveTemplateFile(path)) << path;
    }
    EXPECT_EQ(Folders::Read(f.outside + "b.xml"), "theirs");
    EXPECT_TRUE(fs::is_symlink(f.templates + "link.xml"));

    EXPECT_TRUE(WriteTemplateFile(f.templates + "t.xml", "v1"));
    // A second write to a file inside replaces its content.
    EXPECT_TRUE(WriteTemplateFile(f.templates + "t.xml", "v2"));
    EXPECT_EQ(Folders::Read(f.templates + "t.xml"), "v2");
    EXPECT_TRUE(RemoveTemplateFile(f.templates + "t.xml"));
    EXPECT_FALSE(fs::exists(f.templates + "t.xml"));
}
