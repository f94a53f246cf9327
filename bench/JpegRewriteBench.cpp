// Rewriting the annotation packet of a 50 MB JPEG, against copying the same file and flushing the
// copy as cp and sync do (copy_file_range over a truncated copy, then fsync), both in this process so
// that no process start is on either clock; the sides take turns and their medians are compared. Each
// clock ends when the old file's blocks are given back: the copy truncates the copy it overwrites, and
// the rewrite's reader, which holds the old file open, is closed inside the clock. Both files must
// come out whole.
#include "BenchRatio.h"

#include "annotation/JpegSectionFile.h"
#include "platform/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kImageBytes = 50u << 20;

std::string Segment(int marker, const std::string& body) {
    const std::size_t n = body.size() + 2;
    return std::string{'\xFF', char(marker), char(n >> 8), char(n & 0xFF)} + body;
}

// The container never decodes the scan, so random bytes stand in for 50 MB of entropy-coded data.
const std::string& Folder() {
    static const std::string dir = [] {
        std::string tmpl = "/tmp/pv-jpeg-bench-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        std::string jpeg = "\xFF\xD8";
        jpeg += Segment(0xE0, std::string("JFIF\0\x01\x01\x01\0\x48\0\x48\0\0", 14));
        jpeg += Segment(0xE1, std::string("Exif\0\0", 6) + std::string(30000, 'e'));
        jpeg += Segment(0xE9, std::string(2000, 'p'));
        jpeg += Segment(0xDB, std::string(65, '\x01'));
        jpeg += Segment(0xC0, std::string("\x08\x10\x00\x10\x00\x01\x01\x11\x00", 9));
        jpeg += Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
        // Written in slices, so that the peak memory reported is the rewrite's own.
        platform::AtomicFile out(tmpl + "/source.jpg");
        if (!out.Open() || !out.Write(jpeg))
            std::abort();
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> slice(1 << 17);
        for (std::size_t done = 0; done < kImageBytes; done += slice.size() * 8) {
            for (auto& v : slice)
                v = random();
            if (!out.Write(slice.data(), slice.size() * 8))
                std::abort();
        }
        if (!out.Write("\xFF\xD9") || !out.Commit())
            std::abort();
        return tmpl;
    }();
    return dir;
}

// What `cp source copy && sync copy` does, without the two process starts: the copy truncated and
// filled in the kernel, then flushed to the disk.
bool CopyAndSync(const std::string& source, const std::string& copy) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        if (n < 0 && errno != EINTR)
            ok = false;
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0)
        ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    return ok;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Seconds of the copy and its flush.
double TimeCopy(const std::string& source, const std::string& copy) {
    const auto t0 = std::chrono::steady_clock::now();
    benchsupport::Require(CopyAndSync(source, copy), "the copy and its flush");
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    benchsupport::Require(std::filesystem::file_size(copy) == std::filesystem::file_size(source),
                          "the copy of the whole file");
    return seconds;
}

// Seconds of the rewrite of the packet with a new one for the round.
double TimeRewrite(const std::string& source, const std::string& target, int round) {
    const std::string packet = "packet of round " + std::to_string(round) + std::string(3000, 'x');
    const auto t0 = std::chrono::steady_clock::now();
    {
        JpegSectionFile file;
        benchsupport::Require(file.ReadFile(target, JpegReadMetadata | JpegReadImage) &&
                                  file.SetSectionText(packet, file.FindSection(JpegMarkerAPP9)) &&
                                  file.WriteFile(target),
                              "the packet rewrite");
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    // The whole picture with its new packet in place of the old one.
    const auto expected = double(std::filesystem::file_size(source)) - 2000 + double(packet.size());
    benchsupport::Require(std::abs(double(std::filesystem::file_size(target)) - expected) < 64,
                          "the rewrite wrote the whole file");
    return seconds;
}

void BM_RewritePacketVersusCopy(benchmark::State& state) {
    const std::string source = Folder() + "/source.jpg";
    const std::string copy = Folder() + "/copy.jpg";
    const std::string target = Folder() + "/target.jpg";
    if (!CopyAndSync(source, target))
        state.SkipWithError("the first copy failed");
    std::vector<double> copies, rewrites;
    for (auto _ : state) {
        // Each side first every other round.
        const int round = int(rewrites.size()) + 1;
        if (round % 2 == 1)
            copies.push_back(TimeCopy(source, copy));
        rewrites.push_back(TimeRewrite(source, target, round));
        if (round % 2 == 0)
            copies.push_back(TimeCopy(source, copy));
        state.SetIterationTime(rewrites.back());
    }
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    const double copyMs = 1000 * benchsupport::Median(copies);
    const double rewriteMs = 1000 * benchsupport::Median(rewrites);
    state.counters["copy_sync_median_ms"] = copyMs;
    state.counters["rewrite_median_ms"] = rewriteMs;
    state.counters["ratio"] = rewriteMs / copyMs;
    state.counters["peak_rss_MB"] = double(self.ru_maxrss) / 1024;
    state.counters["file_MB"] = double(kImageBytes) / (1 << 20);
    benchsupport::PrintRatio("packet rewrite of a 50 MB JPEG", "cp + sync, in-process", rewriteMs, copyMs,
                             "ms", 1.5);
}

BENCHMARK(BM_RewritePacketVersusCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
