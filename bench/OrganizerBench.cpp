// Organize mode against plain tools on the same files, each ratio from the same run:
//  (a) a folder of 10,000 small JPEGs shown until its first screen of cells is painted, against a
//      plain readdir of the folder;
//  (b) the grid's loader over 200 photo-like 12-megapixel JPEGs, against `djpeg -scale 1/8` of the
//      same files run by `xargs -P` on every core; with the loader's CPU time over its wall time;
//  (c) a folder-tree search of tags and comments for a word found nowhere, over 2,000 annotated
//      JPEGs in 50 folders that the index does not know, against `grep -rl` of the word.

#include "BenchSupport.h"

#include "annotation/CQuillNote.h"
#include "index/CFilesDB.h"
#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/ThumbnailModel.h"
#include "platform/AtomicFile.h"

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
constexpr const char* kMissingWord = "zebrafish";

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

// Runs a program with its output thrown away; false when it cannot run or fails (grep's 1, "no
// match", counts as success).
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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
    std::printf("(a) first screen of 10,000 JPEGs: %.3f s (goal 1 s); readdir %.4f s; ratio %.1f\n", shown,
                listed, shown / listed);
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
    const std::string cores = std::to_string(QThread::idealThreadCount());
    const double djpeg = Best([&] {
        return Run({"xargs", "-a", folder + "list.txt", "-P", cores, "-n", "1", "djpeg", "-scale", "1/8",
                    "-bmp", "-outfile", "/dev/null"});
    });
    std::printf("(b) loader, 200 pictures of 12 MP: %.3f s, CPU/wall %.1f on %s cores; djpeg -scale 1/8 "
                "by xargs -P: %.3f s; ratio %.2f (target 1.3)\n",
                loader, cpu, cores.c_str(), djpeg, loader / djpeg);
}

// ---- (c) ----

bool SearchTree(const std::string& root) {
    CBrowseThreadSearch worker;
    worker.folder = root;
    worker.searchText = kMissingWord;
    worker.options = kSearchTags | kSearchComments | kSearchFolderTree;
    return worker.Start() && worker.Join();
}

void BenchFolderSearch() {
    benchsupport::ScratchFolder scratch("pv-orgbench-c");
    const std::string root = scratch.Path() + "/";
    std::string annotated = benchsupport::MakePhotoLike(640, 480, 3, {10, 20, 100});
    {
        const std::string path = root + "template.jpg";
        platform::WriteFileAtomically(path, annotated);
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
        note.SetCaption(CaptionInfo{5, 5, 200, 20, "Summer holidays"});
        note.SaveToFile(path, path, false);
        platform::ReadWholeFile(path, annotated);
        std::filesystem::remove(path);
    }
    for (int f = 0; f < 50; ++f) {
        const std::string folder = root + "folder" + std::to_string(f) + "/";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 40; ++i)
            platform::WriteFileAtomically(folder + "picture" + std::to_string(i) + ".jpg", annotated);
    }
    const double search = Best([&] { return SearchTree(root); });
    const double grep = Best([&] { return Run({"grep", "-rl", kMissingWord, root}); });
    std::printf("(c) folder-tree search of 2,000 annotated JPEGs: %.3f s; grep -rl %.3f s; ratio %.2f\n",
                search, grep, search / grep);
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
