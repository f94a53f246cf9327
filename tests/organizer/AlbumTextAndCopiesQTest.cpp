// Albums in the running program: after an album was shown, a folder shows its own text in the
// information pane, not the album's; Save Album to Folder leaves a file of the same name alone and
// says which pictures it did not copy for that reason.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"

#include "organizer/CAlbumsControl.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTreeShellCustom.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"

#include <QtTest>

#include <filesystem>

namespace albumcopies {

// A picture of its own colour, so that copies can be told apart.
std::string WriteColoured(const std::string& path, unsigned char red) {
    // Only the red component changes between pictures, so a copy can be matched to its source by
    // its bytes.
    platform::WriteFileAtomically(path, orgtest::JpegBytes(40, 30, red, 90, 30));
    return path;
}

int32_t IndexedId(const std::string& path) {
    // Returns the picture's index id, adding the picture to the index when it is not there yet.
    int32_t id = 0;
    if (!GetFilesDB().GetImageId(path, id))
        id = GetFilesDB().AddImage(path);
    return id;
}

} // namespace albumcopies

// The program starts once in initTestCase and stays up for every row. Each row makes its own
// album, named after its data tag, so albums from earlier rows stay in the tree.
class AlbumTextAndCopiesQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_folder;
    std::string m_other;
    // Text of every prompt shown during one row, cleared by init before each row.
    QStringList m_prompts;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CTreeShellCustom* Left() const { return View()->LeftPane(); }
    CShellTreeCtrl2* Tree() const { return Left()->FolderTree(); }
    CAlbumsControl* Albums() const { return Left()->AlbumsTree(); }
    CExtraViewBrowse* Pane() const { return View()->InfoPane(); }

    void ClickTab(int tab) {
        // Sends a real mouse click, then fails the test when the tab did not become active.
        QTest::mouseClick(Left(), Qt::LeftButton, {}, Left()->TabRect(tab).center());
        QCOMPARE(Left()->ActiveTab(), tab);
    }
    void ClickFolder(const std::string& folder) {
        const QModelIndex item = Tree()->FindPath(QString::fromStdString(folder));
        QVERIFY(item.isValid());
        Tree()->scrollTo(item);
        const QRect label = Tree()->visualRect(item);
        // The click lands 8 pixels into the item's rectangle at half its height, near the start of
        // the label rather than at its centre.
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                          label.topLeft() + QPoint(8, label.height() / 2));
    }
    void ClickAlbum(int album) {
        QTreeWidgetItem* item = Albums()->FindItemById(album);
        QVERIFY(item);
        Albums()->scrollToItem(item);
        QTest::mouseClick(Albums()->viewport(), Qt::LeftButton, {}, Albums()->visualItemRect(item).center());
    }
    // An album of the pictures, shown in the grid from the albums tab.
    int ShowAlbum(const QString& name, const std::vector<std::string>& pictures,
                  const std::string& note = {}) {
        const int album = Albums()->CreateChildAlbum(0, name);
        // Every failure returns 0, so callers need only check for a positive id.
        if (album <= 0)
            return 0;
        for (const std::string& path : pictures)
            GetFilesDB().AddImageToAlbum(album, albumcopies::IndexedId(path));
        // A note is written only when one is given, so rows without a note leave the album's
        // comment as it was created.
        if (!note.empty()) {
            AlbumFileRecord rec;
            rec.Id = album;
            rec.Comment = note;
            GetFilesDB().UpdateAlbum(rec, 2);
        }
        if (Left()->ActiveTab() != CTreeShellCustom::kAlbumsTab)
            ClickTab(CTreeShellCustom::kAlbumsTab);
        ClickAlbum(album);
        // ClickAlbum reports a failure through QVERIFY, which returns only from ClickAlbum, so the
        // failure has to be checked again here.
        if (QTest::currentTestFailed())
            return 0;
        // The album must become current in the view, and the grid must show exactly as many items
        // as pictures given. A picture that is deleted later still counts at this point.
        if (!QTest::qWaitFor([&] { return View()->m_nCurrentAlbumId == album; }) ||
            !QTest::qWaitFor([&] { return View()->ItemsShown() == int(pictures.size()); }))
            return 0;
        return album;
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        m_folder = pvtest::MakeScratchDir("family") + "/";
        m_other = pvtest::MakeScratchDir("beach") + "/";
        // Each scratch folder holds two pictures, which is the count the Ctrl+A rows wait for.
        for (const char* name : {"anna.jpg", "ben.jpg"})
            orgtest::WriteJpeg(m_folder + name);
        for (const char* name : {"sand.jpg", "sea.jpg"})
            orgtest::WriteJpeg(m_other + name);
        WriteSettingString("BrowseFolder", QString::fromStdString(m_folder));
        orgtest::StartInOrganizeMode(m_app);
    }

    void cleanupTestCase() {
        CAlbumsControl::SetFolderChooser({});
        SetPromptHandler({});
        orgtest::StopProgram(m_app);
    }

    void init() {
        m_prompts.clear();
        // Yes/No prompts are answered Yes and all others OK. Every text is kept for the checks.
        SetPromptHandler([this](const PromptRequest& r) {
            m_prompts << r.text;
            return r.buttons == PromptButtons::YesNo ? int(IDYES) : int(IDOK);
        });
    }

    void aFolderShowsItsOwnText_data() {
        // The flags choose which folder is clicked after the album, whether everything is then
        // selected with Ctrl+A, and whether the album has a note.
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<bool>("note");
        QTest::newRow("the folder shown before") << true << false << true;
        QTest::newRow("another folder") << false << false << true;
        QTest::newRow("another folder, album without a note") << false << false << false;
        QTest::newRow("the folder shown before, then Ctrl+A") << true << true << true;
        QTest::newRow("another folder, then Ctrl+A") << false << true << true;
    }

    // Albums tab, an album clicked; Folders tab, a folder clicked: the pane draws "No thumbnails
    // selected" (or the selection), never the album's count and note.
    void aFolderShowsItsOwnText() {
        QFETCH(bool, sameFolder);
        QFETCH(bool, selectAll);
        QFETCH(bool, note);
        ClickTab(CTreeShellCustom::kFoldersTab);
        ClickFolder(m_folder);
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(m_folder));
        // The album name carries the data tag, so each row makes a distinct album of one picture.
        QVERIFY(ShowAlbum(QStringLiteral("Family ") + QTest::currentDataTag(), {m_folder + "anna.jpg"},
                          note ? "At the lake" : "") > 0);
        // The album-count format is filled with 1, the album's one picture. The pane must show
        // this text before the folder is clicked.
        const QString albumCount = QString::asprintf(LoadString(IDS_EV_ALBUM_COUNT).toUtf8().constData(), 1);
        QTRY_COMPARE(Pane()->ShownNoFileText(), albumCount);

        ClickTab(CTreeShellCustom::kFoldersTab);
        const std::string folder = sameFolder ? m_folder : m_other;
        ClickFolder(folder);
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder));
        // The pane text is compared only once the folder listing has finished.
        QTRY_VERIFY(!View()->IsListingRunning());
        QTRY_COMPARE(Pane()->ShownNoFileText(), LoadString(IDS_EV_NO_THUMBS_SELECTED));
        QVERIFY(Pane()->ShownAlbumNote().isEmpty());
        if (selectAll) {
            // Ctrl+A is pressed only once both pictures of the folder are in the grid. The
            // selection must then hold every item shown.
            QTRY_COMPARE(View()->ItemsShown(), 2);
            Grid()->setFocus();
            QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
            QTRY_VERIFY(Pane()->IsMultiSelection());
            QCOMPARE(Pane()->Selection().size(), size_t(View()->Items().size()));
        }
    }

    void aNameAlreadyThereIsTold_data() {
        QTest::addColumn<QStringList>("pictures"); // folder/name, folder "gone" for a missing file
        QTest::addColumn<QStringList>("inTarget"); // names already in the chosen folder
        QTest::addColumn<QStringList>("notCopied");
        QTest::addColumn<int>("failed");
        // In the row "two pictures of one name", other/dup.jpg comes first and is copied, while
        // set1/dup.jpg is reported as not copied.
        QTest::newRow("no name taken")
            << QStringList{"set1/anna.jpg", "set1/ben.jpg"} << QStringList{} << QStringList{} << 0;
        QTest::newRow("two pictures of one name") << QStringList{"other/dup.jpg", "set1/dup.jpg"}
                                                  << QStringList{} << QStringList{"set1/dup.jpg"} << 0;
        QTest::newRow("a file of that name already there")
            << QStringList{"set1/anna.jpg", "set1/ben.jpg"} << QStringList{"ben.jpg"}
            << QStringList{"set1/ben.jpg"} << 0;
        QTest::newRow("one missing, one name taken")
            << QStringList{"gone/lost.jpg", "other/anna.jpg", "set1/anna.jpg"} << QStringList{}
            << QStringList{"set1/anna.jpg"} << 1;
    }

    // Save Album to Folder: what is already there is left as it was, the first picture of a name is
    // copied, and the message says how many were not copied and which; a missing picture is told
    // apart.
    void aNameAlreadyThereIsTold() {
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, inTarget);
        QFETCH(QStringList, notCopied);
        QFETCH(int, failed);
        const std::string root = pvtest::MakeScratchDir("albumsave") + "/";
        const std::string target = pvtest::MakeScratchDir("target") + "/";
        std::vector<std::string> paths;
        // Pictures get red values 60, 100, 140 in turn (20, plus 40 each time), so different
        // pictures give different bytes.
        unsigned char red = 20;
        for (const QString& picture : pictures) {
            const std::string path = root + picture.toStdString();
            // Creates subfolders such as set1, other and gone under the row's root.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            paths.push_back(albumcopies::WriteColoured(path, red += 40));
        }
        for (const QString& name : inTarget)
            platform::WriteFileAtomically(target + name.toStdString(), "mine");
        const int album = ShowAlbum(QStringLiteral("Save ") + QTest::currentDataTag(), paths);
        QVERIFY(album > 0);
        // a picture removed from the disk after it joined the album
        for (const std::string& path : paths)
            if (path.find("/gone/") != std::string::npos)
                std::filesystem::remove(path);

        // The chooser returns the target folder without a dialog, and it is reset right after the
        // command.
        CAlbumsControl::SetFolderChooser(
            [&](QWidget*, const QString&) { return QString::fromStdString(target); });
        Albums()->SetMenuItem(Albums()->FindItemById(album));
        QVERIFY(Albums()->OnCommand(CAlbumsControl::kSaveToFolder));
        CAlbumsControl::SetFolderChooser({});

        for (const QString& name : inTarget)
            QCOMPARE(orgtest::FileBytes(target + name.toStdString()), std::string("mine"));
        QStringList copiedNames;
        // A picture is compared with its copy only when it should have been copied: not listed as
        // refused, still on disk, and not blocked by a file already in the target.
        for (const std::string& path : paths) {
            const QString relative = QString::fromStdString(path.substr(root.size()));
            const std::string name = std::filesystem::path(path).filename().string();
            if (notCopied.contains(relative) || !std::filesystem::exists(path) ||
                inTarget.contains(QString::fromStdString(name)))
                continue;
            QCOMPARE(orgtest::FileBytes(target + name), orgtest::FileBytes(path));
        }
        // With nothing refused and nothing missing, no message may be shown at all.
        if (notCopied.isEmpty() && failed == 0) {
            QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.join('|')));
            return;
        }
        // Otherwise exactly one message must report both missing and refused pictures.
        QCOMPARE(m_prompts.size(), 1);
        const QString told = m_prompts.front();
        // The failed sentence is formatted with the count of missing files and must appear exactly
        // when some are missing. In the last row it is formatted with 1.
        QCOMPARE(
            told.contains(QString::asprintf(LoadString(IDS_ALB_SAVE_FAILED).toUtf8().constData(), failed)),
            failed > 0);
        // The name-taken sentence has its %d replaced by the number of refused pictures and must
        // appear only when some were refused.
        QCOMPARE(told.contains(
                     LoadString(IDS_ALB_SAVE_NAME_TAKEN).replace("%d", QString::number(notCopied.size()))),
                 !notCopied.isEmpty());
        // Each refused picture is named by its full path. No other path may appear, so a missing
        // picture is counted but not named.
        for (const std::string& path : paths) {
            const QString relative = QString::fromStdString(path.substr(root.size()));
            QVERIFY2(told.contains(QString::fromStdString(path)) == notCopied.contains(relative),
                     qPrintable(told));
        }
    }
};

PV_QTEST_MAIN(AlbumTextAndCopiesQTest)
#include "AlbumTextAndCopiesQTest.moc"
