// The index search's hits on their way into the grid of the running program, with the search held
// by the test between hits: what is shown while hits wait to be taken and the bar is stopped, a new
// search or folder, a mode switch or the window's end comes in.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/COVFindDlg.h"

#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/widgets/CImageButton.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

constexpr int kLanterns = 30;
constexpr int kQuays = 5;

// The tag pass's matcher in the test's hands: a text matches when it holds the searched word, and
// before the matches of "lantern" numbered in holdAt the worker waits until the test lets it go on.
// The tag pass reports each hit as its row is matched, so while it waits the hits before are out.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> holdAt;
    int matches = 0;
    bool held = false;

    void Reset(std::vector<int> holds) {
        std::lock_guard guard(lock);
        holdAt = std::move(holds);
        matches = 0;
        held = false;
    }
    // Waits (the user-interface thread too, so nothing posted is taken meanwhile) until the worker
    // holds; false when it does not come.
    bool WaitHeld() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [this] { return held; });
    }
    void Release() {
        std::lock_guard guard(lock);
        held = false;
        if (!holdAt.empty())
            holdAt.erase(holdAt.begin());
        changed.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard guard(lock);
        holdAt.clear();
        held = false;
        changed.notify_all();
    }
};
Gate g_gate;

bool GatedMatch(const char* pattern, const char* text) {
    // the pattern is the word between two '%'
    const std::string word = pattern && std::strlen(pattern) > 2
                                 ? std::string(pattern + 1, std::strlen(pattern) - 2)
                                 : std::string();
    if (!text || word.empty() || !std::strstr(text, word.c_str()))
        return false;
    if (word != "lantern")
        return true;
    std::unique_lock guard(g_gate.lock);
    ++g_gate.matches;
    if (!g_gate.holdAt.empty() && g_gate.matches == g_gate.holdAt.front()) {
        g_gate.held = true;
        g_gate.changed.notify_all();
        g_gate.changed.wait(guard, [] { return !g_gate.held; });
    }
    return true;
}

// What comes while the search is held after its tenth hit.
enum class Interruption { None, Stop, NewSearch, Folder, EditMode, WindowClosed };

} // namespace

Q_DECLARE_METATYPE(Interruption)

class IndexSearchResultsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::vector<std::string> m_lanterns; // in the order the index reports them
    std::vector<std::string> m_quays;
    std::string m_folder; // two pictures the index does not know

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    COVFindDlg* Bar() const { return View()->FindBar(); }
    QString Count() const { return Frame()->StatusPane(2)->text(); }

    std::vector<std::string> ListedPaths() const {
        std::vector<std::string> paths;
        for (const OrganizerItem& item : View()->Items())
            paths.push_back(item.path);
        return paths;
    }
    // Find (or Stop, while a search runs) on the bar, as a click does it.
    void ClickFind(const QString& text) {
        Bar()->Combo()->setEditText(text);
        Bar()->FindButton()->click();
    }
    // Lets every posted event run, stale ones included.
    static void RunPostedEvents() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(50);
    }
    void WaitForSearchEnd(int hits) {
        QTRY_VERIFY(!Bar()->IsSearching());
        QTRY_COMPARE(View()->ItemsShown(), hits);
        QCOMPARE(int(View()->Items().size()), hits);
        QTRY_COMPARE(Count(), QStringLiteral("Images: %1").arg(hits));
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        const std::string indexed = pvtest::MakeScratchDir("indexed") + "/";
        // lanterns and quays alternate in the index's order, so the tag pass meets both throughout
        for (int i = 0; i < kLanterns; ++i) {
            for (const char* word : {"lantern", "quay"}) {
                if (word[0] == 'q' && i % (kLanterns / kQuays) != 0)
                    continue;
                // the names hold neither word: the tag pass finds them all
                const std::string path = orgtest::WriteJpeg(indexed + word[0] + std::to_string(i) + ".jpg");
                const int32_t id = GetFilesDB().AddImage(path);
                QVERIFY(id > 0);
                TagRecord tag;
                tag.ImageId = id;
                tag.TagText = std::string("a ") + word + " at the harbour";
                QVERIFY(GetFilesDB().AddTagRow(tag));
                (word[0] == 'l' ? m_lanterns : m_quays).push_back(path);
            }
        }
        QCOMPARE(int(m_quays.size()), kQuays);
        m_folder = pvtest::MakeScratchDir("folder") + "/";
        for (const char* name : {"one.jpg", "two.jpg"})
            orgtest::WriteJpeg(m_folder + name);
        WriteSettingString("BrowseFolder", QString::fromStdString(pvtest::MakeScratchDir("start")));
        g_pfnTagTextMatch = GatedMatch;
    }
    void cleanupTestCase() { g_pfnTagTextMatch = MatchTagText; }

    void init() {
        orgtest::StartInOrganizeMode(m_app);
        View()->ShowFindPanel(1);
    }
    void cleanup() {
        g_gate.ReleaseAll();
        if (m_app)
            orgtest::StopProgram(m_app);
    }

    // The search is held after its tenth hit, the hits still waiting to be taken, and the
    // interruption comes; without one the test takes them, lets it go on to the twentieth and again
    // to its end. Every hit reaches the grid once, in the index's order; nothing of a search that was
    // stopped or replaced comes after, and what was found before a stop is in the grid when it
    // returns.
    void hitsReachTheGridOnce_data() {
        QTest::addColumn<Interruption>("interruption");
        QTest::newRow("taken in batches to the end") << Interruption::None;
        QTest::newRow("stopped on the bar") << Interruption::Stop;
        QTest::newRow("a new search") << Interruption::NewSearch;
        QTest::newRow("a folder shown") << Interruption::Folder;
        QTest::newRow("edit mode") << Interruption::EditMode;
        QTest::newRow("the window closed") << Interruption::WindowClosed;
    }
    void hitsReachTheGridOnce() {
        QFETCH(Interruption, interruption);
        g_gate.Reset({11, 21});
        ClickFind(QStringLiteral("lantern"));
        QVERIFY(Bar()->IsSearching());
        QVERIFY(g_gate.WaitHeld());
        switch (interruption) {
        case Interruption::None:
            for (int shown : {10, 20}) {
                QTRY_COMPARE(View()->ItemsShown(), shown);
                QVERIFY(Bar()->IsSearching());
                g_gate.Release();
                if (shown == 10)
                    QVERIFY(g_gate.WaitHeld());
            }
            WaitForSearchEnd(kLanterns);
            QCOMPARE(ListedPaths(), m_lanterns);
            return;
        case Interruption::Stop: {
            g_gate.ReleaseAll();
            ClickFind(QStringLiteral("lantern"));
            QVERIFY(!Bar()->IsSearching());
            const int found = int(View()->Items().size());
            QVERIFY(found >= 10);
            QCOMPARE(View()->ItemsShown(), found);
            RunPostedEvents();
            QCOMPARE(int(View()->Items().size()), found);
            QCOMPARE(View()->ItemsShown(), found);
            QCOMPARE(Count(), QStringLiteral("Images: %1").arg(found));
            QCOMPARE(ListedPaths(), std::vector<std::string>(m_lanterns.begin(), m_lanterns.begin() + found));
            return;
        }
        case Interruption::NewSearch:
            // as a search typed into the bar starts: the running one is replaced, not stopped first
            g_gate.ReleaseAll();
            QCOMPARE(View()->StartSearch(0, QStringLiteral("quay"), COVFindDlg::kDefaultFlags), 1);
            QVERIFY(Bar()->IsSearching());
            WaitForSearchEnd(kQuays);
            RunPostedEvents();
            QCOMPARE(ListedPaths(), m_quays);
            return;
        case Interruption::Folder:
            g_gate.ReleaseAll();
            View()->ShowFolder(QString::fromStdString(m_folder));
            QTRY_COMPARE(View()->ItemsShown(), 2);
            RunPostedEvents();
            QCOMPARE(ListedPaths(), (std::vector<std::string>{m_folder + "one.jpg", m_folder + "two.jpg"}));
            QVERIFY(!Bar()->IsSearching());
            return;
        case Interruption::EditMode: {
            g_gate.ReleaseAll();
            QTest::keyClick(Frame(), Qt::Key_G, Qt::ControlModifier);
            QVERIFY(Frame()->IsEditMode());
            RunPostedEvents();
            const int found = int(View()->Items().size());
            QVERIFY(found >= 10);
            QCOMPARE(View()->ItemsShown(), found);
            QCOMPARE(ListedPaths(), std::vector<std::string>(m_lanterns.begin(), m_lanterns.begin() + found));
            QVERIFY(!Bar()->IsSearching());
            return;
        }
        case Interruption::WindowClosed:
            g_gate.ReleaseAll();
            orgtest::StopProgram(m_app);
            RunPostedEvents();
            return;
        }
    }

    // A word no picture has: the bar ends its search with an empty grid that says so in the count.
    void aSearchWithoutHits() {
        g_gate.Reset({});
        ClickFind(QStringLiteral("zebrafish"));
        WaitForSearchEnd(0);
        RunPostedEvents();
        QVERIFY(View()->Items().empty());
    }
};

PV_QTEST_MAIN(IndexSearchResultsQTest)
#include "IndexSearchResultsQTest.moc"
