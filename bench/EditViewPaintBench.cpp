// One paint of the editor in a 1920 x 1080 window, for a 6000 x 4000 picture and for a 1000 x 700 one,
// each with 250 tags (a third of them with a region; about as many as one packet holds), at fit,
// real size and 4x; and the first paint after Fit to Screen from real size, which needs the fitted
// copy of the picture (the view makes it on a worker while it shows the picture, or scales it then). A
// paint should cost the window, not the picture: the report ends with the large/small ratio of each.
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTags = 250;
constexpr int kTagsPerRow = 20;
constexpr int kTagRows = (kTags + kTagsPerRow - 1) / kTagsPerRow;

enum Zoom { kFit = 0, kReal = 1, kFour = 2 };
const char* const kZoomNames[] = {"fit", "1x", "4x"};

QImage MakePixels(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 80, 160));
    g.setColorAt(1, QColor(200, 180, 60));
    p.fillRect(img.rect(), g);
    return img;
}

struct Editor {
    CQuillonEditDoc doc;
    std::unique_ptr<CQuillonEditView> view;

    Editor(int w, int h, Zoom zoom) {
        view = std::make_unique<CQuillonEditView>(&doc);
        doc.SetView(view.get());
        view->resize(1920, 1080);
        view->show();
        doc.m_image = platform::Image(MakePixels(w, h));
        doc.m_nOutWidth = w;
        doc.m_nOutHeight = h;
        doc.m_note.Clear();
        doc.m_note.SetImageSize(w, h);
        doc.m_note.SetDisplaySize(w, h);
        for (int i = 0; i < kTags; ++i) {
            TagInfo tag;
            tag.x = (i % kTagsPerRow) * w / kTagsPerRow;
            tag.y = (i / kTagsPerRow) * h / kTagRows;
            tag.width = 80;
            tag.height = 20;
            tag.text = "Tag number " + std::to_string(i);
            if (i % 3 == 0)
                tag.region = {tag.x + w / 40, tag.y + h / 30, w / 50, h / 50, RegionKindRect};
            benchsupport::Require(doc.m_note.AddTag(tag), "tag " + std::to_string(i + 1) + " of " +
                                                              std::to_string(kTags) + " in the note");
        }
        CaptionInfo caption{10, h - 40, 200, 24, "A caption for the picture"};
        doc.m_note.SetCaption(caption);
        view->OnDocumentUpdated();
        if (zoom == kFit) {
            view->OnFitScreen();
        } else {
            view->SetZoom(zoom == kReal ? 1.0f : 4.0f);
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        }
        Paint(); // builds the scaled copy once
    }
    // The view's own paint, into an image of the window's size.
    void Paint() {
        if (target.size() != view->viewport()->size())
            target = QImage(view->viewport()->size(), QImage::Format_RGB32);
        view->viewport()->render(&target);
    }

    QImage target;

    ~Editor() {
        doc.SetView(nullptr);
        view.reset();
    }
};

void BM_Paint(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const auto zoom = static_cast<Zoom>(state.range(1));
    Editor editor(large ? 6000 : 1000, large ? 4000 : 700, zoom);
    for (auto _ : state)
        editor.Paint();
    state.SetLabel(std::string(large ? "6000x4000 " : "1000x700 ") + kZoomNames[zoom]);
}
BENCHMARK(BM_Paint)->ArgsProduct({{0, 1}, {kFit, kReal, kFour}})->Unit(benchmark::kMillisecond);

// Fit to Screen pressed on a picture just opened at real size, and the paint that follows it, which
// makes the fitted copy; the document is shown afresh untimed. The user looks at the picture for a
// moment (at least kLook) before pressing Fit ("first after fit"), or presses it in the same instant
// the picture shows ("fit at once": any work the view began when it showed the picture is waited for
// inside the clock).
constexpr auto kLook = std::chrono::milliseconds(150);
// The counter that holds the median of a benchmark's iterations, in milliseconds.
constexpr const char* kMedianCounter = "median_ms";

// The look is spent awake: an idle core would come back slower and blur the figure.
void Look() {
    const auto end = std::chrono::steady_clock::now() + kLook;
    while (std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
}

void BM_FirstPaintAfterFit(benchmark::State& state) {
    const bool large = state.range(0) != 0;
    const bool atOnce = state.range(1) != 0;
    Editor editor(large ? 6000 : 1000, large ? 4000 : 700, kReal);
    if (!atOnce)
        Look();
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        editor.view->OnFitScreen();
        editor.Paint();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(seconds.back());
        // The work was done: the picture fits the window, and the paint shows it in the middle.
        const QSize shown = editor.view->GetDisplayedImageSize();
        const QSize window = editor.view->viewport()->size();
        const QImage& painted = editor.target;
        if (shown.width() > window.width() || shown.height() > window.height() ||
            (shown.width() < window.width() - 2 && shown.height() < window.height() - 2) ||
            painted.pixel(painted.width() / 2, painted.height() / 2) == painted.pixel(0, 0))
            state.SkipWithError("the fitted picture was not painted");
        // As a fresh open: new pixels (nothing the view made of the last ones serves), real size,
        // and no fitted copy kept from this iteration.
        editor.doc.m_image = platform::Image(editor.doc.m_image.Pixels().copy());
        editor.view->OnDocumentUpdated();
        editor.view->OnRealSize();
        editor.Paint();
        if (!atOnce)
            Look();
    }
    // One paint that waited for another process moves the mean far more than the median.
    state.counters[kMedianCounter] = 1000 * benchsupport::Median(seconds);
    state.SetLabel(std::string(large ? "6000x4000 " : "1000x700 ") +
                   (atOnce ? "fit at once" : "first after fit"));
}
// A fixed count of iterations: the untimed look would otherwise make the run long.
BENCHMARK(BM_FirstPaintAfterFit)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(61)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Console output plus the ratio of each zoom at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colours: a colour's reset code would lead the line of the first ratio.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median of the repetitions counts.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
                m_times[run.report_label] = run.GetAdjustedRealTime();
            // A benchmark that keeps the median of its iterations is compared by that.
            if (const auto median = run.counters.find(kMedianCounter);
                run.run_type == Run::RT_Iteration && median != run.counters.end())
                m_times[run.report_label] = median->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* zoom : {"fit", "1x", "4x", "first after fit", "fit at once"}) {
            const double small = m_times[std::string("1000x700 ") + zoom];
            const double large = m_times[std::string("6000x4000 ") + zoom];
            // Fit pressed in the very instant the picture shows is reported, without a goal.
            const bool goal = std::string(zoom) != "fit at once";
            if (small > 0)
                benchsupport::PrintRatio(std::string("paint at ") + zoom + ", 6000x4000", "1000x700", large,
                                         small, "ms", goal ? 2.0 : 0);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
