// An odd picture tree in the running program, in organize mode: a FIFO named like a picture, a folder
// named x.jpg, an unreadable picture, names that are not UTF-8 or hold a newline, a loop of links, a
// dangling link, a 200-deep chain of folders and a folder of 10,000 pictures. It is browsed,
// searched, indexed and exported without a hang, a crash or a change on disk.
#include "OrganizerTestFiles.h"

#include "organizer/CBrowseThreadSearch.h"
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
#include "app/widgets/DialogResults.h"
#include "export/CExportFolderWizard.h"
#include "export/GalleryRunners.h"
#include "organizer/CExtraViewBrowse.h"
#include "platform/FileNames.h"
#include "platform/FileOperation.h"
#include "platform/FolderListing.h"
#include "support/ModalDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kDepth = 200;
constexpr int kMany = 10000;
const std::string kLatin1 = "caf\xE9.jpg"; // "café.jpg" as an old archive names it
const std::string kNewline = "two\nlines.jpg";
const std::string kLatin1Folder = "Ann\xE9\x65 1999"; // "Année 1999" in Latin-1

std::string Chain(const std::string& root, int depth) {
    std::string path = root + "/deep";
    for (int i = 1; i <= depth; ++i)
        path += "/d" + std::to_string(i);
    return path;
}

// What a tree holds, links not followed: each entry's kind, mode, size and time, a link's target.
using OddSnapshot = std::map<std::string, std::string>;
OddSnapshot* g_snapshot = nullptr;

int RecordEntry(const char* path, const struct stat* st, int, FTW*) {
    std::string what = std::to_string(st->st_mode) + " " + std::to_string(st->st_size) + " " +
                       std::to_string(st->st_mtim.tv_sec) + "." + std::to_string(st->st_mtim.tv_nsec);
    if (S_ISLNK(st->st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path, target, sizeof target);
        what += " -> " + std::string(target, size_t(std::max<ssize_t>(n, 0)));
    }
    (*g_snapshot)[path] = what;
    return 0;
}

OddSnapshot Take(const std::string& root) {
    OddSnapshot snapshot;
    g_snapshot = &snapshot;
    ::nftw(root.c_str(), &RecordEntry, 64, FTW_PHYS);
    g_snapshot = nullptr;
    return snapshot;
}

std::vector<std::string> OddNames(const std::vector<OrganizerItem>& items) {
    std::vector<std::string> names;
    for (const OrganizerItem& item : items)
        names.push_back(item.displayName);
    return names;
}

} // namespace

class OddTreeQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_root;
    std::string m_odd; // the folder of odd entries
    OddSnapshot m_before;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }

    void OpenFolder(const std::string& folder, int count, int timeoutMs = 60000) {
        Tree()->SelectFolder(platform::PathText(folder));
        QTRY_VERIFY(!Tree()->IsListing());
        QTRY_COMPARE_WITH_TIMEOUT(int(View()->Items().size()), count, timeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->Model().FinishedCount(), count, timeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->Model().ShownCount(), count, timeoutMs);
        QTRY_VERIFY(!View()->IsListingRunning());
    }
    void FocusTree() {
        Frame()->activateWindow();
        Tree()->setFocus();
        QTRY_VERIFY(Tree()->IsActive());
    }
    // Runs File > Add to index on the folder and waits for the run's end.
    void AddToIndex(const std::string& folder) {
        Tree()->SelectFolder(platform::PathText(folder));
        QTRY_VERIFY(!Tree()->IsListing());
        FocusTree();
        Frame()->UpdateCommandStates();
        QTRY_VERIFY(!View()->IsListingRunning());
        QVERIFY(Frame()->Action(ID_ORGANIZER_ADD_TO_INDEX)->isEnabled());
        Frame()->Action(ID_ORGANIZER_ADD_TO_INDEX)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!GetFilesDB().IsAddFolderRunning(), 400000);
    }

    void MakeOddFolder() {
        m_odd = m_root + "/odd";
        const std::string& f = m_odd;
        QVERIFY(QDir().mkpath(QString::fromStdString(f + "/x.jpg")));
        QVERIFY(QDir().mkpath(QString::fromStdString(m_root + "/elsewhere")));
        QCOMPARE(::mkfifo((f + "/pipe.jpg").c_str(), 0600), 0);
        orgtest::WriteJpeg(f + "/x.jpg/inside.jpg");
        orgtest::WriteJpeg(f + "/locked.jpg");
        QCOMPARE(::chmod((f + "/locked.jpg").c_str(), 0), 0);
        QVERIFY(orgtest::Annotate(orgtest::WriteJpeg(f + "/" + kLatin1, 60, 40), {"Latin letters"}));
        orgtest::WriteJpeg(f + "/" + kNewline);
        QCOMPARE(::mkdir((f + "/" + kLatin1Folder).c_str(), 0755), 0);
        orgtest::WriteJpeg(f + "/" + kLatin1Folder + "/inside.jpg");
        orgtest::WriteJpeg(f + "/b.jpg");
        orgtest::WriteJpeg(f + "/A.jpg");
        orgtest::WriteJpeg(f + "/a2.JPG");
        QCOMPARE(::symlink(f.c_str(), (f + "/loop").c_str()), 0);
        QCOMPARE(::symlink((f + "/nowhere.jpg").c_str(), (f + "/dangling.jpg").c_str()), 0);
        QCOMPARE(::symlink((m_root + "/elsewhere").c_str(), (f + "/Linked").c_str()), 0);
        QCOMPARE(::symlink(f.c_str(), (m_root + "/elsewhere/back").c_str()), 0);
        orgtest::WriteJpeg(m_root + "/elsewhere/far.jpg");
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        SetPromptHandler([](const PromptRequest&) { return int(IDOK); });
        WriteSettingDword(setting::FirstRun, 2);
        InstallGalleryRunners();
        m_root = QDir::homePath().toStdString() + "/Odd";
        QVERIFY(QDir().mkpath(QString::fromStdString(Chain(m_root, kDepth))));
        orgtest::WriteJpeg(Chain(m_root, kDepth) + "/bottom.jpg");
        MakeOddFolder();
        QVERIFY(QDir().mkpath(QString::fromStdString(m_root + "/many")));
        const std::string small = orgtest::JpegBytes(12, 9);
        for (int i = 0; i < kMany; ++i)
            platform::WriteFileAtomically(m_root + "/many/p" + std::to_string(i) + ".jpg", small, nullptr,
                                          false);
        m_before = Take(m_root);
        WriteSettingString("BrowseFolder", QString::fromStdString(m_root));
        WriteSettingDword(setting::MainState, 1);
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({}));
        Frame()->resize(1000, 700);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QVERIFY(!Frame()->IsEditMode());
    }

    void cleanupTestCase() {
        if (!m_app)
            return;
        // nothing the program did changed the tree on disk
        QCOMPARE(Take(m_root), m_before);
        ::chmod((m_odd + "/locked.jpg").c_str(), 0600);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
        SetPromptHandler({});
    }

    // Item by item with the Right key, down to the bottom of the chain: the selection stays on
    // each level and the grid shows each folder.
    void rightKeyReachesTheBottomOfADeepChain() {
        CShellTreeCtrl2* tree = Tree();
        tree->SelectFolder(QString::fromStdString(m_root + "/deep"));
        QTRY_VERIFY(!tree->IsListing());
        Frame()->activateWindow();
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        std::string expected = m_root + "/deep";
        for (int level = 1; level <= kDepth; ++level) {
            QTest::keyClick(tree, Qt::Key_Right); // opens the folder
            QTRY_VERIFY(!tree->IsListing());
            QTest::keyClick(tree, Qt::Key_Right); // goes to its first sub-folder
            expected += "/d" + std::to_string(level);
            QTRY_COMPARE_WITH_TIMEOUT(tree->PathOf(tree->currentIndex()), QString::fromStdString(expected),
                                      5000);
            QCOMPARE(tree->CurrentFolder(), QString::fromStdString(expected));
        }
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(expected + "/"));
        QTRY_COMPARE(int(View()->Items().size()), 1);
        QCOMPARE(View()->Items().front().path, expected + "/bottom.jpg");
        // the selected folder is in sight, its label scrolled into view
        const QRect label = tree->visualRect(tree->currentIndex());
        QVERIFY(tree->viewport()->rect().contains(label.topLeft() + QPoint(tree->indentation(), 1)));
        // With PV_SCREENSHOT_DIR set, the window is saved there for the documentation.
        if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(Frame()->grab().save(dir + "/folder-tree-deep.png"));
        }
    }

    // The odd folder lists its pictures only, in name order without regard to case: no FIFO, no
    // folder named like a picture, no dangling link; names that are not UTF-8 or hold a newline
    // are there with their bytes.
    void oddFolderIsListedInNameOrder() {
        OpenFolder(m_odd, 6);
        const std::vector<std::string> listed = {"A.jpg", "a2.JPG", "b.jpg", kLatin1, "locked.jpg", kNewline};
        QCOMPARE(OddNames(View()->Items()), listed);
        for (const OrganizerItem& item : View()->Items())
            QCOMPARE(item.path, m_odd + "/" + item.displayName);

        QTRY_COMPARE(Grid()->Model().FinishedCount(), 6);
        QTRY_COMPARE(Grid()->Model().ShownCount(), 6);
    }

    // A rename moves one name to its place; the others keep theirs.
    void renamedPictureTakesItsPlaceInTheOrder() {
        const std::string folder = QDir::homePath().toStdString() + "/Order";
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        for (const char* name : {"b.jpg", "A.jpg", "a2.JPG", "C.jpg"})
            orgtest::WriteJpeg(folder + "/" + name);
        OpenFolder(folder, 4);
        QCOMPARE(OddNames(View()->Items()), (std::vector<std::string>{"A.jpg", "a2.JPG", "b.jpg", "C.jpg"}));
        QVERIFY(platform::RenameItem(folder + "/b.jpg", "Z.jpg"));
        View()->Refresh();
        QTRY_COMPARE(OddNames(View()->Items()), (std::vector<std::string>{"A.jpg", "a2.JPG", "C.jpg", "Z.jpg"}));
        QVERIFY(platform::RenameItem(folder + "/A.jpg", "d.jpg"));
        View()->Refresh();
        QTRY_COMPARE(OddNames(View()->Items()), (std::vector<std::string>{"a2.JPG", "C.jpg", "d.jpg", "Z.jpg"}));
        QTRY_COMPARE(Grid()->Model().FinishedCount(), 4);
        QTRY_COMPARE(Grid()->Model().ShownCount(), 4);
    }

    // A picture whose name is not UTF-8 shows in the information pane and opens on a double click,
    // by its own bytes.
    void pictureNamedInLatin1OpensAndShows() {
        OpenFolder(m_odd, 6);
        const std::string path = m_odd + "/" + kLatin1;
        QVERIFY(Grid()->SelectFile(platform::PathText(path)));
        QTRY_VERIFY(View()->InfoPane()->HasPreview());
        int32_t id = 0;
        QVERIFY(GetFilesDB().GetImageId(path, id)); // the grid indexed it under its bytes

        const int index = Grid()->CurrentIndex();
        const QPoint cell = Grid()->ItemRect(index).center();
        QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, cell);
        QTRY_VERIFY(Frame()->IsEditMode());
        CQuillonEditDoc* doc = g_pEditView->GetDocument();
        QTRY_VERIFY(doc->HasPicture());
        QCOMPARE(platform::PathBytes(doc->PathName()), path);
        QCOMPARE(doc->m_note.GetTagCount(), 1);
        QVERIFY(Frame()->windowTitle().contains(QStringLiteral("caf")));
        QTest::keyClick(Frame(), Qt::Key_G, Qt::ControlModifier);
        QTRY_VERIFY(!Frame()->IsEditMode());

        // a folder named so is opened from the tree like any other
        const std::string folder = m_odd + "/" + kLatin1Folder;
        OpenFolder(folder, 1);
        QCOMPARE(platform::PathBytes(Tree()->CurrentFolder()), folder);
        QCOMPARE(View()->Items().front().path, folder + "/inside.jpg");
    }

    // Searched below the odd folder from the search bar: links to folders are followed, the loops
    // end, and each picture is found once.
    void folderTreeSearchFollowsLinksAndEnds() {
        OpenFolder(m_odd, 6);
        View()->StartSearch(0, QString(), kSearchFileNames | kSearchFolderTree);
        QTRY_VERIFY_WITH_TIMEOUT(View()->FindBar() && !View()->IsSearchStarting() &&
                                     !View()->IsListingRunning() &&
                                     Grid()->Model().FinishedCount() == int(View()->Items().size()),
                                 60000);
        QTRY_VERIFY(!Grid()->Model().IsListingInProgress());
        std::vector<std::string> found;
        for (const OrganizerItem& item : View()->Items())
            found.push_back(item.path);
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = {m_odd + "/" + kLatin1Folder + "/inside.jpg",
                                             m_odd + "/A.jpg",       m_odd + "/Linked/far.jpg",
                                             m_odd + "/a2.JPG",      m_odd + "/b.jpg",
                                             m_odd + "/" + kLatin1,  m_odd + "/locked.jpg",
                                             m_odd + "/" + kNewline, m_odd + "/x.jpg/inside.jpg"};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(found, expected);
        View()->FinishSearch();
    }

    // Add to index over the whole odd tree, the deep chain and the 10,000 pictures: it ends, and
    // each picture has one row under its own bytes.
    void wholeTreeIsIndexed() {
        AddToIndex(m_root);
        CFilesDB& db = GetFilesDB();
        int32_t id = 0;
        for (const std::string& path :
             {m_odd + "/" + kLatin1, m_odd + "/" + kNewline, m_odd + "/x.jpg/inside.jpg",
              Chain(m_root, kDepth) + "/bottom.jpg", m_root + "/many/p9999.jpg"})
            QVERIFY2(db.GetImageId(path, id) && id > 0, path.c_str());
        QVERIFY(!db.GetImageId(m_odd + "/pipe.jpg", id));
        if (::access((m_odd + "/locked.jpg").c_str(), R_OK) != 0) // a user other than root cannot read it
            QVERIFY(!db.GetImageId(m_odd + "/locked.jpg", id));
        std::vector<ImageRecord> rows;
        QVERIFY(db.GetDb()->list_images_under(m_root + "/many", rows));
        QCOMPARE(int(rows.size()), kMany);
    }

    // The 10,000 pictures are listed in the grid, in name order.
    void bigFolderIsBrowsed() {
        OpenFolder(m_root + "/many", kMany, 300000);
        std::vector<std::string> names = OddNames(View()->Items());
        std::vector<std::string> sorted = names;
        platform::SortNames(sorted);
        QCOMPARE(names, sorted);
        QCOMPARE(names.front(), std::string("p0.jpg"));
        QCOMPARE(names.back(), std::string("p9999.jpg"));
    }

    // The odd folder, with its sub-folders, is exported as a gallery: the run ends and the
    // pictures it could read are there.
    void oddFolderIsExported() {
        const std::string dest = pvtest::MakeScratchDir("gallery") + "/out/";
        OpenFolder(m_odd, 6);
        FocusTree();
        bool ended = false;
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CExportFolderWizard*>(modal);
            if (!w)
                return;
            w->findChild<QLineEdit*>("1130")->setText(QString::fromStdString(dest));
            w->findChild<QCheckBox*>("1064")->setChecked(true);  // with sub-folders
            w->findChild<QCheckBox*>("1089")->setChecked(false); // tagged or not
            w->button(QWizard::NextButton)->click();
            w->button(QWizard::NextButton)->click();
            QTRY_VERIFY_WITH_TIMEOUT(w->currentId() == 3, 120000);
            ended = true;
            w->button(QWizard::FinishButton)->click();
        };
        Frame()->UpdateCommandStates();
        Frame()->Action(ID_ORGANIZER_EXPORT_HTML)->trigger();
        QVERIFY(ended);
        QVERIFY(platform::IsFileAt(platform::PathText(dest + "index.html")));
        QVERIFY(platform::IsFileAt(platform::PathText(dest + "images/far.jpg")));
        QVERIFY(platform::IsFileAt(platform::PathText(dest + "images/inside.jpg")));
        QVERIFY(platform::IsFileAt(platform::PathText(dest + "images/inside1.jpg"))); // two of one name
    }
};

PV_QTEST_MAIN(OddTreeQTest)
#include "OddTreeQTest.moc"
