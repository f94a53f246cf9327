// Adding folders to the index, in the same run as the baselines they are held against:
// - 200 photo-like 9-megapixel pictures added to a fresh index, against `djpeg -scale 1/8` on the
//   same files run by `xargs -P <cores>`, the reduced decode a thumbnail needs, on every core; each
//   with its CPU time over its wall time;
// - 2,000 small pictures added to a fresh index, then the same folder added again unchanged;
// - while the large pictures are added: the slowest comment edit and search of another thread.

#include "BenchRatio.h"
#include "BenchSupport.h"

#include "index/CFilesDB.h"
#include "index/Database.h"

#include "platform/AtomicFile.h"
#include "platform/CpuSet.h"


#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLargePictures = 200;
constexpr int kLargeWidth = 3648, kLargeHeight = 2432; // 8.9 megapixels
constexpr int kSmallPictures = 2000;
constexpr int kVariants = 8;
constexpr int kPerFolder = 250;
constexpr int kRuns = 2;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall and CPU seconds of one measured step.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

std::vector<std::string> WritePictures(const std::string& folder, int count, int w, int h,
                                       benchsupport::Shapes shapes) {
    std::vector<std::string> variants;
    for (int v = 0; v < kVariants; ++v)
        variants.push_back(benchsupport::MakePhotoLike(w, h, v, shapes));
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string sub = folder + "/roll" + std::to_string(i / kPerFolder);
        std::filesystem::create_directories(sub);
        paths.push_back(sub + "/img" + std::to_string(i) + ".jpg");
        platform::WriteFileAtomically(paths.back(), variants[size_t(i % kVariants)], nullptr, false);
    }
    return paths;
}

// Waits for the worker's final call and counts the pictures it reported.
struct RunWatch {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    int reported = 0;

    static int Progress(int32_t value, const std::string* text, int32_t done, void* userData) {
        auto* self = static_cast<RunWatch*>(userData);
        std::lock_guard guard(self->lock);
        if (done) {
            self->done = true;
            self->ended.notify_all();
        } else if (value > 0 || (value == 0 && text && text->size() > 4 &&
                                 text->compare(text->size() - 4, 4, ".jpg") == 0)) {
            ++self->reported;
        }
        return 0;
    }
    void Wait() {
        std::unique_lock guard(lock);
        ended.wait(guard, [this] { return done; });
    }
};

// One add-folder run on the index; false when not every picture was reported.
bool AddFolder(CFilesDB& index, const std::string& folder, int expected, Timing& timing) {
    RunWatch watch;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    if (!index.StartAddFolder(folder, &RunWatch::Progress, &watch))
        return false;
    watch.Wait();
    index.StopAddFolder();
    timing.wall = Seconds(Clock::now() - start);
    timing.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
    return watch.reported == expected;
}

std::unique_ptr<CFilesDB> FreshIndex(const std::string& data) {
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    auto index = std::make_unique<CFilesDB>();
    index->SetDataFolder(data);
    index->Initialize();
    return index;
}

// djpeg -scale 1/8 over every file, one process per file, as many at a time as there are cores.
bool DjpegOnEveryCore(const std::string& listFile, Timing& timing) {
    const std::string cores = std::to_string(int(platform::UsableCores()));
    const char* argv[] = {"xargs", "-0",     "-a",  listFile.c_str(), "-P",        cores.c_str(), "-n", "1",
                          "djpeg", "-scale", "1/8", "-outfile",       "/dev/null", nullptr};
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawnp(&pid, "xargs", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    timing.wall = Seconds(Clock::now() - start);
    timing.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
    return ok;
}

// Another thread edits a comment and searches every 20 ms while an add runs; the slowest of each.
class SideWork {
public:
    SideWork(CFilesDB& index, std::string picture) : m_index(index), m_picture(std::move(picture)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~SideWork() {
        m_running = false;
        m_thread.join();
    }
    double WorstCommentMs() const { return m_worstComment; }
    double WorstSearchMs() const { return m_worstSearch; }

private:
    void Run() {
        for (int n = 0; m_running; ++n) {
            auto start = Clock::now();
            m_index.SetComment(m_picture, 0, "edited " + std::to_string(n));
            m_worstComment = std::max(m_worstComment, 1000 * Seconds(Clock::now() - start));
            start = Clock::now();
            Database own(m_index.GetDatabasePath());
            int hits = 0;
            own.search_images(
                "edited", 3, nullptr,
                [](const char*, int32_t, int32_t, void* user) {
                    ++*static_cast<int*>(user);
                    return 0;
                },
                &hits);
            m_worstSearch = std::max(m_worstSearch, 1000 * Seconds(Clock::now() - start));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    CFilesDB& m_index;
    std::string m_picture;
    std::atomic<bool> m_running{true};
    double m_worstComment = 0, m_worstSearch = 0;
    std::thread m_thread;
};

void Report(const char* what, const Timing& t) {
    std::printf("%-44s %8.2f s wall, %8.2f s CPU, CPU/wall %.1f\n", what, t.wall, t.cpu,
                t.wall > 0 ? t.cpu / t.wall : 0.0);
}

Timing Best(const std::vector<Timing>& runs) {
    return *std::min_element(runs.begin(), runs.end(),
                             [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
}

int LargePictures(const std::string& root) {
    const std::string folder = root + "/large";
    const std::vector<std::string> paths =
        WritePictures(folder, kLargePictures, kLargeWidth, kLargeHeight, {60, 40, 900});
    const std::string listFile = root + "/large.list";
    std::string list;
    for (const std::string& path : paths)
        list += path + '\0';
    platform::WriteFileAtomically(listFile, list);
    const std::string other = root + "/other.jpg";
    platform::WriteFileAtomically(other, benchsupport::MakePhotoLike(64, 48, 1, {2, 4, 8}));

    std::vector<Timing> ours, djpeg;
    double worstComment = 0, worstSearch = 0, idleComment = 0, idleSearch = 0;
    for (int run = 0; run < kRuns; ++run) {
        Timing tool;
        if (!DjpegOnEveryCore(listFile, tool)) {
            std::printf("djpeg or xargs could not be run\n");
            return 1;
        }
        djpeg.push_back(tool);
        auto index = FreshIndex(root + "/data-large/");
        index->AddImage(other);
        {
            // The same edits and searches with nothing else running, for comparison.
            SideWork idle(*index, other);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            idleComment = std::max(idleComment, idle.WorstCommentMs());
            idleSearch = std::max(idleSearch, idle.WorstSearchMs());
        }
        Timing t;
        bool ok;
        {
            SideWork side(*index, other);
            ok = AddFolder(*index, folder, kLargePictures, t);
            worstComment = std::max(worstComment, side.WorstCommentMs());
            worstSearch = std::max(worstSearch, side.WorstSearchMs());
        }
        if (!ok) {
            std::printf("not every large picture was added\n");
            return 1;
        }
        ours.push_back(t);
    }
    const Timing a = Best(ours), d = Best(djpeg);
    std::printf("%d pictures of %dx%d on %d cores\n", kLargePictures, kLargeWidth, kLargeHeight,
                int(platform::UsableCores()));
    Report("add folder (fresh index):", a);
    Report("djpeg -scale 1/8 under xargs -P <cores>:", d);
    std::printf("add folder / djpeg wall time: %.2f (target <= 1.3); %.1f pictures/s against %.1f\n",
                a.wall / d.wall, kLargePictures / a.wall, kLargePictures / d.wall);
    benchsupport::PrintRatio("add folder of 200 pictures of 9 MP", "djpeg -scale 1/8, xargs -P", a.wall * 1000,
                             d.wall * 1000, "ms", 1.3);
    std::printf("during the add, slowest comment edit %.1f ms, slowest search %.1f ms (target < 100); "
                "with nothing else running: %.1f ms and %.1f ms\n",
                worstComment, worstSearch, idleComment, idleSearch);
    return 0;
}

int SmallPictures(const std::string& root) {
    const std::string folder = root + "/small";
    WritePictures(folder, kSmallPictures, 640, 480, {20, 20, 200});
    std::vector<Timing> first, again;
    for (int run = 0; run < kRuns; ++run) {
        auto index = FreshIndex(root + "/data-small/");
        Timing t1, t2;
        if (!AddFolder(*index, folder, kSmallPictures, t1) ||
            !AddFolder(*index, folder, kSmallPictures, t2)) {
            std::printf("not every small picture was reported\n");
            return 1;
        }
        first.push_back(t1);
        again.push_back(t2);
    }
    const Timing f = Best(first), a = Best(again);
    std::printf("%d pictures of 640x480\n", kSmallPictures);
    Report("add folder (fresh index):", f);
    Report("the same folder again, unchanged:", a);
    std::printf("again / first: %.3f (target <= 0.05)\n", a.wall / f.wall);
    benchsupport::PrintRatio("the same 2,000 pictures added again", "the first add", a.wall * 1000, f.wall * 1000,
                             "ms", 0.05);
    return 0;
}

} // namespace

int main() {
    benchsupport::ScratchFolder scratch("pv-addfolderbench");
    const std::string root = scratch.Path();
    // The index reaches for the user's data folder where it has none of its own: keep it in ours.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    const int large = LargePictures(root);
    const int small = SmallPictures(root);
    return large != 0 || small != 0 ? 1 : 0;
}
