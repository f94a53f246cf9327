// Adding a folder of 2,000 pictures of 640 x 480 to a fresh index, pictures per second, against
// decoding the same files with `djpeg` in the same run: a full decode of each file is the floor
// for anything that must look at every picture it indexes.

#include "BenchSupport.h"

#include "index/CFilesDB.h"

#include "platform/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kPictures = 2000;
constexpr int kVariants = 8;
constexpr int kPerFolder = 250; // the pictures are spread over sub-folders, as in a photo tree

struct Fixture {
    benchsupport::ScratchFolder scratch{"pv-addfolderbench"};
    std::string root = scratch.Path();
    std::string pictures = root + "/pictures";
    std::vector<std::string> paths;

    Fixture() {
        std::vector<std::string> variants;
        for (int v = 0; v < kVariants; ++v)
            variants.push_back(benchsupport::MakePhotoLike(640, 480, v, {20, 20, 200}));
        for (int i = 0; i < kPictures; ++i) {
            const std::string folder = pictures + "/roll" + std::to_string(i / kPerFolder);
            std::filesystem::create_directories(folder);
            const std::string path = folder + "/img" + std::to_string(i) + ".jpg";
            platform::WriteFileAtomically(path, variants[size_t(i % kVariants)]);
            paths.push_back(path);
        }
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

void BM_Djpeg(benchmark::State& state) {
    Fixture& f = Pictures();
    for (auto _ : state) {
        for (const std::string& path : f.paths) {
            if (!benchsupport::RunDjpeg({"-bmp"}, path)) {
                state.SkipWithError("djpeg is not available");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_AddFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // The index reaches for the user's data folder where it has none of its own: keep it in ours.
    Fixture& f = Pictures();
    setenv("HOME", f.root.c_str(), 1);
    setenv("XDG_DATA_HOME", (f.root + "/share").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchsupport::PerPictureReporter reporter(kPictures, {"BM_AddFolder", "BM_Djpeg"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double add = reporter.SecondsPerPicture(0);
    const double djpeg = reporter.SecondsPerPicture(1);
    if (add > 0 && djpeg > 0) {
        std::printf("add folder: %.1f pictures per second; djpeg: %.1f per second; time ratio %.2f\n",
                    1.0 / add, 1.0 / djpeg, add / djpeg);
    }
    benchmark::Shutdown();
    return 0;
}
