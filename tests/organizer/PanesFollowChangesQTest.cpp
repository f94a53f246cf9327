// Organize mode's panes and counts after the change that touches them, in the running program: the
// count after a paste, the album shown after a grab import and after its album was deleted, the
// folder tree after a search, and the folder a restart brings back.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"

#include "organizer/CAlbumsControl.h"
#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTreeShellCustom.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/GrabQueueFile.h"
#include "platform/Clipboard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QtTest>

#include <filesystem>

class PanesFollowChangesQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_folder;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CTreeShellCustom* Left() const { return View()->LeftPane(); }
    CShellTreeCtrl2* Tree() const { return Left()->FolderTree(); }
    QString Count() const { return Frame()->StatusPane(2)->text(); }
    QString Title() const { return Frame()->StatusPane(1)->text(); }

    void Start() {
        orgtest::StartInOrganizeMode(m_app);
    }
    void Stop() {
        orgtest::StopProgram(m_app);
    }
    void ClickTab(int tab) { Left()->OnTabClick(Left()->TabRect(tab).center()); }
    // A left click on the label of the tree's item for folder.
    void ClickFolder(const std::string& folder) {
        const QModelIndex item = Tree()->FindPath(QString::fromStdString(folder));
        QVERIFY(item.isValid());
        Tree()->scrollTo(item);
        const QRect label = Tree()->visualRect(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                          label.topLeft() + QPoint(8, label.height() / 2));
    }
    void WaitForFolder(const std::string& folder, int count) {
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder));
        QTRY_COMPARE(int(View()->Items().size()), count);
        QTRY_VERIFY(!View()->IsListingRunning());
        QTRY_COMPARE(Grid()->Model().FinishedCount(), count);
        QTRY_COMPARE(Grid()->Model().ShownCount(), count);
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        m_folder = pvtest::MakeScratchDir("panes") + "/";
        for (const char* name : {"harbour.jpg", "quay.jpg"})
            orgtest::WriteJpeg(m_folder + name);
        WriteSettingString("BrowseFolder", QString::fromStdString(m_folder));
        Start();
    }

    void cleanupTestCase() {
        Stop();
        SetPromptHandler({});
    }

    void init() {
        QGuiApplication::clipboard()->clear();
        SetPromptHandler([](const PromptRequest&) { return int(IDYES); });
    }

    // "Images: 0" of an empty folder becomes "Images: 1" with the picture pasted into it.
    void aPasteIntoAnEmptyFolderIsCounted() {
        ClickTab(CTreeShellCustom::kFoldersTab);
        const std::string empty = pvtest::MakeScratchDir("empty") + "/";
        Tree()->SelectFolder(QString::fromStdString(empty));
        WaitForFolder(empty, 0);
        QTRY_COMPARE(Count(), QStringLiteral("Images: 0"));
        platform::SetClipboardFiles({m_folder + "quay.jpg"}, false);
        Frame()->activateWindow();
        Grid()->setFocus();
        QTRY_VERIFY(Grid()->hasFocus());
        Frame()->UpdateCommandStates();
        QVERIFY(Frame()->Action(ID_EDIT_PASTE_IMAGE)->isEnabled());
        QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(std::filesystem::exists(empty + "quay.jpg"));
        QTRY_COMPARE(View()->ItemsShown(), 1);
        QTRY_COMPARE(Count(), QStringLiteral("Images: 1"));
    }

    // The album shown follows a grab import into it and its own deletion: the grid's pictures, the
    // information pane's count and the title.
    void theShownAlbumFollowsImportAndDeletion() {
        ClickTab(CTreeShellCustom::kAlbumsTab);
        CAlbumsControl* albums = Left()->AlbumsTree();
        const int album = albums->CreateChildAlbum(0, QStringLiteral("Harbour"));
        QVERIFY(album > 0);
        int32_t id = GetFilesDB().AddImage(m_folder + "harbour.jpg");
        if (id == 0)
            GetFilesDB().GetImageId(m_folder + "harbour.jpg", id);
        QVERIFY(GetFilesDB().AddImageToAlbum(album, id));
        QVERIFY(albums->SelectAlbumById(album));
        View()->ShowAlbumContent();
        QTRY_COMPARE(View()->ItemsShown(), 1);
        CExtraViewBrowse* pane = View()->InfoPane();
        const QString oneInAlbum = QString::asprintf(LoadString(IDS_EV_ALBUM_COUNT).toUtf8().constData(), 1);
        QTRY_COMPARE(pane->ShownNoFileText(), oneInAlbum);

        // a picture grabbed in the browser into this album joins it when the program is activated
        const std::string grabbed = GetGrabbedImagesFolder();
        std::filesystem::create_directories(grabbed);
        GrabRecord rec;
        rec.AlbumId = album;
        rec.FilePath = orgtest::WriteJpeg(grabbed + "grabbed.jpg");
        QVERIFY(GrabQueueFile::Append(grabbed + GrabQueueFile::kFileName, rec));
        View()->OnAppActivated();
        QTRY_COMPARE(View()->ItemsShown(), 2);
        QTRY_COMPARE(Count(), QStringLiteral("Images: 2"));
        QTRY_COMPARE(pane->ShownNoFileText(),
                     QString::asprintf(LoadString(IDS_EV_ALBUM_COUNT).toUtf8().constData(), 2));

        // deleting the album empties the grid and the pane and the title no longer names it
        albums->SetFromMenu(true);
        QVERIFY(albums->OnCommand(CAlbumsControl::kDeleteAlbum));
        QCOMPARE(View()->m_nCurrentAlbumId, 0);
        QTRY_COMPARE(int(View()->Items().size()), 0);
        QCOMPARE(View()->ItemsShown(), 0);
        QTRY_COMPARE(pane->ShownNoFileText(), LoadString(IDS_EV_NO_THUMBS_SELECTED));
        QCOMPARE(Title(), LoadString(IDS_ORG_ALBUM_CONTENT));
        ClickTab(CTreeShellCustom::kFoldersTab);
    }

    // After a search the folder still highlighted in the tree is shown again by a click on it; after
    // an index search, which lets go of the tree's selection, too.
    void aClickOnTheSelectedFolderEndsASearch() {
        ClickTab(CTreeShellCustom::kFoldersTab);
        Tree()->SelectFolder(QString::fromStdString(m_folder));
        WaitForFolder(m_folder, 2);
        for (int options : {kSearchFileNames | kSearchFolderTree, int(kSearchFileNames)}) {
            QCOMPARE(View()->StartSearch(0, QStringLiteral("quay"), options), 1);
            QTRY_VERIFY(View()->ViewMode() != CBrowserView2::kFolder);
            QTRY_VERIFY(!View()->FindBar()->IsSearching());
            ClickFolder(m_folder);
            QCOMPARE(View()->ViewMode(), int(CBrowserView2::kFolder));
            WaitForFolder(m_folder, 2);
            QCOMPARE(Tree()->PathOf(Tree()->currentIndex()),
                     QDir::cleanPath(QString::fromStdString(m_folder)));
            QTRY_COMPARE(Title(), LoadString(IDS_ORG_FOLDER_CONTENT) + QString::fromStdString(m_folder));
        }
    }

    // The folder shown when the program ended is shown, and selected in the tree, at the next start.
    void aRestartSelectsTheRestoredFolder() {
        ClickTab(CTreeShellCustom::kFoldersTab);
        const std::string other = pvtest::MakeScratchDir("restored") + "/Beach/";
        std::filesystem::create_directories(other);
        orgtest::WriteJpeg(other + "sand.jpg");
        Tree()->SelectFolder(QString::fromStdString(other));
        WaitForFolder(other, 1);
        Stop();
        Start();
        WaitForFolder(other, 1);
        QCOMPARE(Tree()->PathOf(Tree()->currentIndex()), QDir::cleanPath(QString::fromStdString(other)));
        QVERIFY(Tree()->selectionModel()->isSelected(Tree()->currentIndex()));
    }
};

PV_QTEST_MAIN(PanesFollowChangesQTest)
#include "PanesFollowChangesQTest.moc"
