// Adding a folder of 2,000 pictures of 640 x 480 to a fresh index, pictures per second, against
// decoding the same files with `djpeg` in the same run: a full decode of each file is the floor
// for anything that must look at every picture it indexes.

#include "index/CFilesDB.h"

#include "platform/AtomicFile.h"
#include "platform/Image.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kPictures = 2000;
constexpr int kVariants = 8;
constexpr int kPerFolder = 250; // the pictures are spread over sub-folders, as in a photo tree

struct Fixture {
    std::string root;
    std::string pictures;
    std::vector<std::string> paths;

    Fixture() {
        char pattern[] = "/tmp/pv-addfolderbench-XXXXXX";
        root = ::mkdtemp(pattern) ? pattern : "";
        pictures = root + "/pictures";
        std::vector<std::string> variants;
        for (int v = 0; v < kVariants; ++v)
            variants.push_back(MakePhotoLike(640, 480, v));
        for (int i = 0; i < kPictures; ++i) {
            const std::string folder = pictures + "/roll" + std::to_string(i / kPerFolder);
            std::filesystem::create_directories(folder);
            const std::string path = folder + "/img" + std::to_string(i) + ".jpg";
            platform::WriteFileAtomically(path, variants[size_t(i % kVariants)]);
            paths.push_back(path);
        }
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Gradients, shapes and fine noise, so the entropy resembles a photograph's.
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
        for (int i = 0; i < 20; ++i)
            p.fillRect(std::rand() % w, std::rand() % h, 20 + std::rand() % 200, 20 + std::rand() % 200,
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

// Waits for the worker's final call and counts the pictures it added.
struct RunWatch {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    int added = 0;

    static int Progress(int32_t value, const std::string*, int32_t done, void* userData) {
        auto* self = static_cast<RunWatch*>(userData);
        std::lock_guard guard(self->lock);
        if (done) {
            self->done = true;
            self->ended.notify_all();
        } else if (value > 0) {
            ++self->added;
        }
        return 0;
    }
    void Wait() {
        std::unique_lock guard(lock);
        ended.wait(guard, [this] { return done; });
    }
};

double g_addSecondsPerPicture = 0;
double g_djpegSecondsPerPicture = 0;

void BM_AddFolder(benchmark::State& state) {
    Fixture& f = Pictures();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every run starts from an empty index of its own.
        const std::string data = f.root + "/data" + std::to_string(run++) + "/";
        std::filesystem::create_directories(data);
        auto index = std::make_unique<CFilesDB>();
        index->SetDataFolder(data);
        index->Initialize();
        RunWatch watch;
        state.ResumeTiming();

        if (!index->StartAddFolder(f.pictures, &RunWatch::Progress, &watch)) {
            state.SkipWithError("the worker did not start");
            return;
        }
        watch.Wait();
        index->StopAddFolder();

        state.PauseTiming();
        index.reset();
        std::error_code ignored;
        std::filesystem::remove_all(data, ignored);
        state.ResumeTiming();
        if (watch.added != kPictures) {
            state.SkipWithError("not every picture was added");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

bool RunDjpeg(const std::string& path) {
    const char* argv[] = {"djpeg", "-bmp", "-outfile", "/dev/null", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Djpeg(benchmark::State& state) {
    Fixture& f = Pictures();
    for (auto _ : state) {
        for (const std::string& path : f.paths) {
            if (!RunDjpeg(path)) {
                state.SkipWithError("djpeg is not available");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_AddFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Keeps the time per picture of each benchmark for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double perPicture = run.real_accumulated_time / double(run.iterations) / kPictures;
            if (run.benchmark_name().rfind("BM_AddFolder", 0) == 0)
                g_addSecondsPerPicture = perPicture;
            else if (run.benchmark_name().rfind("BM_Djpeg", 0) == 0)
                g_djpegSecondsPerPicture = perPicture;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    // The index reaches for the user's data folder where it has none of its own: keep it in ours.
    Fixture& f = Pictures();
    setenv("HOME", f.root.c_str(), 1);
    setenv("XDG_DATA_HOME", (f.root + "/share").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_addSecondsPerPicture > 0 && g_djpegSecondsPerPicture > 0) {
        std::printf("add folder: %.1f pictures per second; djpeg: %.1f per second; time ratio %.2f\n",
                    1.0 / g_addSecondsPerPicture, 1.0 / g_djpegSecondsPerPicture,
                    g_addSecondsPerPicture / g_djpegSecondsPerPicture);
    }
    benchmark::Shutdown();
    return 0;
}
