// The program started on a 24-megapixel photo, against a plain QImageReader load of the same file in
// the same run: the time from starting the process to the main window mapped and to the first paint
// of the picture, each a fresh process. Run under an X server (bench/run.sh uses Xvfb); without one
// the offscreen platform stands in and says so.
#include "BenchSupport.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "organizer/CBrowserView2.h"
#include "platform/AtomicFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRuns = 5;

// Monotonic time shared by every process of the machine.
long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Records the window's first expose and the first paint of the editor view that shows the picture.
class StartWatcher : public QObject {
public:
    StartWatcher(CMainFrame* frame, CQuillonEditView* view) : m_frame(frame), m_view(view) {}
    long long mapped = 0, painted = 0, opened = 0;
    bool paintedPreview = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !mapped && m_frame->windowHandle() &&
            m_frame->windowHandle()->isExposed())
            mapped = NowNs();
        if (event->type() == QEvent::Paint && watched == m_view->viewport() && !m_paintSeen &&
            (m_view->HasPreview() || m_view->HasPicture())) {
            m_paintSeen = true;
            paintedPreview = m_view->HasPreview();
            // Taken once the paint has run and reached the window.
            QTimer::singleShot(0, this, [this] { painted = NowNs(); });
        }
        return false;
    }

private:
    CMainFrame* m_frame;
    CQuillonEditView* m_view;
    bool m_paintSeen = false;
};

int RunProgram(int argc, char** argv, const char* picture) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plumavista"));
    InstallOrganizerView();
    InstallEditView();
    InstallEditDocument();
    // An installed program past its first run, no version check.
    WriteSettingDword(setting::FirstRun, 2);
    WriteSettingDword(setting::CheckVersion, 0);
    CQuillonEditApp app;
    if (!app.InitInstance({QString::fromLocal8Bit(picture)}))
        return 1;
    auto* doc = dynamic_cast<CQuillonEditDoc*>(app.Document());
    StartWatcher watcher(app.MainFrame(), g_pEditView);
    app.MainFrame()->windowHandle()->installEventFilter(&watcher);
    g_pEditView->viewport()->installEventFilter(&watcher);
    if (doc->HasPicture())
        watcher.opened = NowNs();
    if (app.MainFrame()->windowHandle()->isExposed())
        watcher.mapped = NowNs(); // a platform that exposes at once, while the window was shown
    QObject::connect(doc, &CQuillonEditDoc::openFinished, [&] { watcher.opened = NowNs(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (watcher.mapped && watcher.painted && watcher.opened)
            QApplication::quit();
    });
    poll.start(5);
    QTimer::singleShot(60000, [] { QApplication::exit(2); });
    const int code = QApplication::exec();
    std::printf("%lld %lld %lld %d\n", watcher.mapped, watcher.painted, watcher.opened,
                watcher.paintedPreview ? 1 : 0);
    std::fflush(stdout);
    app.ExitInstance();
    return code;
}

int RunReader(int argc, char** argv, const char* picture) {
    QCoreApplication qapp(argc, argv);
    QImageReader reader(QString::fromLocal8Bit(picture));
    const QImage image = reader.read();
    std::printf("%lld %d\n", NowNs(), image.isNull() ? 0 : 1);
    return image.isNull() ? 1 : 0;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs this program in the given role; the numbers it printed, or none when it failed.
std::vector<long long> RunChild(const char* role, const std::string& picture, const QProcessEnvironment& env,
                                long long& started) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    started = NowNs();
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(role), QString::fromStdString(picture)});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {};
    std::vector<long long> values;
    for (const QByteArray& field : child.readAllStandardOutput().simplified().split(' '))
        values.push_back(field.toLongLong());
    return values;
}

int RunBench(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const benchsupport::ScratchFolder folder("pv-start-bench");
    const std::string picture = folder.Path() + "/photo24mp.jpg";
    if (!platform::WriteFileAtomically(picture, benchsupport::MakePhotoLike(6000, 4000, 5, {60, 200, 1200}))) {
        std::fprintf(stderr, "cannot write the picture\n");
        return 1;
    }
    // The program's own settings, index and caches, kept over the runs as a user's are.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), QString::fromStdString(folder.Path() + "/" + name));
    QDir().mkpath(QString::fromStdString(folder.Path() + "/XDG_RUNTIME_DIR"));
    QFile::setPermissions(QString::fromStdString(folder.Path() + "/XDG_RUNTIME_DIR"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool onX = !qEnvironmentVariableIsEmpty("DISPLAY") && qgetenv("QT_QPA_PLATFORM") != "offscreen";
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), onX ? QStringLiteral("xcb") : QStringLiteral("offscreen"));

    long long started = 0;
    // One start first: the index, the thumbnail folder and the file cache as on any later start.
    if (RunChild("--start", picture, env, started).size() != 4) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    std::vector<double> load, mapped, painted, opened, readAlone;
    int previews = 0;
    for (int i = 0; i < kRuns; ++i) {
        const std::vector<long long> reader = RunChild("--reader", picture, env, started);
        if (reader.size() == 2 && reader[1] == 1)
            load.push_back((reader[0] - started) / 1e6);
        const std::vector<long long> start = RunChild("--start", picture, env, started);
        if (start.size() == 4) {
            mapped.push_back((start[0] - started) / 1e6);
            painted.push_back((start[1] - started) / 1e6);
            opened.push_back((start[2] - started) / 1e6);
            previews += int(start[3]);
        }
        const long long t0 = NowNs();
        QImageReader reader2(QString::fromStdString(picture));
        if (!reader2.read().isNull())
            readAlone.push_back((NowNs() - t0) / 1e6);
    }
    if (load.empty() || mapped.empty()) {
        std::fprintf(stderr, "runs failed\n");
        return 1;
    }
    const double base = Median(load);
    std::printf("StartBench: 6000x4000 photo-like JPEG, platform %s, medians of %d fresh processes each\n",
                onX ? "xcb (X server)" : "offscreen (no X server)", kRuns);
    std::printf("  baseline: plain QImageReader load in a fresh process  %8.1f ms (read() alone %.1f ms)\n",
                base, Median(readAlone));
    std::printf("  program: window mapped                                %8.1f ms  ratio %.2f\n", Median(mapped),
                Median(mapped) / base);
    std::printf("  program: first paint of the picture (%s)       %8.1f ms  ratio %.2f  target <= 1.2: %s\n",
                previews * 2 > int(painted.size()) ? "reduced" : "full   ", Median(painted),
                Median(painted) / base, Median(painted) / base <= 1.2 ? "met" : "NOT met");
    std::printf("  program: full picture open for editing                %8.1f ms  ratio %.2f\n", Median(opened),
                Median(opened) / base);
    std::printf("  window mapped before the full decode ended: %s\n",
                Median(mapped) < Median(opened) ? "yes" : "NO");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0)
        return RunProgram(argc, argv, argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--reader") == 0)
        return RunReader(argc, argv, argv[2]);
    return RunBench(argc, argv);
}
