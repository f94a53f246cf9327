#include "app/editor/ExchangeFixture.h"

#include "export/EditViewRegionExporter.h"
#include "export/GalleryReporter.h"
#include "export/GallerySettings.h"
#include "export/RegionGalleryRun.h"

#include <QDir>
#include <QFileInfo>


namespace {

// Runs everything at once, as the wizard's reporter does on the user-interface thread.
struct DirectReporter : GalleryReporter {
    std::vector<std::string> messages;
    std::vector<GalleryEndPage> endPages;
    int uiCalls = 0;
    void SetStatusText(const std::string&) override {}
    void SetProgress(int) override {}
    int AskOverwrite(const std::string&, const std::string&) override { return IDC_OVERWRITE; }
    bool AskContinue(const std::string&, const std::string&) override { return true; }
    void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
    void ShowEndPage(GalleryEndPage page) override { endPages.push_back(page); }
    bool IsStopRequested() override { return false; }
    int RunOnUiThread(const std::function<int()>& fn) override {
        ++uiCalls;
        return fn();
    }
};

const std::vector<exchangetest::Tag> kTwoRegions = {
    {20, 20, {100, 10, 60, 40, RegionKindRect}, "Sea"},
    {20, 50, {}, "no region"},
    {20, 75, {10, 60, 30, 20, RegionKindRect}, "Boat"},
};

} // namespace

class EditViewRegionExporterQTest : public QObject {
    Q_OBJECT

private slots:
    // The region gallery gets the crops of the real editor: the picture's copy and the regions,
    // each with its own page.
    void theRegionGalleryPagesTheEditorsCrops() {
        const std::string dir = pvtest::MakeScratchDir("pictures");
        exchangetest::Framed e;
        QVERIFY(e.Open(exchangetest::MakePicture(dir, "beach.jpg", 200, 100, kTwoRegions)));
        GallerySettings settings;
        settings.DestinationFolder = pvtest::MakeScratchDir("gallery") + "/out";
        settings.ThumbnailSize = 16;
        DirectReporter reporter;
        EditViewRegionExporter exporter;
        RegionGalleryRun run(settings, reporter, &exporter);
        QVERIFY(run.RunExport());
        QCOMPARE(reporter.uiCalls, 1);
        const QString out = QString::fromStdString(settings.DestinationFolder);
        for (const char* file : {"images/beach.jpg", "images/Region_0.jpg", "images/Region_2.jpg",
                                 "beach.html", "Region_0.html", "Region_2.html", "index.html"})
            QVERIFY2(QFileInfo::exists(out + file), file);
        QVERIFY(!QFileInfo::exists(out + "images/Region_1.jpg"));
    }

    void aCancelledQuestionLeavesNothingToPage() {
        const std::string dir = pvtest::MakeScratchDir("cancel");
        exchangetest::Framed e;
        QVERIFY(e.Open(exchangetest::MakePicture(dir, "beach.jpg", 200, 100, kTwoRegions)));
        const std::string out = pvtest::MakeScratchDir("cancelout") + "/";
        EditViewRegionExporter exporter;
        std::vector<std::string> written;
        int answer = 0;
        // Nothing to ask: everything is written, and Overwrite All is reported back.
        exchangetest::Prompts prompts;
        prompts.answers = {IDC_OVERWRITE_ALL};
        QCOMPARE(exporter.ExportRegions(out, false, written, answer), 2);
        QCOMPARE(written.size(), size_t(3));
        QCOMPARE(written.front(), out + "beach.jpg");
        QVERIFY(prompts.texts.isEmpty());

        written.clear();
        prompts.answers = {IDC_SKIP, IDCANCEL};
        answer = 0;
        QCOMPARE(exporter.ExportRegions(out, false, written, answer), 0);
        QCOMPARE(answer, int(IDCANCEL));
        QVERIFY(written.empty());

        written.clear();
        prompts.answers = {IDC_OVERWRITE_ALL};
        answer = 0;
        QCOMPARE(exporter.ExportRegions(out, false, written, answer), 2);
        QCOMPARE(answer, int(IDC_OVERWRITE_ALL));
        QCOMPARE(written.size(), size_t(3));
    }
};

PV_QTEST_MAIN(EditViewRegionExporterQTest)
#include "EditViewRegionExporterQTest.moc"
