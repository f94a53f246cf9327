// Thumbnails per second for 200 pictures of 12 megapixels, against `djpeg -scale 1/8` of the same
// files in the same run: djpeg's reduced decode is the floor any thumbnailer of a JPEG stands on.

#include "BenchRatio.h"
#include "BenchSupport.h"

#include "index/ThumbnailCache.h"

#include "platform/AtomicFile.h"
#include "platform/Image.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPictures = 200;
constexpr int kVariants = 8;

// Writes the pictures once into a scratch folder; folder is read from scratch after scratch is
// built, because members initialise in declaration order.
struct Fixture {
    benchsupport::ScratchFolder scratch{"pv-thumbbench"};
    std::string folder = scratch.Path();
    std::vector<std::string> pictures;

    Fixture() {
        std::vector<std::string> variants;
        // 4000 × 3000 gives the 12 megapixels being measured; the index v makes each of the 8
        // encodings differ.
        for (int v = 0; v < kVariants; ++v)
            variants.push_back(benchsupport::MakePhotoLike(4000, 3000, v, {40, 50, 600}));
        for (int i = 0; i < kPictures; ++i) {
            const std::string path = folder + "/picture" + std::to_string(i) + ".jpg";
            // Each of the 8 variants goes to 25 of the 200 files (i % 8), so the decoder sees
            // varied content without 200 separate encodings.
            platform::WriteFileAtomically(path, variants[size_t(i % kVariants)]);
            pictures.push_back(path);
        }
    }
};

// A function-local static: the 200 files are written on the first benchmark's first call, before
// its timed loop, and both benchmarks share them.
Fixture& Pictures() {
    static Fixture fixture;
    return fixture;
}

void BM_Thumbnails(benchmark::State& state) {
    Fixture& f = Pictures();
    // Every thumbnail overwrites the same file, so the run measures making and saving and does not
    // fill the folder.
    const std::string thumb = f.folder + "/thumb.tb";
    for (auto _ : state) {
        for (const std::string& path : f.pictures) {
            platform::Image picture;
            benchsupport::Require(MakeThumbnail(path, picture) && SaveThumbnail(picture, thumb), "a thumbnail");
        }
    }
    // Items are pictures, so 3 iterations count as 600 items.
    state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_DjpegScaleEighth(benchmark::State& state) {
    Fixture& f = Pictures();
    for (auto _ : state) {
        for (const std::string& path : f.pictures) {
            benchsupport::Require(benchsupport::RunDjpeg({"-scale", "1/8", "-bmp"}, path), "djpeg");
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

// Uses wall-clock time rather than the CPU time of the calling thread, so both sides are measured
// the same way per picture.
BENCHMARK(BM_Thumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DjpegScaleEighth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::PerPictureReporter reporter(kPictures, {"BM_Thumbnails", "BM_DjpegScaleEighth"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Indexes 0 and 1 follow the order of the names given to the reporter.
    const double thumb = reporter.SecondsPerPicture(0);
    const double djpeg = reporter.SecondsPerPicture(1);
    benchsupport::Require(thumb > 0 && djpeg > 0, "both sides of the thumbnail benchmark");
    // With 0.02 s per thumbnail and 0.01 s per djpeg run, this prints 50.0 and 100.0 per second
    // and a ratio of 2.00.
    std::printf("thumbnails: %.1f per second; djpeg -scale 1/8: %.1f per second; time ratio %.2f\n", 1.0 / thumb,
                1.0 / djpeg, thumb / djpeg);
    benchsupport::PrintRatio("thumbnails of 200 pictures of 12 MP", "djpeg -scale 1/8", thumb * 1000, djpeg * 1000,
                             "ms per picture", 1.5);
    benchmark::Shutdown();
    return 0;
}
