// The gallery as a browser engine sees it: tidy's HTML checker and headless Chromium's DOM after the
// pages' scripts ran. Skipped where the tools are not installed (scripts/install-deps.sh adds them).

#include "GalleryFixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>

using namespace gallerytest;

namespace {

// exitCode stays -1 when the tool did not start, did not finish in time, or crashed, so callers
// can tell these from a real exit status.
struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Waits up to 10 s for the start and 2 min for the end; only standard output is kept, because the
// DOM dump arrives there.
Outcome RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Outcome o;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
        return o;
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput().toStdString();
    return o;
}

// The scratch user-data directory keeps each run off any real browser profile, and the virtual
// time budget lets the pages' scripts run before the DOM is dumped.
QStringList ChromiumArgs(const std::string& profile) {
    return {"--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--hide-scrollbars",
            "--user-data-dir=" + QString::fromStdString(profile),
            "--virtual-time-budget=2000"};
}

// Full encoding matters for names such as a"b<c>#1.html, whose '#' would otherwise begin a URL
// fragment.
QString FileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
}

class GalleryBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = pvtest::MakeScratchDir("browser");
        dest = root + "/out/";
        profile = root + "/profile";
        BuildSampleGallery(root + "/src/", dest, settings);
    }

    std::string dest;
    std::string profile;
    GallerySettings settings;
};

TEST_F(GalleryBrowserTest, TidyFindsNoErrors) {
    const QString tidy = QStandardPaths::findExecutable("tidy");
    if (tidy.isEmpty())
        GTEST_SKIP() << "tidy is not installed";
    for (const std::string& name : HtmlFiles(dest)) {
        // tidy exits 1 for warnings only and 2 for errors, so only errors fail a page.
        const Outcome o = RunTool(tidy, {"-e", "-q", QString::fromStdString(dest + name)});
        EXPECT_TRUE(o.exitCode == 0 || o.exitCode == 1) << name << " exit " << o.exitCode;
    }
}

TEST_F(GalleryBrowserTest, ChromiumDrawsEveryTagAndPointer) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    struct Page {
        std::string name;
        int tags;
        std::vector<int> pointers;
    };
    // tags is the exact number of tag elements a page must have, and pointers lists the ids whose
    // pointer block must draw an svg.
    for (const Page& page :
         {Page{"Beach.html", 3, {0, 1}}, Page{"Plain.html", 0, {}}, Page{"a\"b<c>#1.html", 1, {0}}}) {
        SCOPED_TRACE(page.name);
        Outcome o = RunTool(chromium, ChromiumArgs(profile) << "--dump-dom" << FileUrl(dest + page.name));
        ASSERT_EQ(o.exitCode, 0);
        const std::string& dom = o.out;
        ASSERT_NE(dom.find("id=\"pvx_group\""), std::string::npos);
        for (int i = 0; i < page.tags; ++i)
            EXPECT_NE(dom.find("class=\"pvx_tag\" id=\"pvx_" + std::to_string(i) + "\""), std::string::npos)
                << i;
        // With Beach.html's 3 tags, pvx_0 to pvx_2 must exist and pvx_3 must not, which pins the
        // count exactly.
        EXPECT_EQ(dom.find("id=\"pvx_" + std::to_string(page.tags) + "\""), std::string::npos);
        for (int i : page.pointers) {
            const std::size_t block = dom.find("id=\"" + std::to_string(i) + "_c\"");
            ASSERT_NE(block, std::string::npos) << i;
            // The search stops at the next closing div, so an svg elsewhere on the page does not
            // count for this block.
            const std::size_t end = dom.find("</div>", block);
            EXPECT_NE(dom.substr(block, end - block).find("<svg"), std::string::npos)
                << "svg in " << i << "_c";
        }
        // Caption text must reach the DOM as text, never as a running script or an inline handler.
        EXPECT_EQ(dom.find("<script>alert"), std::string::npos);
        EXPECT_EQ(dom.find("onmouseover=\""), std::string::npos);
    }

    // PV_GALLERY_SCREENSHOT=<png path> keeps a picture of a page for the documentation.
    if (const char* shot = std::getenv("PV_GALLERY_SCREENSHOT")) {
        const Outcome o = RunTool(chromium, ChromiumArgs(profile)
                                                << "--window-size=420,300" << QString("--screenshot=") + shot
                                                << FileUrl(dest + "Beach.html"));
        EXPECT_EQ(o.exitCode, 0);
    }
}

} // namespace
