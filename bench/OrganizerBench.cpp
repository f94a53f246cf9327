// Organize mode on the same files, each figure from the same run:
//  (a) a folder of 10,000 small JPEGs shown until its first screen of cells is painted, against a
//      fixed 1 s (its ratio is the time over 1 s); a plain readdir of the folder is timed too and
//      printed beside it for scale only;
//  (b) the grid's loader over 200 photo-like 12-megapixel JPEGs, against `djpeg -scale 1/8` of the
//      same files run by `xargs -P` on every core; with the loader's CPU time over its wall time;
//  (c) a folder-tree search of tags and comments, as the search bar runs it (each hit reported to
//      its callback), for a word in the caption of one picture in each of 50 folders of 40 annotated
//      JPEGs that the index does not know, against `grep -rli` of the word; both must find the 50.

#include "BenchRatio.h"
#include "BenchSupport.h"

#include "annotation/CQuillNote.h"
#include "index/CFilesDB.h"
#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/ThumbnailModel.h"
#include "platform/AtomicFile.h"
#include "platform/CpuSet.h"

#include <QApplication>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;
constexpr const char* kWord = "lighthouse";
constexpr int kFolders = 50;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

template <typename F> double Best(F&& run) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (!run())
            return -1;
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// Runs a program with its output to `output` (thrown away when empty); false when it cannot run or
// fails (grep's 1, "no match", counts as success).
bool Run(const std::vector<std::string>& args, const std::string& output = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- (a) ----

bool ReadFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    size_t names = 0;
    while (const dirent* e = ::readdir(dir))
        names += e->d_name[0] != '\0';
    ::closedir(dir);
    return names > 0;
}

bool FirstScreen(CBrowserView2& view, const std::string& folder) {
    view.ShowFolder(QString::fromStdString(folder));
    CThumbViewBrowse* grid = view.Grid();
    const ThumbLayout& layout = grid->Model().CurrentLayout();
    const int cell = grid->Model().Geometry().cellHeight;
    for (;;) {
        Pump();
        const int visible = layout.columns * (grid->viewport()->height() / cell + 1);
        if (visible > 0 && grid->Model().ShownCount() >= visible &&
            grid->Model().FinishedCount() >= visible) {
            grid->RenderClient();
            return true;
        }
    }
}

void BenchFirstScreen() {
    benchsupport::ScratchFolder scratch("pv-orgbench-a");
    const std::string folder = scratch.Path() + "/";
    const std::string bytes = benchsupport::MakePhotoLike(320, 240, 1, {5, 10, 60});
    for (int i = 0; i < 10000; ++i)
        platform::WriteFileAtomically(folder + "small" + std::to_string(i) + ".jpg", bytes);
    CBrowserView2 view;
    view.SetOptionsFlags(1); // the index stays as it is between runs
    view.resize(800, 600);
    view.show();
    const double shown = Best([&] { return FirstScreen(view, folder); });
    const double listed = Best([&] { return ReadFolder(folder); });
    benchsupport::Require(shown > 0 && listed > 0, "the first screen and the folder listing");
    std::printf("(a) first screen of 10,000 JPEGs: %.3f s (goal 1 s); readdir %.4f s (the first screen takes "
                "%.1f times as long)\n",
                shown, listed, shown / listed);
    benchsupport::PrintRatio("first screen of a 10,000-picture folder (goal 1 s)", "1 s", shown * 1000, 1000, "ms",
                             1.0);
}

// ---- (b) ----

struct QuietHost : ThumbnailModelHost {
    void ThumbReady(int) override {}
    void RunFinished() override {}
    bool AddToIndexIfAllowed(const std::string&, int, int, int, CQuillNote*, const platform::Image*,
                             uint64_t) override {
        return false;
    }
};

bool LoadAll(const std::vector<OrganizerItem>& pictures) {
    QuietHost host;
    std::vector<OrganizerItem> items = pictures;
    ThumbnailModel model(&host);
    model.SetItems(&items);
    for (int i = 0; i < int(items.size()); ++i)
        model.AddItem(i);
    while (model.IsThreadRunning() || model.FinishedCount() < int(items.size()))
        QThread::msleep(1);
    return model.MadeCount() == int(items.size());
}

void BenchLoader() {
    benchsupport::ScratchFolder scratch("pv-orgbench-b");
    const std::string folder = scratch.Path() + "/";
    std::vector<std::string> variants;
    for (int v = 0; v < 8; ++v)
        variants.push_back(benchsupport::MakePhotoLike(4000, 3000, v, {40, 50, 600}));
    std::vector<OrganizerItem> items;
    std::ofstream list(folder + "list.txt");
    for (int i = 0; i < 200; ++i) {
        const std::string path = folder + "photo" + std::to_string(i) + ".jpg";
        platform::WriteFileAtomically(path, variants[size_t(i % 8)]);
        items.push_back({0, 0, 0, path, FileNamePart(path)});
        list << path << '\n';
    }
    list.close();
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    const double loader = Best([&] { return LoadAll(items); });
    const double cpu = (CpuSeconds() - cpuBefore) / Seconds(Clock::now() - wallBefore);
    const std::string cores = std::to_string(platform::UsableCores());
    const double djpeg = Best([&] {
        return Run({"xargs", "-a", folder + "list.txt", "-P", cores, "-n", "1", "djpeg", "-scale", "1/8",
                    "-bmp", "-outfile", "/dev/null"});
    });
    benchsupport::Require(loader > 0, "the loader made every thumbnail");
    benchsupport::Require(djpeg > 0, "djpeg decoded every picture");
    std::printf("(b) loader, 200 pictures of 12 MP: %.3f s, CPU/wall %.1f on %s cores; djpeg -scale 1/8 "
                "by xargs -P: %.3f s; ratio %.2f (target 1.3)\n",
                loader, cpu, cores.c_str(), djpeg, loader / djpeg);
    benchsupport::PrintRatio("grid loader, 200 pictures of 12 MP", "djpeg -scale 1/8, xargs -P", loader * 1000,
                             djpeg * 1000, "ms", 1.3);
}

// ---- (c) ----

int CountHit(const std::string& path, void* userData, uint64_t) {
    if (!path.empty())
        ++*static_cast<int*>(userData);
    return 0;
}

// The search bar's folder-tree search, each hit reported to a callback as the organizer's list gets it.
bool SearchTree(const std::string& root, int* hits) {
    *hits = 0;
    CBrowseThreadSearch worker;
    worker.folder = root;
    worker.searchText = kWord;
    worker.options = kSearchTags | kSearchComments | kSearchFolderTree;
    worker.callback = CountHit;
    worker.userData = hits;
    return worker.Start() && worker.Join();
}

int CountLines(const std::string& path) {
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        lines += !line.empty();
    return lines;
}

// An annotated copy of the picture with these tags and caption.
std::string Annotated(const std::string& folder, const std::string& picture, const char* caption) {
    const std::string path = folder + "template.jpg";
    platform::WriteFileAtomically(path, picture);
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(640, 480);
    note.SetDisplaySize(640, 480);
    for (const char* text : {"Grandmother at the lake", "The old boat house", "Sunset over the pier"}) {
        TagInfo tag;
        tag.x = 10;
        tag.y = 10;
        tag.width = 100;
        tag.height = 20;
        tag.text = text;
        note.AddTag(tag);
    }
    note.SetCaption(CaptionInfo{5, 5, 200, 20, caption});
    note.SaveToFile(path, path, false);
    std::string annotated;
    platform::ReadWholeFile(path, annotated);
    std::filesystem::remove(path);
    return annotated;
}

void BenchFolderSearch() {
    benchsupport::ScratchFolder scratch("pv-orgbench-c");
    const std::string root = scratch.Path() + "/";
    const std::string picture = benchsupport::MakePhotoLike(640, 480, 3, {10, 20, 100});
    const std::string plain = Annotated(root, picture, "Summer holidays");
    const std::string found = Annotated(root, picture, "Summer at the Lighthouse");
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = root + "folder" + std::to_string(f) + "/";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 40; ++i)
            platform::WriteFileAtomically(folder + "picture" + std::to_string(i) + ".jpg", i == 7 ? found : plain);
    }
    int hits = 0;
    const double search = Best([&] { return SearchTree(root, &hits); });
    benchsupport::Require(search > 0 && hits == kFolders, "the folder-tree search found the word's pictures");
    const std::string listed = scratch.Path() + "/../" + std::filesystem::path(scratch.Path()).filename().string() +
                               "-grep.txt";
    const double grep = Best([&] { return Run({"grep", "-rli", kWord, root}, listed); });
    const int grepHits = CountLines(listed);
    std::filesystem::remove(listed);
    benchsupport::Require(grep > 0 && grepHits == kFolders, "grep found the word's pictures");
    std::printf("(c) folder-tree search of 2,000 annotated JPEGs, %d hits: %.3f s; grep -rli %.3f s, %d hits; "
                "ratio %.2f\n",
                hits, search, grep, grepHits, search / grep);
    benchsupport::PrintRatio("folder-tree search of 2,000 annotated JPEGs", "grep -rli", search * 1000, grep * 1000,
                             "ms", 0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchsupport::ScratchFolder data("pv-orgbench-data");
    GetFilesDB().SetDataFolder(data.Path() + "/");
    GetFilesDB().Initialize();
    BenchFirstScreen();
    BenchLoader();
    BenchFolderSearch();
    return 0;
}
