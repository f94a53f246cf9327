// The photo index follows what the running program does to files, in organize mode: a picture cut
// and pasted into another folder keeps its row with its albums, tags, comment and history; a folder
// deleted to the trash takes its pictures' rows along, so they no longer come up in searches; a
// copied folder is pasted with its contents, under "Copy of" when its name is taken; a picture named
// in bytes that are not UTF-8 is deleted by them.
#include "OrganizerTestFiles.h"

#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTreeShellCustom.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/TrashFile.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/widgets/DialogResults.h"
#include "platform/Clipboard.h"
#include "platform/FileNames.h"
#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include <sys/stat.h>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

class IndexFollowsFilesQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_root;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }

    // Opens the folder in the tree, as a click does, and waits for its thumbnails.
    void OpenFolder(const std::string& folder, int count) {
        Tree()->SelectFolder(QString::fromStdString(folder));
        QTRY_VERIFY(!Tree()->IsListing());
        QTRY_COMPARE(int(View()->Items().size()), count);
        QTRY_COMPARE(Grid()->Model().FinishedCount(), count);
        QTRY_COMPARE(Grid()->Model().ShownCount(), count);
        QTRY_VERIFY(!View()->IsListingRunning());
    }
    void FocusGrid() {
        Frame()->activateWindow();
        Grid()->setFocus();
        QTRY_VERIFY(Grid()->hasFocus());
    }
    void FocusTree() {
        Frame()->activateWindow();
        Tree()->setFocus();
        QTRY_VERIFY(Tree()->IsActive());
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        SetPromptHandler([](const PromptRequest&) { return int(IDYES); });
        WriteSettingDword(setting::FirstRun, 2);
        m_root = QDir::homePath().toStdString() + "/Follow";
        QVERIFY(QDir().mkpath(QString::fromStdString(m_root)));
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
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
        SetPromptHandler({});
    }

    void init() { QGuiApplication::clipboard()->clear(); }

    void cutAndPasteKeepsTheRowWithItsAlbumsAndHistory() {
        const std::string from = m_root + "/from", to = m_root + "/to";
        QVERIFY(QDir().mkpath(QString::fromStdString(from)) && QDir().mkpath(QString::fromStdString(to)));
        const std::string source = orgtest::WriteJpeg(from + "/harbour.jpg");
        QVERIFY(orgtest::Annotate(source, {"harbour at dusk"}));
        CFilesDB& db = GetFilesDB();
        const int32_t id = db.AddImage(source);
        QVERIFY(id > 0);
        AlbumFileRecord album;
        album.Name = "Coast";
        QVERIFY(db.AddAlbum(album));
        QVERIFY(db.AddImageToAlbum(album.Id, id));
        QCOMPARE(db.SetComment(source, id, "the old pier"), 1);
        QVERIFY(db.AddHistory(source, "Posted", "Blog", "", "", "", 0, 1, 0, 0));

        OpenFolder(from, 1);
        FocusGrid();
        QVERIFY(Grid()->SelectFile(QString::fromStdString(source)));
        QTest::keyClick(Grid(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(platform::ClipboardFilesAreCut());
        FocusTree(); // the user goes to the tree, opens the folder and comes back to the grid
        OpenFolder(to, 0);
        FocusGrid();
        QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
        const std::string moved = to + "/harbour.jpg";
        QVERIFY(!Exists(source));
        QVERIFY(Exists(moved));
        QTRY_COMPARE(int(View()->Items().size()), 1);
        QTRY_COMPARE(Grid()->Model().FinishedCount(), 1);
        QTRY_COMPARE(Grid()->Model().ShownCount(), 1);

        int32_t now = 0;
        QVERIFY(db.GetImageId(moved, now));
        QCOMPARE(now, id);
        QVERIFY(!db.GetImageId(source, now));
        QVERIFY(db.IsImageInAlbum(album.Id, id));
        int32_t rowid = id;
        TagRecord comment;
        QCOMPARE(db.GetComment(moved, rowid, comment), 1);
        QCOMPARE(comment.TagText, std::string("the old pier"));
        std::vector<HistoryRecord> history;
        QVERIFY(db.GetHistory(moved, history));
        QCOMPARE(int(history.size()), 1);
        // the album shows the picture at its new place
        View()->m_nCurrentAlbumId = album.Id;
        View()->SetAlbumMode(true);
        View()->ShowAlbumContent();
        QTRY_COMPARE(View()->ItemsShown(), 1);
        QCOMPARE(View()->Items().front().path, moved);
        View()->SetAlbumMode(false);
    }

    void deletingAFolderRemovesItsPicturesFromTheIndex() {
        const std::string gone = m_root + "/gone";
        QVERIFY(QDir().mkpath(QString::fromStdString(gone + "/inner")));
        for (const char* name : {"/a.jpg", "/inner/b.jpg"})
            QVERIFY(orgtest::Annotate(orgtest::WriteJpeg(gone + name), {"lighthouse keeper"}));
        CFilesDB& db = GetFilesDB();
        QVERIFY(db.AddImage(gone + "/inner/b.jpg") > 0);
        OpenFolder(gone, 1); // the grid indexes what it shows
        int32_t id = 0;
        QTRY_VERIFY(db.GetImageId(gone + "/a.jpg", id) && id > 0);

        FocusTree();
        pvtest::ModalDriver answer;
        answer.onDialog = [](QWidget* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                box->button(QMessageBox::Yes)->click();
        };
        QVERIFY(Tree()->RunCommand(CShellTreeCtrl2::ID_TREE_DELETE));
        QVERIFY(!Exists(gone));
        QCOMPARE(Tree()->CurrentFolder(), QString::fromStdString(m_root));
        for (const char* name : {"/a.jpg", "/inner/b.jpg"})
            QVERIFY2(!db.GetImageId(gone + name, id), name);

        // an index search finds none of them
        View()->StartSearch(0, "lighthouse", kSearchTags);
        QTRY_VERIFY_WITH_TIMEOUT(!db.IsSearchRunning(), 20000);
        // its last call has come: every hit it posted is queued and runs here
        QTRY_VERIFY(!View()->Grid()->Model().IsListingInProgress());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(int(View()->Items().size()), 0);
        View()->FinishSearch();
    }

    // A picture whose name is not UTF-8 (Latin-1, from an old archive) is deleted from the grid
    // by its own bytes: the file goes to the trash and its row leaves the index.
    void pictureNamedInLatin1GoesToTheTrash() {
        const std::string folder = m_root + "/archive";
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        const std::string path = orgtest::WriteJpeg(folder + "/caf\xE9.jpg");
        OpenFolder(folder, 1);
        int32_t id = 0;
        QTRY_VERIFY(GetFilesDB().GetImageId(path, id) && id > 0);
        const QString trash = TrashFolderFor(platform::PathText(path));
        QVERIFY(!trash.isEmpty());
        FocusGrid();
        QVERIFY(Grid()->SelectFile(platform::PathText(path)));
        QTest::keyClick(Grid(), Qt::Key_Delete);
        QTRY_VERIFY(!Exists(path));
        QVERIFY(Exists(platform::PathBytes(trash) + "/files/caf\xE9.jpg"));
        // the trash remembers where it came from by the same bytes
        QVERIFY(orgtest::FileBytes(platform::PathBytes(trash) + "/info/caf\xE9.jpg.trashinfo")
                    .find("/archive/caf%E9.jpg\n") != std::string::npos);
        QVERIFY(!GetFilesDB().GetImageId(path, id));
        QTRY_COMPARE(int(View()->Items().size()), 0);
    }

    void copiedFolderIsPastedWithItsContents() {
        const std::string src = m_root + "/Summer", dest = m_root + "/Albums";
        QVERIFY(QDir().mkpath(QString::fromStdString(src + "/Beach")));
        QVERIFY(QDir().mkpath(QString::fromStdString(dest + "/Summer")));
        orgtest::WriteJpeg(src + "/a.jpg");
        orgtest::WriteJpeg(src + "/Beach/b.jpg", 50, 40);
        orgtest::WriteJpeg(dest + "/Summer/own.jpg", 20, 10);

        OpenFolder(src, 1);
        FocusTree();
        QVERIFY(Tree()->RunCommand(CShellTreeCtrl2::ID_TREE_COPY));
        OpenFolder(dest, 0);
        FocusTree();
        std::unique_ptr<QMenu> menu(Tree()->BuildContextMenu(Tree()->currentIndex()));
        bool pasteOffered = false;
        for (QAction* action : menu->actions())
            if (action->data().toInt() == CShellTreeCtrl2::ID_TREE_PASTE)
                pasteOffered = action->isEnabled();
        QVERIFY(pasteOffered);
        QVERIFY(Tree()->RunCommand(CShellTreeCtrl2::ID_TREE_PASTE));
        // the name is taken: the copy comes under "Copy of", nothing is replaced or merged
        const std::string copy = dest + "/Copy of Summer";
        QCOMPARE(orgtest::FileBytes(copy + "/a.jpg"), orgtest::FileBytes(src + "/a.jpg"));
        QCOMPARE(orgtest::FileBytes(copy + "/Beach/b.jpg"), orgtest::JpegBytes(50, 40));
        QVERIFY(!Exists(dest + "/Summer/a.jpg"));
        QCOMPARE(orgtest::FileBytes(dest + "/Summer/own.jpg"), orgtest::JpegBytes(20, 10));
        QVERIFY(Exists(src + "/Beach/b.jpg"));
        // the new folder shows in the tree
        QTRY_VERIFY(
            Tree()->ChildNamed(Tree()->FindPath(QString::fromStdString(dest)), "Copy of Summer").isValid());
    }
};

PV_QTEST_MAIN(IndexFollowsFilesQTest)
#include "IndexFollowsFilesQTest.moc"
