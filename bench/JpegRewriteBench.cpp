// Rewriting the annotation packet of a 50 MB JPEG, against copying the same file with cp and
// flushing the copy with sync, both measured in the same run. Each clock ends when the old file's
// blocks are given back: cp truncates the copy it overwrites, and the rewrite's reader, which holds
// the old file open, is closed inside the clock. Both files must come out whole.
#include "BenchRatio.h"

#include "annotation/JpegSectionFile.h"
#include "platform/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

bool Run(std::initializer_list<const char*> args) {
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_RewritePacketVersusCopy(benchmark::State& state) {
    const std::string source = Folder() + "/source.jpg";
    const std::string copy = Folder() + "/copy.jpg";
    const std::string target = Folder() + "/target.jpg";
    if (!Run({"cp", source.c_str(), target.c_str()}))
        state.SkipWithError("cp failed");
    double copySeconds = 0;
    double rewriteSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchsupport::Require(Run({"cp", source.c_str(), copy.c_str()}) && Run({"sync", copy.c_str()}),
                              "cp and sync");
        const auto t1 = std::chrono::steady_clock::now();
        const std::string packet = "packet of round " + std::to_string(++round) + std::string(3000, 'x');
        {
            JpegSectionFile file;
            benchsupport::Require(file.ReadFile(target, JpegReadMetadata | JpegReadImage) &&
                                      file.SetSectionText(packet, file.FindSection(JpegMarkerAPP9)) &&
                                      file.WriteFile(target),
                                  "the packet rewrite");
        }
        const auto t2 = std::chrono::steady_clock::now();
        // Both wrote the whole picture: the copy byte for byte, the rewrite with its new packet.
        const auto sourceBytes = std::filesystem::file_size(source);
        benchsupport::Require(std::filesystem::file_size(copy) == sourceBytes, "cp wrote the whole file");
        const auto expected = double(sourceBytes) - 2000 + double(packet.size()); // the new packet in place
        benchsupport::Require(std::abs(double(std::filesystem::file_size(target)) - expected) < 64,
                              "the rewrite wrote the whole file");
        copySeconds += Seconds(t1 - t0);
        rewriteSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    const double n = double(state.iterations());
    state.counters["copy_sync_ms"] = 1000 * copySeconds / n;
    state.counters["rewrite_ms"] = 1000 * rewriteSeconds / n;
    state.counters["ratio"] = rewriteSeconds / copySeconds;
    state.counters["peak_rss_MB"] = double(self.ru_maxrss) / 1024;
    state.counters["file_MB"] = double(kImageBytes) / (1 << 20);
    benchsupport::PrintRatio("packet rewrite of a 50 MB JPEG", "cp + sync", 1000 * rewriteSeconds / n,
                             1000 * copySeconds / n, "ms", 1.5);
}

BENCHMARK(BM_RewritePacketVersusCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Run({"rm", "-rf", Folder().c_str()});
    return 0;
}
