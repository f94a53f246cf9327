// Ctrl+Tab through the 300 tags of a picture in the real main window, the keys handed to the window
// as the window system hands them: the GUI thread's CPU time for the walk, against the same walk made by
// the view's own step to the next tag, with no key and no command states around it (the work a key
// cannot avoid). Both sides let the window paint once, at the end of the walk, inside the clock (as
// keys that come faster than the screen's paints). The runs of the two interleave; the
// figures are their medians. Run on a desktop (bench/run.sh starts one), where the clipboard the
// command states look at is the X server's.
#include "BenchRatio.h"

#include "annotation/CQuillNote.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "organizer/CBrowserView2.h"
#include "platform/Image.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kTags = 300;
constexpr int kRounds = 9;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A scratch HOME and XDG folders: the program's settings, index and caches stay out of the caller's.
void UseScratchHome() {
    char dir[] = "/tmp/pv-keywalk-XXXXXX";
    benchsupport::Require(mkdtemp(dir) != nullptr, "a scratch home");
    const std::string home = dir;
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::setenv(name, (home + "/" + name).c_str(), 1);
}

// A 1600 x 1200 JPEG with kTags tags in rows.
std::string MakePicture() {
    const std::string path = std::string(std::getenv("HOME")) + "/tags.jpg";
    benchsupport::Require(platform::Image(1600, 1200, QColor(40, 90, 200)).SaveJpeg(path, 90), "the picture");
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(1600, 1200);
    for (int i = 0; i < kTags; ++i) {
        TagInfo tag;
        tag.x = 10 + (i % 15) * 105;
        tag.y = 10 + (i / 15) * 55;
        tag.text = "tag " + std::to_string(i);
        note.AddTag(tag);
    }
    benchsupport::Require(note.SaveToFile(path, path, false), "the tags written");
    return path;
}

// kTags steps, each to the next tag, then the window's paint; the CPU time they took. Every step
// must have selected the tag after the one before.
double Walk(const std::function<void()>& step, const char* what) {
    QCoreApplication::processEvents();
    const double start = ThreadCpuMs();
    bool moved = true;
    for (int i = 0; i < kTags; ++i) {
        const int before = g_pEditView->m_nSelected;
        step();
        moved = moved && g_pEditView->m_nSelected == (before + 1) % kTags;
    }
    QCoreApplication::processEvents();
    const double spent = ThreadCpuMs() - start;
    benchsupport::Require(moved, what);
    return spent;
}

} // namespace

int main(int argc, char** argv) {
    UseScratchHome();
    const std::string picture = MakePicture();
    QApplication qapp(argc, argv);
    InstallOrganizerView();
    InstallEditView();
    InstallEditDocument();
    WriteSettingDword(setting::FirstRun, 2);
    CQuillonEditApp app;
    benchsupport::Require(app.InitInstance({QString::fromStdString(picture)}), "the program started");
    CMainFrame& frame = *app.MainFrame();
    auto* doc = dynamic_cast<CQuillonEditDoc*>(app.Document());
    benchsupport::Require(
        doc && QTest::qWaitFor([doc] { return doc->HasPicture() && !doc->IsOpening(); }, 60000),
        "the picture shown");
    frame.activateWindow();
    g_pEditView->setFocus();
    benchsupport::Require(QTest::qWaitFor([&frame] {
                              return QApplication::activeWindow() == &frame && g_pEditView->hasFocus();
                          }),
                          "the picture has the keys");
    benchsupport::Require(int(g_pEditView->m_boxes.size()) >= kTags, "the tags shown");
    QWindow* window = frame.windowHandle();
    std::vector<double> keyed, bare;
    for (int round = 0; round < kRounds; ++round) {
        keyed.push_back(Walk(
            [window] {
                // delivered at once, with no pass of the event loop (which would paint) after it
                for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                    qt_handleKeyEvent(window, type, Qt::Key_Tab, Qt::ControlModifier);
            },
            "each Ctrl+Tab selected the next tag"));
        bare.push_back(Walk([] { g_pEditView->OnNextTag(); }, "each step selected the next tag"));
    }
    const double ours = benchsupport::Median(keyed);
    const double theirs = benchsupport::Median(bare);
    std::printf("Ctrl+Tab through %d tags: %.1f ms of the GUI thread (the view's own steps: %.1f ms)\n",
                kTags, ours, theirs);
    benchsupport::PrintRatio("Ctrl+Tab through 300 tags, GUI thread CPU", "the view's own steps", ours,
                             theirs, "ms", 0);
    doc->SetModifiedFlag(false);
    frame.close();
    app.ExitInstance();
    return 0;
}
