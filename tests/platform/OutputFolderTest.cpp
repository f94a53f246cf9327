/*
 * Tests how outputs are placed under a folder the user chose. MakeOutputFolder builds subfolders
 * and refuses any that is a link, a file or a way upward. Each file writer replaces a link at the
 * target with a new file rather than writing through it. Planted gives each case a fresh output
 * folder beside an outside folder holding one secret file, and OutsideUnchanged proves that place
 * was left alone. OutputTitle turns a path into a bounded title with a numbered fallback.
 */
#include "platform/OutputFolder.h"

#include "platform/AtomicFile.h"
#include "platform/GifWriter.h"
#include "platform/Image.h"
#include "platform/JpegEncoder.h"
#include "support/TestIsolation.h"

#include <QImage>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string ReadOutput(const std::string& path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return bytes;
}

// A scratch output folder with a private file outside it that links inside lead to.
struct Planted {
    std::string root = pvtest::MakeScratchDir("planted");
    std::string out = root + "/out";
    std::string outside = root + "/elsewhere";
    std::string secret = outside + "/secret.txt";

    // Members initialise in declaration order, so root exists before out, outside and secret are
    // built from it.
    Planted() {
        fs::create_directories(out);
        fs::create_directories(outside);
        EXPECT_TRUE(platform::WriteFileAtomically(secret, "keep me"));
    }
    void LinkFile(const std::string& name) const { fs::create_symlink(secret, out + "/" + name); }
    void LinkFolder(const std::string& name) const {
        fs::create_directory_symlink(outside, out + "/" + name);
    }
    bool OutsideUnchanged() const {
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside))
            ++entries;
        // Exactly one entry means nothing was created outside, and the secret must still read
        // "keep me".
        return ReadOutput(secret) == "keep me" && entries == 1;
    }
};

} // namespace

TEST(OutputFolder, FoldersBelowTheChosenOneAreNeverLinks) {
    struct Case {
        const char* what;
        const char* sub;
        const char* plantLink; // a link to a folder outside, at this name inside the output folder
        const char* plantFile; // a plain file at this name
        platform::OutputFolderResult::Code code;
        const char* named; // the folder the result names, relative to the output folder
    };
    const Case cases[] = {
        {"no subfolder", "", nullptr, nullptr, platform::OutputFolderResult::Ok, ""},
        {"a new subfolder", "images", nullptr, nullptr, platform::OutputFolderResult::Ok, ""},
        {"nested subfolders", "a/b", nullptr, nullptr, platform::OutputFolderResult::Ok, ""},
        {"a link where the subfolder goes", "images", "images", nullptr, platform::OutputFolderResult::Link,
         "/images"},
        {"a link on the way", "a/b", "a", nullptr, platform::OutputFolderResult::Link, "/a"},
        {"a file where the subfolder goes", "images", nullptr, "images", platform::OutputFolderResult::Failed,
         "/images"},
        {"a way up", "../x", nullptr, nullptr, platform::OutputFolderResult::Failed, "/.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Planted p;
        if (c.plantLink)
            p.LinkFolder(c.plantLink);
        if (c.plantFile) {
            ASSERT_TRUE(platform::WriteFileAtomically(p.out + "/" + c.plantFile, "x"));
        }
        // The trailing slash does not double in the returned path: out/ with images names
        // out/images.
        const platform::OutputFolderResult made = platform::MakeOutputFolder(p.out + "/", c.sub);
        EXPECT_EQ(made.code, c.code);
        // A refusal names the first offending folder on the way, such as /a for a link on the way
        // to a/b, or /.. for ../x.
        if (c.code != platform::OutputFolderResult::Ok) {
            EXPECT_EQ(made.path, p.out + c.named);
        } else {
            EXPECT_TRUE(fs::is_directory(p.out + "/" + c.sub));
        }
        EXPECT_TRUE(p.OutsideUnchanged());
    }
    // The chosen folder itself may be a link, and missing parents are made.
    const Planted p;
    // Only the chosen folder itself may be a link, so images is made inside the folder it leads
    // to.
    fs::create_directory_symlink(p.outside, p.root + "/chosen");
    EXPECT_TRUE(platform::MakeOutputFolder(p.root + "/chosen", "images"));
    EXPECT_TRUE(fs::is_directory(p.outside + "/images"));
    // new and deeper do not exist yet and are created along with images.
    EXPECT_TRUE(platform::MakeOutputFolder(p.root + "/new/deeper/", "images"));
    EXPECT_TRUE(fs::is_directory(p.root + "/new/deeper/images"));
}

TEST(OutputFolder, FileOutputsReplaceALinkAndNeverWriteThroughIt) {
    QImage pixels(8, 6, QImage::Format_RGB32);
    pixels.fill(Qt::darkGreen);
    const platform::Image picture(pixels);
    std::vector<platform::GifFrame> frames(1);
    frames[0].image = picture;
    struct Case {
        const char* what;
        std::function<bool(const std::string& target)> write;
    };
    // Each writer is passed LinkPolicy::Replace where it takes one. WriteOutputFile and
    // CopyToOutputFile take none and must still replace the link.
    const Case cases[] = {
        {"bytes", [](const std::string& t) { return platform::WriteOutputFile(t, "page"); }},
        {"a copy",
         [](const std::string& t) {
             const std::string source = pvtest::MakeScratchDir("src") + "/a.jpg";
             return platform::WriteFileAtomically(source, "copied") && platform::CopyToOutputFile(source, t);
         }},
        {"a JPEG",
         [&](const std::string& t) { return picture.SaveJpeg(t, 90, platform::LinkPolicy::Replace); }},
        {"a JPEG in bands",
         [](const std::string& t) {
             return platform::SaveJpegInBands(
                 t, QSize(8, 6), 90, {6},
                 [](QImage& band, int) {
                     band.fill(Qt::red);
                     return true;
                 },
                 platform::LinkPolicy::Replace);
         }},
        {"a GIF",
         [&](const std::string& t) {
             return platform::SaveGif(t, frames, 0, platform::LinkPolicy::Replace);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each writer is tried over a link to the secret file and over a dangling link to a
        // missing file outside. Neither may create or change anything outside.
        for (bool dangling : {false, true}) {
            const Planted p;
            const std::string target = p.out + "/out.file";
            if (dangling)
                fs::create_symlink(p.outside + "/missing.txt", target);
            else
                p.LinkFile("out.file");
            // OutputExists counts a link as present even when it dangles, so every writer here
            // meets a name that already exists.
            EXPECT_TRUE(platform::OutputExists(target));
            ASSERT_TRUE(c.write(target));
            EXPECT_FALSE(fs::is_symlink(target)) << "the link itself was replaced";
            EXPECT_TRUE(fs::is_regular_file(target));
            EXPECT_TRUE(p.OutsideUnchanged());
            struct stat st {};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            // umask can only be read by setting it, so it is set to 0 and restored at once. A new
            // file's mode is 0666 less the mask, such as 0644 under mask 022.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "the mode of a new file, not the link target's";
        }
    }
    // The user's own file opened through a link is still saved where the link leads.
    const Planted p;
    p.LinkFile("mine.txt");
    // WriteFileAtomically, unlike the output writers, writes through the link. The secret
    // therefore now holds "saved", and the link stays in place.
    ASSERT_TRUE(platform::WriteFileAtomically(p.out + "/mine.txt", "saved"));
    EXPECT_TRUE(fs::is_symlink(p.out + "/mine.txt"));
    EXPECT_EQ(ReadOutput(p.secret), "saved");
}

// A plain stem becomes the title as it is, without its last extension. When the stem is empty,
// made only of dots, begins with dots or is too long, leading dots are dropped and the index is
// added after an underscore. An empty result becomes picture_N.
TEST(OutputFolder, TitlesOfOutputs) {
    const std::string longName(250, 'n');
    std::string longUtf8;
    while (longUtf8.size() < 240)
        longUtf8 += "\xC3\xA9"; // é
    struct Case {
        std::string path;
        std::string title;
    };
    const Case cases[] = {
        {"/p/Trip.jpg", "Trip"},
        {"/p/my.photo.jpg", "my.photo"},
        {"Trip.jpg", "Trip"},
        {"/p/noext", "noext"},
        {"/p/.jpg", "picture_7"},
        {"/p/..\\..\\etc\\passwd.jpg", "\\..\\etc\\passwd_7"},
        {"/p/...", "picture_7"},
        {"/p/" + longName + ".jpg", std::string(platform::kMaxOutputTitleBytes - 2, 'n') + "_7"},
    };
    // For the long name, 250 n are cut to kMaxOutputTitleBytes − 2 so that "_7" still fits within
    // the limit.
    for (const Case& c : cases)
        EXPECT_EQ(platform::OutputTitle(c.path, 7), c.title) << c.path;
    // longUtf8 holds 120 two-byte characters (240 bytes). Cutting it to fit the limit must land on
    // a character boundary.
    const std::string cut = platform::OutputTitle("/p/" + longUtf8 + ".jpg", 12);
    EXPECT_LE(cut.size(), platform::kMaxOutputTitleBytes);
    EXPECT_EQ(cut.substr(cut.size() - 3), "_12");
    EXPECT_EQ((cut.size() - 3) % 2, 0u) << "never half a character";
}
