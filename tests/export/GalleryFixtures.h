#pragma once

// Pictures with annotations, a scripted reporter and a headless GUI for the gallery tests.

#include "ExportPictures.h"

#include "annotation/CQuillNote.h"
#include "app/widgets/DialogResults.h"
#include "export/GalleryReporter.h"
#include "platform/AtomicFile.h"
#include "support/TestIsolation.h"

#include <QGuiApplication>

#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace gallerytest {

namespace fs = std::filesystem;

// Fonts (CAutoFont) need a GUI application; one offscreen instance serves the whole test binary.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "gallerytest";
        static char* argv[] = {arg0, nullptr};
        if (!QGuiApplication::instance())
            m_app = new QGuiApplication(argc, argv);
    }

private:
    QGuiApplication* m_app = nullptr;
};

inline ::testing::Environment* const g_gui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// A w x h picture in smooth colour bands, so that every encoder gives the same bytes every time.
using exporttest::JpegBytes;

inline TagInfo Tag(int x, int y, const std::string& text, RegionInfo region = {}) {
    TagInfo t;
    t.x = x;
    t.y = y;
    t.width = 90;
    t.height = 24;
    t.text = text;
    t.region = region;
    return t;
}

// Writes a w x h JPEG at path; annotate (when given) fills its note, which is then saved into it.
inline void WritePicture(const std::string& path, int w, int h,
                        const std::function<void(CQuillNote&)>& annotate = {}, int seed = 0) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::WriteFileAtomically(path, JpegBytes(w, h, seed)));
    if (!annotate)
        return;
    CQuillNote note;
    ASSERT_TRUE(note.LoadFromFile(path, false));
    note.SetImageSize(w, h);
    note.SetDisplaySize(w, h);
    annotate(note);
    ASSERT_TRUE(note.SaveToFile(path, path, false));
}

using exporttest::ReadFile;

// Every file below a folder with its bytes, by path relative to the folder.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = ReadFile(e.path().string());
    return files;
}

// Answers the run's questions from scripts and records what it was told, in order.
class ScriptedReporter : public GalleryReporter {
public:
    std::deque<int> overwriteAnswers; // IDC_* answers; empty: Overwrite
    std::deque<bool> continueAnswers; // empty: Yes
    std::function<void(ScriptedReporter&)> onProgress;
    bool stop = false;

    std::vector<int> progress;
    std::vector<std::string> statuses;
    std::vector<std::string> overwriteQuestions;
    std::vector<std::string> continueQuestions;
    std::vector<std::string> messages;
    std::vector<GalleryEndPage> endPages;
    int uiCalls = 0;

    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetProgress(int position) override {
        progress.push_back(position);
        if (onProgress)
            onProgress(*this);
    }
    int AskOverwrite(const std::string& path, const std::string& question) override {
        EXPECT_FALSE(stop) << "asked after a stop: " << question;
        overwriteQuestions.push_back(path);
        if (overwriteAnswers.empty())
            return IDC_OVERWRITE;
        const int a = overwriteAnswers.front();
        overwriteAnswers.pop_front();
        return a;
    }
    bool AskContinue(const std::string& text, const std::string& caption) override {
        continueQuestions.push_back(text);
        if (continueAnswers.empty())
            return true;
        const bool a = continueAnswers.front();
        continueAnswers.pop_front();
        return a;
    }
    void ShowMessage(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + ": " + text);
    }
    void ShowEndPage(GalleryEndPage page) override { endPages.push_back(page); }
    bool IsStopRequested() override { return stop; }
    int RunOnUiThread(const std::function<int()>& fn) override {
        ++uiCalls;
        return fn();
    }

    bool EndedOn(GalleryEndPage page) const { return endPages.size() == 1 && endPages.front() == page; }
    // The bar only moves forward, apart from a final 0 after a failure.
    bool BarNeverGoesBack() const {
        for (std::size_t i = 1; i < progress.size(); ++i)
            if (progress[i] < progress[i - 1] && !(progress[i] == 0 && i + 1 == progress.size()))
                return false;
        return true;
    }
};

} // namespace gallerytest

#include "export/GalleryRun.h"
#include "export/GallerySettings.h"

namespace gallerytest {

// Three pictures that exercise every part of a page: tags with and without regions, a caption,
// transparent tags and a mat left of and above the picture; a picture without annotation; and a
// hostile file name captioned with a script. Builds their gallery in dest and returns its rows.
inline std::vector<GalleryRow> BuildSampleGallery(const std::string& sourceFolder, const std::string& dest,
                                                  GallerySettings& settings) {
    std::vector<std::string> files = {sourceFolder + "Beach.jpg", sourceFolder + "Plain.jpg",
                                      sourceFolder + "a\"b<c>#1.jpg"};
    WritePicture(
        files[0], 160, 120,
        [](CQuillNote& n) {
            EXPECT_TRUE(
                n.AddTag(Tag(10, 12, "Sea & sky\r\nwww.example.org", {60, 40, 30, 20, RegionKindRect})));
            EXPECT_TRUE(n.AddTag(Tag(100, 90, "Boat <b>", {120, 20, 11, 9, RegionKindRect})));
            EXPECT_TRUE(n.AddTag(Tag(20, 80, "no region")));
            EXPECT_TRUE(n.SetCaption(CaptionInfo{5, 100, 80, 16, "Morning at the beach"}));
            EXPECT_TRUE(n.SetMatte(-30, -10, 170, 130, false));
            n.SetTagTransparency(1);
            n.SetTagTextColor(0x202020);
            n.SetCalloutColor(0x0000FF);
            n.SetMatteColor(0x806040);
        },
        1);
    WritePicture(files[1], 120, 160, {}, 2);
    WritePicture(
        files[2], 100, 100,
        [](CQuillNote& n) {
            EXPECT_TRUE(n.SetCaption(CaptionInfo{4, 4, 90, 16, "<script>alert(1)</script>"}));
            EXPECT_TRUE(n.AddTag(Tag(30, 40, "x'onmouseover=f()//@y", {10, 10, 20, 20, RegionKindRect})));
        },
        3);
    static std::vector<std::string> list;
    list = files;
    settings.SetFileList(&list, "", GallerySettings::FolderMode);
    settings.DestinationFolder = dest;
    settings.ResizeOptions = 4;
    settings.MaxSize = 160;
    settings.ThumbnailSize = 48;
    settings.MatteAutoResizeFlag = false; // keep the mat left of and above the picture
    settings.UseFileForImage = true;
    settings.UseCaptionForThumbnail = true;
    settings.UseFileForThumbnail = true;
    ScriptedReporter reporter;
    GalleryRun run(settings, reporter);
    EXPECT_TRUE(run.RunExport());
    EXPECT_TRUE(reporter.messages.empty());
    return run.Rows();
}

// The HTML files of a gallery folder, by name.
inline std::vector<std::string> HtmlFiles(const std::string& dest) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dest))
        if (e.path().extension() == ".html")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace gallerytest
