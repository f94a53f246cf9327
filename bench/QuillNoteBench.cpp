// The note on a full packet: about 400 tags in close to 64 KB, the most a picture can carry. The
// ratio: the note's save of that packet into its picture, against the section reader writing the
// same packet text into a copy of the same file; the sides take turns and their medians compared.
#include "annotation/CQuillNote.h"

#include "BenchRatio.h"

#include "annotation/JpegSectionFile.h"
#include "platform/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The most tags tried; FullJpeg stops earlier if the packet would pass 65,000 bytes, so the real
// count comes from GetTagCount.
constexpr int kTags = 400;

// Frames body as a JPEG segment whose two-byte big-endian length counts itself plus the body: a
// 14-byte body gives 16, written as 0x00 0x10.
std::string Segment(uint8_t marker, const std::string& body) {
    const size_t len = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(len >> 8),
                       static_cast<char>(len & 0xFF)} +
           body;
}

std::string PlainJpeg() {
    std::string jpeg = "\xFF\xD8";
    jpeg += Segment(0xE0, std::string("JFIF\0\x01\x02\x01\x00\x48\x00\x48\x00\x00", 14));
    jpeg += Segment(0xDB, std::string(65, '\x01'));
    jpeg += Segment(0xC0, std::string("\x08\x06\x40\x04\xB0\x01\x01\x11\x00", 9));
    jpeg += Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    jpeg += std::string(200000, '\x5A') + "\xFF\xD9";
    return jpeg;
}

// A picture of 1600 x 1200 whose packet holds as many of kTags tags (every fortieth with a region) as
// fit into 65,000 bytes, with a caption, styles and a mat.
const std::string& FullJpeg() {
    // Built once, on the first call, as a function-local static that the language initialises only
    // once; BM_Load calls FullJpeg before its loop so this build is never timed.
    static const std::string jpeg = [] {
        CQuillNote note;
        note.LoadFromBytes(PlainJpeg(), false);
        note.SetImageSize(1600, 1200);
        note.SetDisplaySize(800, 600);
        note.SetCaption(CaptionInfo{10, 10, 300, 40, "A caption for the whole picture"});
        note.SetTagColor(0x00FFFF);
        note.SetMatte(-10, -10, 810, 610, false);
        for (int i = 0; i < kTags; ++i) {
            TagInfo tag;
            // Spreads the tags over the picture: i = 100 gives x 100 and y 200. Every fortieth tag
            // (0, 40, … 360) also gets a rectangular region.
            tag.x = i % 700;
            tag.y = (i * 7) % 500;
            tag.width = 120;
            tag.height = 40;
            if (i % 40 == 0)
                tag.region = {tag.x + 5, tag.y + 5, 60, 40, RegionKindRect};
            tag.text = "Tag " + std::to_string(i);
            // Keeps the note as it was, so a tag that pushes the packet past 65,000 bytes can be
            // undone. The size is measured on a copy rebuilt with RebuildPacket, which leaves the
            // note as AddTag left it.
            const CQuillNote before = note;
            note.AddTag(tag);
            CQuillNote normalised = note;
            normalised.RebuildPacket(false);
            if (normalised.GetPacketText().size() > 65000) {
                note = before;
                break;
            }
        }
        std::string out;
        // The packet is saved into a fresh PlainJpeg, so the result holds only what was built
        // here.
        note.SaveToJpegBytes(PlainJpeg(), out, false);
        return out;
    }();
    return jpeg;
}

// Each call loads the full picture again and sets the sizes FullJpeg used, so no benchmark sees
// another's changes.
CQuillNote LoadedNote() {
    CQuillNote note;
    note.LoadFromBytes(FullJpeg(), true);
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(800, 600);
    return note;
}

void BM_Load(benchmark::State& state) {
    FullJpeg();
    for (auto _ : state) {
        CQuillNote note;
        benchmark::DoNotOptimize(note.LoadFromBytes(FullJpeg(), true));
    }
    // Taken after the timed loop from fresh loads, so they add nothing to the timing.
    state.counters["packet_bytes"] = static_cast<double>(LoadedNote().GetPacketText().size());
    state.counters["tags"] = LoadedNote().GetTagCount();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_ReadAllTags(benchmark::State& state) {
    CQuillNote note = LoadedNote();
    for (auto _ : state) {
        const int32_t count = note.GetTagCount();
        for (int32_t i = 0; i < count; ++i) {
            TagInfo tag;
            benchmark::DoNotOptimize(note.GetTag(i, tag));
        }
    }
}
BENCHMARK(BM_ReadAllTags)->Unit(benchmark::kMillisecond);

void BM_RotateLeftAndRight(benchmark::State& state) {
    CQuillNote note = LoadedNote();
    for (auto _ : state) {
        note.RotateLeft();
        note.RotateRight();
    }
}
BENCHMARK(BM_RotateLeftAndRight)->Unit(benchmark::kMillisecond);

void BM_SaveToMemory(benchmark::State& state) {
    CQuillNote note = LoadedNote();
    // out is reused across iterations, and each save starts from the full picture.
    std::string out;
    for (auto _ : state)
        benchmark::DoNotOptimize(note.SaveToJpegBytes(FullJpeg(), out, false));
}
BENCHMARK(BM_SaveToMemory)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quillnote-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The folder is named after the process id. The note saves over the file it reads from, so
    // every iteration rewrites that one file.
    const std::string path = (dir / "full.jpg").string();
    platform::WriteFileAtomically(path, FullJpeg());
    CQuillNote note = LoadedNote();
    for (auto _ : state)
        benchmark::DoNotOptimize(note.SaveToFile(path, path, false));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_SaveToFileVersusRewrite(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quillnote-ratio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string notePath = (dir / "note.jpg").string();
    const std::string rewritePath = (dir / "rewrite.jpg").string();
    CQuillNote note = LoadedNote();
    // Taken once, so every rewrite writes the same packet text the note saves.
    const std::string packet = note.GetPacketText();
    benchsupport::Require(platform::WriteFileAtomically(notePath, FullJpeg()) &&
                              platform::WriteFileAtomically(rewritePath, FullJpeg()),
                          "the two pictures");
    auto timeSave = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        benchsupport::Require(note.SaveToFile(notePath, notePath, false), "the note's save");
        return Seconds(std::chrono::steady_clock::now() - t0);
    };
    auto timeRewrite = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        {
            // The section file lives in its own block, so its teardown also falls inside the timed
            // span.
            JpegSectionFile file;
            benchsupport::Require(file.ReadFile(rewritePath, JpegReadMetadata | JpegReadImage) &&
                                      file.SetSectionText(packet, file.FindSection(JpegMarkerAPP9)) &&
                                      file.WriteFile(rewritePath),
                                  "the packet rewrite");
        }
        return Seconds(std::chrono::steady_clock::now() - t0);
    };
    std::vector<double> saves, rewrites;
    for (auto _ : state) {
        // Alternates which side goes first: iteration 0 finds saves empty and saves first,
        // iteration 1 finds one save and rewrites first, and so on.
        const bool saveFirst = saves.size() % 2 == 0;
        if (saveFirst)
            saves.push_back(timeSave());
        rewrites.push_back(timeRewrite());
        if (!saveFirst)
            saves.push_back(timeSave());
        // The reported time is the save alone; the rewrite shows up only in the ratio printed
        // below.
        state.SetIterationTime(saves.back());
    }
    CQuillNote saved;
    // After all saves, the picture must reload with as many tags as the note had.
    benchsupport::Require(saved.LoadFromFile(notePath, false) && saved.GetTagCount() == note.GetTagCount(),
                          "the saved picture holds every tag");
    std::filesystem::remove_all(dir);
    benchsupport::PrintRatio("save of a full packet (" + std::to_string(note.GetTagCount()) + " tags)",
                             "packet rewrite", 1000 * benchsupport::Median(saves),
                             1000 * benchsupport::Median(rewrites), "ms", 1.5);
}
// 101 iterations give 101 timings per side, with the save first in 51 of them.
BENCHMARK(BM_SaveToFileVersusRewrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);

} // namespace

BENCHMARK_MAIN();
