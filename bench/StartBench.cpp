// Start-up to the picture on screen: the program started on a 24-megapixel photo against `feh -g` on
// the same file in a window of the same size; each a fresh process pinned to the same cores, the runs
// of the two interleaved. Timed from fork to what the X server shows: this program reads the window's
// pixels back from the server as fast as it can and notes every change; nothing inside either
// program is asked. Reported apart: the first picture on screen (a preview, blurred or not), the
// sharp picture (the picture's area as it stays), and the settled window (its last change anywhere).
// The program runs on settings, an index and caches of its own under a scratch HOME, and must have
// kept them there and left the caller's alone. Needs an X server: bench/run.sh starts it under Xvfb.
#include "BenchRatio.h"
#include "BenchSupport.h"

#include "app/shell/Settings.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The screen counts as settled once nothing changed for this long.
constexpr double kQuietMs = 4000;
constexpr double kGiveUpMs = 60000;

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window's area of the screen, read back from the X server.
class ScreenReader {
public:
    ~ScreenReader() {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool Open() {
        int number = 0;
        m_connection = xcb_connect(nullptr, &number);
        if (xcb_connection_has_error(m_connection))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (; it.rem && number > 0; --number)
            xcb_screen_next(&it);
        if (!it.rem || it.data->width_in_pixels < kWidth || it.data->height_in_pixels < kHeight ||
            it.data->root_depth != 24)
            return false;
        m_root = it.data->root;
        return true;
    }
    // BGRX pixels, kWidth x kHeight.
    bool Grab(std::vector<std::uint8_t>& out) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, kWidth, kHeight, ~0u),
            nullptr);
        if (!reply)
            return false;
        const std::uint8_t* data = xcb_get_image_data(reply);
        const int length = xcb_get_image_data_length(reply);
        const bool ok = length == kWidth * kHeight * 4;
        if (ok)
            out.assign(data, data + length);
        std::free(reply);
        return ok;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

struct Frame {
    double ms; // since the fork
    std::vector<std::uint8_t> pixels;
};

struct Times {
    double mapped = 0, preview = 0, sharp = 0, settled = 0;
};

pid_t Launch(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const cpu_set_t& cores) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::sched_setaffinity(0, sizeof cores, &cores);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

QRgb PixelOf(const Frame& f, int x, int y) {
    std::uint32_t p;
    std::memcpy(&p, f.pixels.data() + (std::size_t(y) * kWidth + x) * 4, 4);
    return p;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Where the settled screen shows the picture at real size, and how far the picture's own pixels
// reach from there (to the scroll bars or the window's edge). A viewer puts the picture's corner at
// the corner of its picture area (past menus and tool bars), or the picture's middle in the middle of
// the window. Empty when the picture is not on screen.
QRect PictureArea(const Frame& final, const QImage& picture) {
    // Screen (sx + x, sy + y) shows picture (px + x, py + y), within a tolerance for another decoder's
    // rounding (larger at sharp colour edges).
    auto matches = [&](int sx, int sy, int px, int py, int x, int y, int tolerance) {
        return sx + x < kWidth && sy + y < kHeight && px + x < picture.width() && py + y < picture.height() &&
               Near(PixelOf(final, sx + x, sy + y), picture.pixel(px + x, py + y), tolerance);
    };
    auto area = [&](int sx, int sy, int px, int py) -> QRect {
        int hits = 0;
        for (int y = 8; y < 200; y += 24)
            for (int x = 8; x < 200; x += 24)
                hits += matches(sx, sy, px, py, x, y, 4) ? 1 : 0;
        if (hits < 56)
            return {};
        // Up to where the pixels stop matching for good (scroll bars, the window's edge).
        auto reach = [&](bool across) {
            int n = 0;
            for (int misses = 0; misses < 32 && (across ? sx : sy) + n < (across ? kWidth : kHeight); ++n)
                misses = (across ? matches(sx, sy, px, py, n, 100, 32) : matches(sx, sy, px, py, 100, n, 32))
                             ? 0
                             : misses + 1;
            return n - 32;
        };
        return QRect(sx, sy, reach(true), reach(false));
    };
    const int cx = (picture.width() - kWidth) / 2, cy = (picture.height() - kHeight) / 2;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (const QRect centred = area(0, 0, cx + dx, cy + dy); !centred.isEmpty())
                return centred;
    for (int sy = 0; sy < kHeight / 2; ++sy)
        for (int sx = 0; sx < kWidth / 2; ++sx)
            if (const QRect corner = area(sx, sy, 0, 0); !corner.isEmpty())
                return corner;
    return {};
}

bool SameIn(const Frame& a, const Frame& b, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        if (std::memcmp(a.pixels.data() + (std::size_t(y) * kWidth + area.left()) * 4,
                        b.pixels.data() + (std::size_t(y) * kWidth + area.left()) * 4,
                        std::size_t(area.width()) * 4))
            return false;
    return true;
}

// Looks like the final picture, blurred or not: half the area within a coarse tolerance.
bool LooksLike(const Frame& frame, const Frame& final, const QRect& area) {
    long long near = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4, ++all)
            near += Near(PixelOf(frame, x, y), PixelOf(final, x, y), 48) ? 1 : 0;
    return near * 2 >= all;
}

// One start: fork, watch the screen until it has been still for kQuietMs, end the program, wait for
// the screen to be empty again. Nothing when the program failed or the picture never showed.
std::optional<Times> Watch(ScreenReader& screen, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const cpu_set_t& cores, const QImage& picture,
                           const char* who) {
    std::vector<Frame> frames(1);
    if (!screen.Grab(frames[0].pixels))
        return std::nullopt;
    const Frame empty = frames[0];
    const double t0 = NowMs();
    const pid_t pid = Launch(args, env, cores);
    if (pid < 0)
        return std::nullopt;
    std::vector<std::uint8_t> grabbed;
    double lastChange = 0;
    bool alive = true;
    for (;;) {
        if (!screen.Grab(grabbed))
            break;
        const double t = NowMs() - t0;
        if (grabbed != frames.back().pixels) {
            frames.push_back({t, grabbed});
            lastChange = t;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            alive = false;
            break;
        }
        if ((frames.size() > 1 && t - lastChange > kQuietMs) || t > kGiveUpMs)
            break;
    }
    if (alive) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    // The next start begins on the empty screen.
    for (const double until = NowMs() + 3000; NowMs() < until;) {
        if (screen.Grab(grabbed) && grabbed == empty.pixels)
            break;
        ::usleep(10000);
    }
    if (!alive || frames.size() < 2) {
        std::fprintf(stderr, "%s: %s\n", who, alive ? "nothing appeared on screen" : "ended by itself");
        return std::nullopt;
    }
    const Frame& final = frames.back();
    if (const char* dump = std::getenv("PV_START_DUMP")) {
        for (std::size_t i = 0; i < frames.size(); ++i)
            QImage(frames[i].pixels.data(), kWidth, kHeight, QImage::Format_RGB32)
                .save(QString::fromLocal8Bit(dump) + "/" + who + "-" + QString::number(i) + "-" +
                      QString::number(int(frames[i].ms)) + ".png");
        for (std::size_t i = 1; i < frames.size(); ++i) {
            QRect changed;
            QRect inArea;
            const QRect pictureArea = PictureArea(frames.back(), picture);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (PixelOf(frames[i], x, y) != PixelOf(frames[i - 1], x, y)) {
                        changed |= QRect(x, y, 1, 1);
                        if (pictureArea.contains(x, y))
                            inArea |= QRect(x, y, 1, 1);
                    }
            std::fprintf(stderr, "  area %d,%d %dx%d, changed in it %d,%d %dx%d\n", pictureArea.x(),
                         pictureArea.y(), pictureArea.width(), pictureArea.height(), inArea.x(), inArea.y(),
                         inArea.width(), inArea.height());
            std::fprintf(stderr, "%s frame %zu at %.1f ms: changed %d,%d %dx%d\n", who, i, frames[i].ms,
                         changed.x(), changed.y(), changed.width(), changed.height());
        }
    }
    const QRect area = PictureArea(final, picture);
    // Both sides must show the picture over most of the window.
    if (area.width() * area.height() < kWidth * kHeight / 2) {
        std::fprintf(stderr, "%s: the picture is not on the settled screen (area %dx%d)\n", who, area.width(),
                     area.height());
        return std::nullopt;
    }
    Times times;
    times.mapped = frames[1].ms;
    times.settled = final.ms;
    std::size_t sharp = frames.size() - 1;
    while (sharp > 1 && SameIn(frames[sharp - 1], final, area))
        --sharp;
    times.sharp = frames[sharp].ms;
    times.preview = times.sharp;
    for (std::size_t i = 1; i < sharp; ++i) {
        if (LooksLike(frames[i], final, area)) {
            times.preview = frames[i].ms;
            break;
        }
    }
    return times;
}

// The cores the started programs run on: those named (e.g. "0-3" or "2,3"), or the first four this
// process may use. This program and the rest of the machine take the others where there are any.
bool PickCores(const char* list, cpu_set_t& children, cpu_set_t& own) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    CPU_ZERO(&children);
    if (list) {
        for (const char* p = list; *p;) {
            char* end = nullptr;
            const long first = std::strtol(p, &end, 10);
            long last = first;
            if (*end == '-')
                last = std::strtol(end + 1, &end, 10);
            for (long c = first; c <= last && c >= 0 && c < CPU_SETSIZE; ++c)
                CPU_SET(int(c), &children);
            p = *end == ',' ? end + 1 : end;
            if (end == p && *p)
                return false;
        }
    } else {
        for (int c = 0, n = 0; c < CPU_SETSIZE && n < 4; ++c)
            if (CPU_ISSET(c, &allowed)) {
                CPU_SET(c, &children);
                ++n;
            }
    }
    CPU_ZERO(&own);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed) && !CPU_ISSET(c, &children))
            CPU_SET(c, &own);
    if (CPU_COUNT(&own) == 0)
        own = allowed;
    return CPU_COUNT(&children) > 0;
}

std::string CoreList(const cpu_set_t& set) {
    std::string out;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (!CPU_ISSET(c, &set))
            continue;
        if (!out.empty())
            out += ',';
        out += std::to_string(c);
    }
    return out;
}

// The folders of the program's settings and index are HOME and these; the started programs get them
// from the bench alone.
const char* const kOwnFolders[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                   "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};

bool IsOwnFolderVariable(const char* entry) {
    for (const char* name : kOwnFolders) {
        const std::size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=')
            return true;
    }
    return false;
}

// The program's folder under one of the caller's XDG folders (the variable, else under HOME).
std::string CallersFolder(const char* variable, const char* underHome) {
    const char* set = std::getenv(variable);
    if (set && *set == '/')
        return std::string(set) + "/Plumavista";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/" + underHome + "/Plumavista" : std::string();
}

// Every file under the folders with its size and change time: a start that wrote any of them
// changes the map.
std::map<std::string, std::pair<std::uintmax_t, long long>>
FilesUnder(const std::vector<std::string>& folders) {
    std::map<std::string, std::pair<std::uintmax_t, long long>> files;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) == 0)
                files[it->path().string()] = {std::uintmax_t(st.st_size),
                                              st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
    }
    return files;
}

bool FileHolds(const std::string& path, const std::string& text) {
    std::string bytes;
    return platform::ReadWholeFile(path, bytes) && bytes.find(text) != std::string::npos;
}

std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // Enough starts that the medians of two whole runs agree within a tenth on a shared machine.
    int runs = 15;
    const char* coreList = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cores") == 0)
            coreList = argv[i + 1];
    }
    ScreenReader screen;
    if (!screen.Open()) {
        std::fprintf(
            stderr,
            "StartBench needs an X server with a %dx%d screen of depth 24 (bench/run.sh starts Xvfb)\n",
            kWidth, kHeight);
        return 1;
    }
    const std::string feh = FindOnPath("feh");
    if (feh.empty()) {
        std::fprintf(stderr, "StartBench needs feh, the baseline (Debian package feh)\n");
        return 1;
    }
    cpu_set_t children, own;
    if (!PickCores(coreList, children, own)) {
        std::fprintf(stderr, "bad --cores\n");
        return 1;
    }
    ::sched_setaffinity(0, sizeof own, &own);

    const benchsupport::ScratchFolder folder("pv-start-bench");
    const std::string picturePath = folder.Path() + "/photo24mp.jpg";
    const std::string bytes = benchsupport::MakePhotoLike(6000, 4000, 5, {60, 200, 1200});
    platform::Image reference;
    if (!platform::WriteFileAtomically(picturePath, bytes) || !reference.LoadJpegData(bytes)) {
        std::fprintf(stderr, "cannot make the picture\n");
        return 1;
    }
    // The program's own settings, index and caches, kept over the runs as a user's are: past its
    // first run, no version check, in edit mode, the window where feh's is. Each folder variable is
    // in the environment once: of two, the program would read the caller's.
    const std::vector<std::string> callers = {CallersFolder("XDG_CONFIG_HOME", ".config"),
                                              CallersFolder("XDG_DATA_HOME", ".local/share"),
                                              CallersFolder("XDG_CACHE_HOME", ".cache")};
    const auto callersBefore = FilesUnder(callers);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && !IsOwnFolderVariable(*e))
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=xcb");
    for (const char* name : kOwnFolders) {
        const std::string dir = folder.Path() + "/" + name;
        std::filesystem::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
        ::setenv(name, dir.c_str(), 1);
        env.push_back(std::string(name) + "=" + dir);
    }
    WriteSettingDword(setting::FirstRun, 2);
    WriteSettingDword(setting::CheckVersion, 0);
    WriteSettingDword(setting::State, 0);
    WriteSettingDword(setting::MainState, 0);
    WriteSettingDword(setting::Left, 0);
    WriteSettingDword(setting::Top, 0);
    WriteSettingDword(setting::Right, kWidth);
    WriteSettingDword(setting::Bottom, kHeight);
    WriteSettingDword(setting::Show, 1);

    const std::string geometry = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+0+0";
    const std::vector<std::string> baseline = {feh, "-g", geometry, "--no-menus", picturePath};
    const std::vector<std::string> program = {PV_PROGRAM_PATH, picturePath};

    // One start of each first: the index, the thumbnail folder and the file cache as on any later start.
    if (!Watch(screen, program, env, children, reference.Pixels(), "program") ||
        !Watch(screen, baseline, env, children, reference.Pixels(), "feh")) {
        return 1;
    }
    // The program closed on its signal and kept its recent files in the bench's settings; the
    // caller's were left alone.
    benchsupport::Require(FileHolds(platform::RegistryFilePath(), picturePath),
                          "the program kept its settings in the bench's " + platform::RegistryFilePath());
    benchsupport::Require(FilesUnder(callers) == callersBefore,
                          "the program wrote nothing into the caller's settings, index or caches");
    std::vector<Times> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, each side first every other time.
        for (int side = 0; side < 2; ++side) {
            const bool isProgram = (side + i) % 2 == 0;
            const std::optional<Times> t =
                isProgram ? Watch(screen, program, env, children, reference.Pixels(), "program")
                          : Watch(screen, baseline, env, children, reference.Pixels(), "feh");
            if (!t)
                return 1;
            (isProgram ? ours : theirs).push_back(*t);
        }
    }
    auto median = [](const std::vector<Times>& v, double Times::*field) {
        std::vector<double> values;
        for (const Times& t : v)
            values.push_back(t.*field);
        return benchsupport::Median(values);
    };
    std::printf("StartBench: 6000x4000 photo-like JPEG in a %dx%d window at real size, X server read back; "
                "medians of %d interleaved starts each on cores %s\n",
                kWidth, kHeight, runs, CoreList(children).c_str());
    std::printf("  %-28s %10s %10s %14s %14s\n", "from fork to", "window", "preview", "sharp picture",
                "window settled");
    for (const auto& [name, v] : {std::pair{"feh -g (baseline)", &theirs}, std::pair{"program", &ours}})
        std::printf("  %-28s %8.1f ms %8.1f ms %12.1f ms %12.1f ms\n", name, median(*v, &Times::mapped),
                    median(*v, &Times::preview), median(*v, &Times::sharp), median(*v, &Times::settled));
    benchsupport::Require(FilesUnder(callers) == callersBefore,
                          "the program wrote nothing into the caller's settings, index or caches");
    benchsupport::PrintRatio("start to the first picture on screen", "feh -g, its picture",
                             median(ours, &Times::preview), median(theirs, &Times::sharp), "ms", 0);
    benchsupport::PrintRatio("start to the sharp picture on screen", "feh -g, its picture",
                             median(ours, &Times::sharp), median(theirs, &Times::sharp), "ms", 1.0);
    benchsupport::PrintRatio("start to the settled window", "feh -g, its settled window",
                             median(ours, &Times::settled), median(theirs, &Times::settled), "ms", 0);
    return 0;
}
