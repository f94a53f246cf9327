// Thumbnails per second for 200 pictures of 12 megapixels, against `djpeg -scale 1/8` of the same
// files in the same run: djpeg's reduced decode is the floor any thumbnailer of a JPEG stands on.

#include "index/ThumbnailCache.h"

#include "platform/AtomicFile.h"
#include "platform/Image.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kPictures = 200;
constexpr int kVariants = 8;

struct Fixture {
    std::string folder;
    std::vector<std::string> pictures;

    Fixture() {
        char pattern[] = "/tmp/pv-thumbbench-XXXXXX";
        folder = ::mkdtemp(pattern) ? pattern : "";
        std::vector<std::string> variants;
        for (int v = 0; v < kVariants; ++v)
            variants.push_back(MakePhotoLike(4000, 3000, v));
        for (int i = 0; i < kPictures; ++i) {
            const std::string path = folder + "/picture" + std::to_string(i) + ".jpg";
            platform::WriteFileAtomically(path, variants[size_t(i % kVariants)]);
            pictures.push_back(path);
        }
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Smooth gradients, shapes and fine noise, so the entropy resembles a photograph's.
    static std::string MakePhotoLike(int w, int h, int seed) {
        QImage img(w, h, QImage::Format_RGB32);
        std::srand(unsigned(seed + 1));
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int n = std::rand() % 24;
                row[x] = qRgb((x * 255 / w + n + seed * 20) & 0xFF, (y * 255 / h + n) & 0xFF,
                              (128 + n * 3) & 0xFF);
            }
        }
        QPainter p(&img);
        for (int i = 0; i < 40; ++i)
            p.fillRect(std::rand() % w, std::rand() % h, 50 + std::rand() % 600, 50 + std::rand() % 600,
                       QColor(std::rand() % 256, std::rand() % 256, std::rand() % 256));
        p.end();
        std::string bytes;
        platform::Image(img).EncodeJpeg(bytes, 90);
        return bytes;
    }
};

Fixture& Pictures() {
    static Fixture fixture;
    return fixture;
}

double g_thumbSecondsPerPicture = 0;
double g_djpegSecondsPerPicture = 0;

void BM_Thumbnails(benchmark::State& state) {
    Fixture& f = Pictures();
    const std::string thumb = f.folder + "/thumb.tb";
    for (auto _ : state) {
        for (const std::string& path : f.pictures) {
            platform::Image picture;
            if (!MakeThumbnail(path, picture) || !SaveThumbnail(picture, thumb)) {
                state.SkipWithError("thumbnail failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

bool RunDjpeg(const std::string& path) {
    const char* argv[] = {"djpeg", "-scale", "1/8", "-bmp", "-outfile", "/dev/null", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DjpegScaleEighth(benchmark::State& state) {
    Fixture& f = Pictures();
    for (auto _ : state) {
        for (const std::string& path : f.pictures) {
            if (!RunDjpeg(path)) {
                state.SkipWithError("djpeg is not available");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_Thumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DjpegScaleEighth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the time per picture of each benchmark for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double perPicture = run.real_accumulated_time / double(run.iterations) / kPictures;
            if (run.benchmark_name().rfind("BM_Thumbnails", 0) == 0)
                g_thumbSecondsPerPicture = perPicture;
            else if (run.benchmark_name().rfind("BM_DjpegScaleEighth", 0) == 0)
                g_djpegSecondsPerPicture = perPicture;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_thumbSecondsPerPicture > 0 && g_djpegSecondsPerPicture > 0) {
        std::printf("thumbnails: %.1f per second; djpeg -scale 1/8: %.1f per second; time ratio %.2f\n",
                    1.0 / g_thumbSecondsPerPicture, 1.0 / g_djpegSecondsPerPicture,
                    g_thumbSecondsPerPicture / g_djpegSecondsPerPicture);
    }
    benchmark::Shutdown();
    return 0;
}
