#pragma once

// Shared by the benchmarks that time our work against djpeg: pictures like photographs in a
// scratch folder, running djpeg, and a reporter that keeps the time per picture of each run.

#include "platform/Image.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace benchsupport {

// A folder under /tmp, removed with everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        m_path = ::mkdtemp(pattern.data()) ? pattern : "";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The rectangles painted over a photo-like picture: how many, and the range of their sides.
struct Shapes {
    int count;
    int minSide;
    int sideRange;
};

// Gradients, shapes and fine noise, so the entropy resembles a photograph's; a JPEG of quality 90.
inline std::string MakePhotoLike(int w, int h, int seed, Shapes shapes) {
    QImage img(w, h, QImage::Format_RGB32);
    std::srand(unsigned(seed + 1));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = std::rand() % 24;
            row[x] =
                qRgb((x * 255 / w + n + seed * 20) & 0xFF, (y * 255 / h + n) & 0xFF, (128 + n * 3) & 0xFF);
        }
    }
    QPainter p(&img);
    for (int i = 0; i < shapes.count; ++i)
        p.fillRect(std::rand() % w, std::rand() % h, shapes.minSide + std::rand() % shapes.sideRange,
                   shapes.minSide + std::rand() % shapes.sideRange,
                   QColor(std::rand() % 256, std::rand() % 256, std::rand() % 256));
    p.end();
    std::string bytes;
    platform::Image(img).EncodeJpeg(bytes, 90);
    return bytes;
}

// Decodes the file with djpeg and the options, the output thrown away; false when djpeg cannot
// run or fails.
inline bool RunDjpeg(std::initializer_list<const char*> options, const std::string& path) {
    std::vector<const char*> argv{"djpeg"};
    argv.insert(argv.end(), options);
    argv.insert(argv.end(), {"-outfile", "/dev/null", path.c_str(), nullptr});
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Keeps the time per picture of the benchmarks whose names start with the given prefixes, for the
// ratio printed at the end.
class PerPictureReporter : public benchmark::ConsoleReporter {
public:
    PerPictureReporter(int pictures, std::vector<std::string> prefixes)
        : m_pictures(pictures), m_prefixes(std::move(prefixes)), m_seconds(m_prefixes.size(), 0.0) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double perPicture = run.real_accumulated_time / double(run.iterations) / m_pictures;
            for (size_t i = 0; i < m_prefixes.size(); ++i)
                if (run.benchmark_name().rfind(m_prefixes[i], 0) == 0) {
                    m_seconds[i] = perPicture;
                    break;
                }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Seconds per picture of the benchmark of prefixes[i]; 0 when it did not run.
    double SecondsPerPicture(size_t i) const { return m_seconds[i]; }

private:
    int m_pictures;
    std::vector<std::string> m_prefixes;
    std::vector<double> m_seconds;
};

} // namespace benchsupport
