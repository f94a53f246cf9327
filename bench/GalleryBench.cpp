// A whole gallery of 200 pictures of about 9 megapixels with the default settings (800-pixel copies
// at quality 80 with their notes, 100-pixel thumbnails, pages and index), against vipsthumbnail
// making the same copies, and the thumbnails from those copies, as JPEGs of quality 80, 50 files to a
// process as a user would script it, on every allowed core (xargs -P), in the same run. The sides take
// turns, each as many times, and their medians are compared. Each side starts from an empty folder and
// must have written a copy and a thumbnail of every picture.
// The pictures are cut from the photographs of a Debian wallpaper package (bench/run.sh installs
// it) at varied windows, some mirrored; without one, photo-like pictures are drawn instead.

#include "BenchRatio.h"
#include "BenchSupport.h"

#include "export/GalleryReporter.h"
#include "export/GalleryRun.h"
#include "export/GallerySettings.h"
#include "platform/AtomicFile.h"
#include "platform/CpuSet.h"
#include "platform/Image.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPictures = 200;
constexpr int kWidth = 3600;
constexpr int kHeight = 2500;

class SilentReporter : public GalleryReporter {
public:
    void SetStatusText(const std::string&) override {}
    void SetProgress(int) override {}
    int AskOverwrite(const std::string&, const std::string&) override { return 1109; }
    bool AskContinue(const std::string&, const std::string&) override { return true; }
    void ShowMessage(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void ShowEndPage(GalleryEndPage) override {}
    bool IsStopRequested() override { return false; }
    int RunOnUiThread(const std::function<int()>& fn) override { return fn(); }
};

std::vector<std::string> WallpaperPhotos() {
    std::vector<std::string> found;
    for (const char* root : {"/usr/share/wallpapers", "/usr/share/backgrounds"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (it->is_regular_file() && (ext == ".jpg" || ext == ".jpeg" || ext == ".png"))
                found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Picture i: a window of a photograph scaled to kWidth x kHeight, mirrored on every third.
std::string CutPicture(const QImage& photo, int i) {
    const int w = photo.width() * (60 + (i * 7) % 40) / 100;
    const int h = std::min(photo.height(), w * kHeight / kWidth);
    const int x = (photo.width() - w) * ((i * 13) % 10) / 10;
    const int y = (photo.height() - h) * ((i * 17) % 10) / 10;
    QImage cut =
        photo.copy(x, y, w, h).scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (i % 3 == 0)
        cut = cut.mirrored(true, false);
    std::string bytes;
    platform::Image(cut).EncodeJpeg(bytes, 90);
    return bytes;
}

struct Fixture {
    benchsupport::ScratchFolder scratch{"pv-gallerybench"};
    std::string source = scratch.Path() + "/source/";
    std::vector<std::string> pictures;
    bool fromPhotographs = false;

    Fixture() {
        fs::create_directories(source);
        std::vector<QImage> photos;
        for (const std::string& path : WallpaperPhotos()) {
            QImage photo(QString::fromStdString(path));
            if (photo.width() >= 1920 && photo.height() >= 1080)
                photos.push_back(photo.convertToFormat(QImage::Format_RGB32));
            if (photos.size() == 12)
                break;
        }
        fromPhotographs = !photos.empty();
        for (int i = 0; i < kPictures; ++i) {
            const std::string bytes =
                fromPhotographs ? CutPicture(photos[std::size_t(i) % photos.size()], i)
                                : benchsupport::MakePhotoLike(kWidth, kHeight, i % 8, {40, 50, 600});
            const std::string path = source + "picture" + std::to_string(i) + ".jpg";
            platform::WriteFileAtomically(path, bytes);
            pictures.push_back(path);
        }
    }
};

Fixture& Pictures() {
    static Fixture fixture;
    return fixture;
}

// The JPEG files written under a folder.
int JpegsUnder(const std::string& folder) {
    int count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        count += it->is_regular_file() && it->file_size() > 0 && (ext == ".jpg" || ext == ".JPG");
    }
    return count;
}

void Empty(const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Seconds for the gallery of every picture into an empty folder.
double RunGallery(const Fixture& f, const std::string& dest) {
    Empty(dest);
    const auto t0 = std::chrono::steady_clock::now();
    GallerySettings settings; // the defaults: 800-pixel copies at 80, 100-pixel thumbnails
    settings.SetFileList(&f.pictures, "", GallerySettings::FolderMode);
    settings.DestinationFolder = dest;
    settings.OverwriteFlag = true;
    SilentReporter reporter;
    GalleryRun run(settings, reporter);
    benchsupport::Require(run.RunExport(), "the gallery");
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    benchsupport::Require(JpegsUnder(dest) >= 2 * kPictures,
                          "the gallery wrote a copy and a thumbnail of each picture");
    return seconds;
}

// Seconds for vipsthumbnail's copies and thumbnails into an empty folder, as a user would script
// them: the thumbnails from the 800-pixel copies just made, not from the full pictures again.
double RunVips(const Fixture& f, const std::string& out) {
    const std::string script = f.scratch.Path() + "/batch.sh";
    std::ofstream(script) << "set -e\n"
                             "vipsthumbnail -s 800x800 -o '" +
                                 out +
                                 "%s.jpg[Q=80]' \"$@\"\n"
                                 "for picture; do shift; set -- \"$@\" '" +
                                 out +
                                 "'\"${picture##*/}\"; done\n"
                                 "vipsthumbnail -s 100x100 -o '" +
                                 out + "%s_t.jpg[Q=80]' \"$@\"\n";
    const std::string command = "ls " + f.source + "*.jpg | xargs -P " +
                                std::to_string(platform::UsableCores()) + " -n 50 sh " + script;
    Empty(out);
    const auto t0 = std::chrono::steady_clock::now();
    benchsupport::Require(std::system(command.c_str()) == 0, "vipsthumbnail (package libvips-tools)");
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    benchsupport::Require(JpegsUnder(out) == 2 * kPictures,
                          "vipsthumbnail wrote a copy and a thumbnail of each picture");
    return seconds;
}

std::vector<double> g_ours, g_vips;

// One round of each side, the side that goes first changing every round.
void BM_GalleryVersusVips(benchmark::State& state) {
    Fixture& f = Pictures();
    const std::string dest = f.scratch.Path() + "/gallery/";
    const std::string out = f.scratch.Path() + "/vips/";
    for (auto _ : state) {
        const bool oursFirst = g_ours.size() % 2 == 0;
        if (oursFirst)
            g_ours.push_back(RunGallery(f, dest));
        g_vips.push_back(RunVips(f, out));
        if (!oursFirst)
            g_ours.push_back(RunGallery(f, dest));
        state.SetIterationTime(g_ours.back());
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_GalleryVersusVips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // page fonts
    benchmark::Initialize(&argc, argv);
    Pictures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ours = benchsupport::Median(g_ours) / kPictures;
    const double vips = benchsupport::Median(g_vips) / kPictures;
    benchsupport::Require(ours > 0 && vips > 0, "both sides of the gallery benchmark");
    std::printf(
        "gallery of %d pictures (%s): %.1f ms per picture; vipsthumbnail, 50 files a process: %.1f ms per "
        "picture; medians of %zu interleaved runs each, time ratio %.2f on %u cores\n",
        kPictures, Pictures().fromPhotographs ? "cut from wallpaper photographs" : "drawn", ours * 1000,
        vips * 1000, g_ours.size(), ours / vips, platform::UsableCores());
    benchsupport::PrintRatio("gallery of 200 pictures of 9 MP", "vipsthumbnail, thumbs from copies",
                             ours * 1000, vips * 1000, "ms per picture", 1.5);
    return 0;
}
