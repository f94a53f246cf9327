// File > Add to index in the running program: a run over a tree indexed almost entirely reaches the
// new picture, the search bar's stop ends a busy run, a new run right after a stop waits for the
// stopping one, and File > Exit ends the program while a run is busy. Each wait is bounded by the test itself: a run that hangs fails here instead of holding
// the suite.
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTreeShellCustom.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CImageButton.h"
#include "app/widgets/DialogResults.h"
#include "index/Database.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kChildFolderVariable = "PV_EXIT_CHILD_FOLDER";

// Ends the process when a step does not return in time: a user-interface thread that waits for a
// stuck worker never comes back to fail the test by itself.
class Watchdog {
public:
    Watchdog(const char* step, std::chrono::seconds limit)
        : m_thread([this, step, limit] {
              std::unique_lock guard(m_lock);
              if (!m_done.wait_for(guard, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "FAIL: %s did not return\n", step);
                  std::fflush(nullptr);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard guard(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Many copies of one small picture (their content does not matter to the run).
void WritePictures(const std::string& folder, int count) {
    ::mkdir(folder.c_str(), 0755);
    const std::string bytes = orgtest::JpegBytes(12, 9);
    for (int i = 0; i < count; ++i)
        platform::WriteFileAtomically(folder + "/p" + std::to_string(i) + ".jpg", bytes, nullptr, false);
}

int IndexedUnder(const std::string& folder) {
    const auto db = GetFilesDB().GetDb();
    std::vector<ImageRecord> rows;
    return db && db->list_images_under(folder, rows) ? int(rows.size()) : -1;
}

// The running program in organize mode, as main() makes it.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& folder) {
        WriteSettingString("BrowseFolder", QString::fromStdString(folder));
        WriteSettingDword(setting::MainState, 1);
        m_app = std::make_unique<CQuillonEditApp>();
        m_ok = m_app->InitInstance({});
        if (!m_ok)
            return;
        Frame()->resize(900, 650);
        Frame()->show();
        m_ok = QTest::qWaitForWindowExposed(Frame()) && !Frame()->IsEditMode();
    }
    ~RunningProgram() {
        if (m_app) {
            Frame()->close();
            m_app->ExitInstance();
        }
    }
    bool Ok() const { return m_ok; }
    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }
    CQuillonEditApp& App() { return *m_app; }
    std::unique_ptr<CQuillonEditApp> Release() { return std::move(m_app); }

    // Selects the folder in the tree, gives the tree the focus and runs File > Add to index.
    bool AddToIndex(const std::string& folder) {
        Tree()->SelectFolder(QString::fromStdString(folder));
        Frame()->activateWindow();
        Tree()->setFocus();
        if (!QTest::qWaitFor([&] { return Tree()->IsActive(); }, 5000))
            return false;
        Frame()->UpdateCommandStates();
        QAction* add = Frame()->Action(ID_ORGANIZER_ADD_TO_INDEX);
        if (!add->isEnabled())
            return false;
        add->trigger();
        return GetFilesDB().IsAddFolderRunning() || View()->FindBar()->IsStatusMode();
    }

private:
    std::unique_ptr<CQuillonEditApp> m_app;
    bool m_ok = false;
};

} // namespace

class AddToIndexQTest : public QObject {
    Q_OBJECT

    bool IsChild() const { return qEnvironmentVariableIsSet(kChildFolderVariable); }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        SetPromptHandler([](const PromptRequest&) { return int(IDOK); });
        WriteSettingDword(setting::FirstRun, 2);
    }
    void cleanupTestCase() { SetPromptHandler({}); }

    // 2,000 pictures indexed already, one new picture in a sibling folder, Add to index on the parent.
    void newPictureBesideThousandsIndexedArrives() {
        if (IsChild())
            QSKIP("the exit run only");
        const std::string root = pvtest::MakeScratchDir("photos");
        WritePictures(root + "/2006", 2000);
        RunningProgram program(root);
        QVERIFY(program.Ok());
        QVERIFY(program.AddToIndex(root + "/2006"));
        QTRY_VERIFY_WITH_TIMEOUT(!GetFilesDB().IsAddFolderRunning(), 300000);
        QCOMPARE(IndexedUnder(root + "/2006"), 2000);

        ::mkdir((root + "/2007").c_str(), 0755);
        orgtest::WriteJpeg(root + "/2007/new.jpg");
        QVERIFY(program.AddToIndex(root));
        if (!QTest::qWaitFor([] { return !GetFilesDB().IsAddFolderRunning(); }, 120000)) {
            std::fprintf(stderr, "FAIL: the run never reached the new picture\n");
            std::fflush(nullptr);
            std::_Exit(1); // the stuck worker can be neither stopped nor freed
        }
        int32_t id = 0;
        QVERIFY(GetFilesDB().GetImageId(root + "/2007/new.jpg", id));
        QVERIFY(id > 0);
        // the search bar left its status line, and the command is offered again
        QTRY_VERIFY(!program.View()->FindBar()->IsStatusMode());
        program.Tree()->setFocus();
        program.Frame()->UpdateCommandStates();
        QVERIFY(program.Frame()->Action(ID_ORGANIZER_ADD_TO_INDEX)->isEnabled());
    }

    // The search bar's stop button in a busy run returns at once and the run ends soon after.
    void stopInTheSearchBarEndsABusyRun() {
        if (IsChild())
            QSKIP("the exit run only");
        const std::string root = pvtest::MakeScratchDir("busy");
        WritePictures(root + "/many", 1500);
        RunningProgram program(root);
        QVERIFY(program.Ok());
        program.View()->ShowFindPanel(1);
        QVERIFY(program.AddToIndex(root));
        QTRY_VERIFY_WITH_TIMEOUT(IndexedUnder(root) > 0, 60000);
        COVFindDlg* bar = program.View()->FindBar();
        QVERIFY(bar->IsStatusMode());
        {
            Watchdog watch("the search bar's stop", std::chrono::seconds(20));
            bar->OptionsButton()->click();
        }
        QVERIFY(!bar->IsStatusMode());
        QTRY_VERIFY_WITH_TIMEOUT(!GetFilesDB().IsAddFolderRunning(), 20000);
        const int indexed = IndexedUnder(root);
        QCoreApplication::sendPostedEvents(); // what the ended run posted
        QCOMPARE(IndexedUnder(root), indexed); // nothing is added after the end
    }

    // The search bar's stop while the run cannot end yet (the index is held from here once it has
    // listed the folder), then File > Add to index at once: the command is offered, and the new run
    // waits for the stopping one to end, then indexes the folder with its progress in the search bar.
    void addToIndexRightAfterAStopRunsOnceTheStoppingRunEnded() {
        if (IsChild())
            QSKIP("the exit run only");
        const std::string root = pvtest::MakeScratchDir("restart");
        WritePictures(root, 10);
        ::mkdir((root + "/zz").c_str(), 0755); // listed last: its call ends the listing
        RunningProgram program(root);
        QVERIFY(program.Ok());
        program.View()->ShowFindPanel(1);
        COVFindDlg* bar = program.View()->FindBar();
        std::unique_lock<Database::Mutex> index(*GetFilesDB().GetDb()->GetMutex());
        QVERIFY(program.AddToIndex(root));
        QTRY_VERIFY(bar->StatusEdit()->text().endsWith(QStringLiteral("/zz")));
        {
            Watchdog watch("the search bar's stop", std::chrono::seconds(20));
            bar->OptionsButton()->click();
        }
        QVERIFY(!bar->IsStatusMode());

        QSignalSpy shown(bar->StatusEdit(), &QLineEdit::textChanged);
        program.Frame()->UpdateCommandStates();
        QAction* add = program.Frame()->Action(ID_ORGANIZER_ADD_TO_INDEX);
        QVERIFY(add->isEnabled());
        add->trigger();
        QVERIFY(bar->IsStatusMode());
        index.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(!GetFilesDB().IsAddFolderRunning(), 60000);
        QCOMPARE(IndexedUnder(root), 10);
        QTRY_VERIFY(!bar->IsStatusMode());
        // each picture of the new run was shown (the stopped run adds one picture at most)
        int picturesShown = 0;
        for (const QList<QVariant>& change : shown)
            picturesShown += change.at(0).toString().endsWith(QStringLiteral(".jpg")) ? 1 : 0;
        QCOMPARE(picturesShown, 10);
    }

    // File > Exit while a run is busy: the program ends. It runs as a process of its own, this
    // test's program started again on the exit run alone.
    void exitWhileAddingEndsTheProgram() {
        if (IsChild())
            QSKIP("the exit run only");
        const std::string root = pvtest::MakeScratchDir("exit");
        WritePictures(root + "/many", 2000);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildFolderVariable, QString::fromStdString(root));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromStdString(pvtest::RunningQTest()), "exitRun"});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        while (!output.contains("exiting") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
        }
        QVERIFY2(output.contains("exiting"), output.constData());
        QElapsedTimer clock;
        clock.start();
        const bool ended = child.waitForFinished(30000);
        if (!ended)
            child.kill();
        QVERIFY2(ended, "the program did not end");
        qInfo("the program ended %lld ms after File > Exit", clock.elapsed());
        output += child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }

    // The child's part: Add to index, then File > Exit once the run is busy, then as main() goes on.
    void exitRun() {
        if (!IsChild())
            QSKIP("run by exitWhileAddingEndsTheProgram");
        const std::string root = qEnvironmentVariable(kChildFolderVariable).toStdString();
        std::unique_ptr<CQuillonEditApp> app;
        {
            RunningProgram program(root);
            QVERIFY(program.Ok());
            QVERIFY(program.AddToIndex(root));
            QTRY_VERIFY_WITH_TIMEOUT(IndexedUnder(root) > 0, 60000);
            QVERIFY(GetFilesDB().IsAddFolderRunning());
            std::printf("exiting\n");
            std::fflush(stdout);
            program.Frame()->Action(ID_APP_EXIT)->trigger();
            QVERIFY(!program.Frame()->isVisible());
            app = program.Release();
        }
        app->ExitInstance();
    }
};

PV_QTEST_MAIN(AddToIndexQTest)
#include "AddToIndexQTest.moc"
