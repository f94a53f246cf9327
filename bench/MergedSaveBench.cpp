// Save Image Merged with Tags of a 6000 x 4000 photograph with 20 tags (painted band by band while a
// worker encodes and writes the bands before) against `djpeg | cjpeg -quality 90` of the same file,
// both in the same run; the peak memory of each is reported beside the times.
#include "BenchRatio.h"
#include "BenchSupport.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/editor/MergedOutput.h"
#include "index/CFilesDB.h"
#include "platform/JpegEncoder.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kTags = 20;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A photograph the desktop ships (Debian's mate-backgrounds); empty when none is installed.
std::string FindPhotograph() {
    const QDir nature(QStringLiteral("/usr/share/backgrounds/mate/nature"));
    for (const QString& name : nature.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        return QFile::encodeName(nature.filePath(name)).toStdString();
    return {};
}

// The photograph at 6000 x 4000 with 20 tags, written as picture.jpg in the folder.
bool MakePicture(const std::string& photo, const std::string& path) {
    platform::Image source;
    if (!source.Load(photo))
        return false;
    const platform::Image big = source.Scaled(kWidth, kHeight);
    if (big.IsNull() || !big.SaveJpeg(path, 90))
        return false;
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(kWidth, kHeight);
    note.SetDisplaySize(kWidth, kHeight);
    for (int i = 0; i < kTags; ++i) {
        TagInfo tag;
        tag.x = 100 + (i % 5) * 1150;
        tag.y = 100 + (i / 5) * 950;
        tag.text = "Tag number " + std::to_string(i + 1) + "\r\nwith a second line";
        if (i % 2 == 0)
            tag.region = {tag.x + 200, tag.y + 300, 400, 300, RegionKindRect};
        note.AddTag(tag);
    }
    CaptionInfo caption{200, kHeight - 300, 0, 0, "A garden, merged with its tags"};
    note.SetCaption(caption);
    return note.SaveToFile(path, path, false);
}

// Resident memory of this process in MiB: "VmHWM:" the peak since the last ResetPeak, "VmRSS:" now.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == field) {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    return 0;
}

// The peak resident size (MiB) GNU time wrote for a program it ran; 0 when unreadable.
double TimedPeakMiB(const std::string& file) {
    std::ifstream in(file);
    double kib = 0;
    return in >> kib ? kib / 1024 : 0;
}

// djpeg picture | cjpeg -quality 90 > out, as an argument vector per program, each under GNU time
// (a child started from this large process would report this process's size as its own peak); the
// larger peak resident size of the two (MiB) goes to peak. False when either fails.
bool RunPipeline(const std::string& picture, const std::string& out, const std::string& scratch, double& peak) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0)
        return false;
    auto spawn = [](const char* const* argv, int in, int outFd, pid_t& pid, std::initializer_list<int> closeFds) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in >= 0)
            posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        for (int fd : closeFds)
            posix_spawn_file_actions_addclose(&actions, fd);
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0;
    };
    const std::string decoderPeak = scratch + "/djpeg.peak", encoderPeak = scratch + "/cjpeg.peak";
    const char* djpeg[] = {"time", "-f", "%M", "-o", decoderPeak.c_str(), "djpeg", picture.c_str(), nullptr};
    const char* cjpeg[] = {"time", "-f", "%M", "-o", encoderPeak.c_str(), "cjpeg", "-quality", "90", nullptr};
    pid_t decoder = 0, encoder = 0;
    const bool started = spawn(djpeg, -1, pipeFds[1], decoder, {pipeFds[0], pipeFds[1], outFd}) &&
                         spawn(cjpeg, pipeFds[0], outFd, encoder, {pipeFds[0], pipeFds[1], outFd});
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::close(outFd);
    bool ok = started;
    for (pid_t pid : {decoder, encoder}) {
        if (pid <= 0)
            continue;
        int status = 0;
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    peak = std::max(TimedPeakMiB(decoderPeak), TimedPeakMiB(encoderPeak));
    return ok;
}

void BM_MergedSaveVersusDjpegCjpeg(benchmark::State& state) {
    const std::string photo = FindPhotograph();
    if (photo.empty()) {
        state.SkipWithError("no photograph: install mate-backgrounds");
        return;
    }
    const benchsupport::ScratchFolder folder("pv-merged-bench");
    const std::string picture = folder.Path() + "/picture.jpg";
    if (!MakePicture(photo, picture)) {
        state.SkipWithError("cannot make the picture");
        return;
    }
    CQuillonEditDoc doc;
    CQuillonEditView view(&doc);
    doc.SetView(&view);
    view.resize(1000, 700);
    view.show();
    if (!doc.OnOpenDocument(QFile::decodeName(picture.c_str())) || view.m_nBoxes != kTags + 1) {
        state.SkipWithError("cannot open the picture");
        return;
    }
    const QString merged = QFile::decodeName((folder.Path() + "/picture Merged.jpg").c_str());
    const std::string baseline = folder.Path() + "/baseline.jpg";
    double ours = 0, theirs = 0, ourPeak = 0, ourAdded = 0, theirPeak = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        double peak = 0;
        benchsupport::Require(RunPipeline(picture, baseline, folder.Path(), peak), "djpeg | cjpeg");
        theirPeak = std::max(theirPeak, peak);
        const auto t1 = std::chrono::steady_clock::now();
        ResetPeak();
        const double before = StatusMiB("VmRSS:");
        benchsupport::Require(view.RenderMergedImage(merged, true, true, 1.0f), "the merged save");
        const auto t2 = std::chrono::steady_clock::now();
        ourPeak = std::max(ourPeak, StatusMiB("VmHWM:"));
        ourAdded = std::max(ourAdded, StatusMiB("VmHWM:") - before);
        theirs += Seconds(t1 - t0);
        ours += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    // Where the time goes: the bands painted alone on this thread, and the output's rows encoded and
    // written alone.
    const auto p0 = std::chrono::steady_clock::now();
    CQuillonEditView::MergedScene scene = view.MakeMergedScene(view.MergedScale(1.0f));
    const IntRect out = scene.out;
    const int rows = MergedBandRows(out.Width());
    QImage band(out.Width(), rows, QImage::Format_RGB32);
    for (int top = 0; top < out.Height(); top += rows)
        view.PaintMergedRows(band, top, scene, true, true);
    const auto p1 = std::chrono::steady_clock::now();
    platform::SaveJpegInBands(QFile::encodeName(merged).toStdString(), QSize(out.Width(), out.Height()), 90,
                              platform::EvenBands(out.Height(), rows),
                              [](QImage& part, int top) {
                                  part.fill(QColor(top % 256, 128, 64));
                                  return true;
                              });
    const auto p2 = std::chrono::steady_clock::now();
    state.counters["paint_ms"] = 1000 * Seconds(p1 - p0);
    state.counters["encode_write_ms"] = 1000 * Seconds(p2 - p1);
    const double n = double(state.iterations());
    state.counters["merged_ms"] = 1000 * ours / n;
    state.counters["djpeg_cjpeg_ms"] = 1000 * theirs / n;
    state.counters["ratio"] = ours / theirs;
    benchsupport::PrintRatio("merged save of 6000x4000 with 20 tags", "djpeg | cjpeg -quality 90", 1000 * ours / n,
                             1000 * theirs / n, "ms", 2.0);
    // Ours is the whole process (the open picture included) and what the save added to it; theirs
    // the larger of the two programs.
    state.counters["merged_peak_MiB"] = ourPeak;
    state.counters["merged_added_MiB"] = ourAdded;
    state.counters["djpeg_cjpeg_peak_MiB"] = theirPeak;
    doc.SetView(nullptr);
}

BENCHMARK(BM_MergedSaveVersusDjpegCjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // The index and settings go to a scratch home, never the user's.
    const benchsupport::ScratchFolder home("pv-merged-home");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, home.Path().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (GetFilesDB().Initialize() != 1)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
