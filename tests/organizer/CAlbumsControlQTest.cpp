/*
 * Qt tests for the albums tree widget, the album picker dialog and the browser view's binding to
 * albums, each run against a freshly rebuilt set of albums in the test index. Every test first
 * builds an Albums fixture. The fixture empties the index's albums, clears the grab-album
 * settings, creates Default, Family with child Kids, and Trips, links one new picture to each, and
 * then writes the albums file. Prompts, dialogs and the folder chooser are replaced by hooks, so
 * commands run without user input, and cleanup resets the two static hooks after each test.
 * Results are checked three ways: the tree's outline text, the index records, and the raw bytes of
 * the albums file.
 */
#include "OrganizerTestFiles.h"

#include "organizer/CAlbumsControl.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CDlgAddToAlbum.h"
#include "organizer/CDlgAlbumNote.h"
#include "organizer/CTreeShellCustom.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/Settings.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/DialogResults.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <QtTest>

#include <cstring>
#include <filesystem>

namespace {


// Reads four bytes at offset as an int32 in host byte order. The memcpy avoids an unaligned read,
// and the caller must keep offset + 4 within bytes.
int32_t Int32At(const std::string& bytes, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4); // little-endian, as this machine
    return value;
}

// The albums file is whole 276-byte records, and album id's record holds name at offset 20 and
// parent at offset 4.
void CheckAlbumsFile(int id, const std::string& name, int parent = -1) {
    // The QVERIFY and QCOMPARE macros return from this void helper on failure, so the calling test
    // goes on unless it checks the failure itself.
    const std::string bytes = orgtest::FileBytes(GetFilesDB().GetDataFolder() + "Albums.dat");
    QVERIFY(!bytes.empty());
    QCOMPARE(bytes.size() % 276, size_t(0));
    // Scans record by record, and the first four bytes of each record are its id. For example, the
    // third record starts at byte 552.
    for (size_t at = 0; at < bytes.size(); at += 276) {
        if (Int32At(bytes, at) != id)
            continue;
        // The name is read as a NUL-terminated string starting at offset 20, so the bytes after
        // its terminator do not affect the comparison.
        QCOMPARE(std::string(bytes.c_str() + at + 20), name);
        // The default parent of -1 skips the parent check. A parent of 0 is a real value, and it
        // is what top-level albums get from Make.
        if (parent >= 0)
            QCOMPARE(Int32At(bytes, at + 4), parent);
        return;
    }
    // Reached only when no record carries the given id.
    QFAIL(qPrintable(QStringLiteral("album %1 is not in the albums file").arg(id)));
}

// Albums Default, Family (Kids) and Trips, each holding one picture of its own.
struct Albums {
    // The ids returned by Make, where 0 means that AddAlbum failed.
    int defaultId = 0, family = 0, kids = 0, trips = 0;
    // Maps an album id to the path of the last picture linked to it, so a later Link for the same
    // album replaces the entry.
    std::map<int, std::string> pictures;

    // Deletes every album in the index first, so ids and the outline start from a known state. It
    // also clears the stored grab album, so an earlier test's choice cannot affect the checks a
    // new CAlbumsControl makes when it is built.
    Albums() {
        CFilesDB& db = orgtest::OpenIndex();
        std::vector<AlbumFileRecord> all;
        db.GetAlbums(all);
        for (const AlbumFileRecord& rec : all)
            db.DeleteAlbum(rec.Id);
        WriteSettingDword("GrabAlbumId", 0);
        WriteSettingString("GrabAlbumName", "");
        // One picture per album goes into a new scratch folder, named after the id, for example
        // p12.jpg for id 12.
        const std::string folder = pvtest::MakeScratchDir("albums") + "/";
        defaultId = Make("Default", 0);
        family = Make("Family", 0);
        // Kids takes Family's id as parent, which gives the outline Default Family(Kids) Trips.
        kids = Make("Kids", family);
        trips = Make("Trips", 0);
        for (int id : {defaultId, family, kids, trips}) {
            const std::string path = orgtest::WriteJpeg(folder + "p" + std::to_string(id) + ".jpg");
            Link(id, path);
        }
        // Written once, after all records and links exist, because CheckAlbumsFile reads this file
        // rather than the index.
        db.WriteAlbumsFile(false);
    }
    // Returns the id that AddAlbum filled into rec, or 0 when adding failed.
    static int Make(const std::string& name, int parent, int flags = 0) {
        AlbumFileRecord rec;
        rec.Name = name;
        rec.Parent = parent;
        rec.Flags = flags;
        return GetFilesDB().AddAlbum(rec) ? rec.Id : 0;
    }
    // When AddImage gives no positive id, the id is looked up by path, so a picture the index
    // already knows can still be linked.
    void Link(int album, const std::string& path) {
        int32_t imageId = GetFilesDB().AddImage(path);
        if (imageId <= 0)
            GetFilesDB().GetImageId(path, imageId);
        GetFilesDB().AddImageToAlbum(album, imageId);
        pictures[album] = path;
    }
    // True when the index returns a record for id.
    static bool Exists(int id) {
        AlbumFileRecord rec;
        rec.Id = id;
        return GetFilesDB().GetAlbum(rec);
    }
    // The result of GetAlbum is ignored, so Exists is the way to tell whether the album is still
    // there.
    static AlbumFileRecord Get(int id) {
        AlbumFileRecord rec;
        rec.Id = id;
        GetFilesDB().GetAlbum(rec);
        return rec;
    }
};

// Answers every question with answer and counts them.
struct AlbumPrompts {
    // Counts every prompt, so tests can require that a command asks exactly once.
    int asked = 0;
    QStringList texts;
    // Installing the handler here and clearing it in the destructor limits the replacement to one
    // test body. The lambda captures this, so the object must outlive any prompt that is raised.
    explicit AlbumPrompts(int answer) {
        SetPromptHandler([this, answer](const PromptRequest& request) {
            ++asked;
            texts << request.text;
            return answer;
        });
    }
    ~AlbumPrompts() { SetPromptHandler({}); }
};

// Renders an item and its subtree as text, with children in parentheses separated by spaces. For
// example, Family with child Kids gives Family(Kids).
QString Outline(QTreeWidgetItem* item) {
    QString text = item->text(0);
    if (item->childCount()) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << Outline(item->child(i));
        text += "(" + children.join(' ') + ")";
    }
    return text;
}

// Joins the outlines of the top-level items with spaces, which gives Default Family(Kids) Trips
// for the fixture.
QString Outline(QTreeWidget& tree) {
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << Outline(tree.topLevelItem(i));
    return top.join(' ');
}

// Types text into the label editor of item and ends the edit with key.
void EditLabel(QTreeWidget& tree, QTreeWidgetItem* item, const QString& text, Qt::Key key) {
    // The inline editor is looked up as a QLineEdit child of the viewport, and the lookup takes
    // the first one it finds.
    tree.editItem(item);
    auto* editor = tree.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(text);
    // Return commits the text and Escape discards it, which is what the renaming rows rely on.
    QTest::keyClick(editor, key);
    // the edit ends on a queued call
    QTRY_VERIFY(!tree.viewport()->findChild<QLineEdit*>() ||
                !tree.viewport()->findChild<QLineEdit*>()->isVisible());
    // Handles pending events once more, so anything queued by the commit has run before the caller
    // checks results.
    QCoreApplication::processEvents();
}

} // namespace

class CAlbumsControlQTest : public QObject {
    Q_OBJECT
private slots:
    // Opens the test index once for all test functions.
    void initTestCase() { orgtest::OpenIndex(); }
    // Runs after each test function and resets the static dialog and folder hooks. Without this, a
    // lambda that captured a finished test's locals could be called later.
    void cleanup() {
        CAlbumsControl::SetDialogRunner({});
        CAlbumsControl::SetFolderChooser({});
    }
    void fillsTheTreeAndBindsTheView();
    void deleteAsksOnceAndRemovesTheSubtree_data();
    void deleteAsksOnceAndRemovesTheSubtree();
    void aDeletedGrabAlbumIsChosenAgain();
    void aStaleGrabAlbumAtStartIsCleared();
    void noteIsCutTo126Characters_data();
    void noteIsCutTo126Characters();
    void renamingByLabelEditing_data();
    void renamingByLabelEditing();
    void addAlbumWithoutAnItem();
    void aDropStoresTheNewParent();
    void mergedCopiesAlbumTrashesOnlyItsOwnCopies();
    void saveAlbumToFolderLeavesExistingFiles();
    void saveAlbumToFolderNeverWritesThroughALink();
    void contextMenuOffersWhatIsBuilt();
    void pickerOkFollowsThePicture_data();
    void pickerOkFollowsThePicture();
    void pickerChangesReachTheAlbumsTree();
};

// The view's tree must show the fixture's hierarchy and pick Default as the default album.
// Selecting an album in album mode must also list its pictures.
void CAlbumsControlQTest::fillsTheTreeAndBindsTheView() {
    Albums albums;
    CBrowserView2 view;
    CAlbumsControl* tree = view.AlbumsTree();
    QVERIFY(tree);
    QCOMPARE(Outline(*tree), QStringLiteral("Default Family(Kids) Trips"));
    QCOMPARE(tree->DefaultAlbumId(), albums.defaultId);
    QCOMPARE(view.m_nCurrentAlbumId, albums.defaultId);
    // selecting an album lists it in the grid
    view.SetAlbumMode(true);
    tree->setCurrentItem(tree->FindItemById(albums.trips));
    QCOMPARE(view.m_nCurrentAlbumId, albums.trips);
    QCOMPARE(view.m_strCurrentAlbumName, QStringLiteral("Trips"));
    // The grid fills later, so the count is polled until it reaches the one picture linked to
    // Trips.
    QTRY_COMPARE(int(view.Items().size()), 1);
    QCOMPARE(view.Items()[0].path, albums.pictures[albums.trips]);
    // selecting by id does not list
    QVERIFY(tree->SelectAlbumById(albums.kids));
    QCOMPARE(view.m_strCurrentAlbumName, QStringLiteral("Kids"));
    // The grid still shows Trips' picture, which shows that SelectAlbumById changed the current
    // name without listing Kids.
    QCOMPARE(view.Items()[0].path, albums.pictures[albums.trips]);
    // An id that is not in the tree gives false.
    QVERIFY(!tree->SelectAlbumById(99999));
    std::vector<std::string> files;
    // Returns the count of the current album's files, which are those of Kids here.
    QCOMPARE(tree->GetAlbumFiles(files), 1);
    QCOMPARE(files, std::vector<std::string>{albums.pictures[albums.kids]});
}

void CAlbumsControlQTest::deleteAsksOnceAndRemovesTheSubtree_data() {
    QTest::addColumn<QString>("album");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("outline");
    QTest::addColumn<bool>("byKey"); // the Delete key on the selected album instead of the menu
    // Every row expects exactly one prompt. This includes the Default row, which answers IDOK and
    // still expects the tree unchanged afterwards.
    QTest::newRow("yes: Family and Kids go") << "Family" << int(IDYES) << "Default Trips" << false;
    QTest::newRow("no: all stay") << "Family" << int(IDNO) << "Default Family(Kids) Trips" << false;
    QTest::newRow("the default album stays") << "Default" << int(IDOK) << "Default Family(Kids) Trips" << false;
    QTest::newRow("the Delete key") << "Family" << int(IDYES) << "Default Trips" << true;
}

void CAlbumsControlQTest::deleteAsksOnceAndRemovesTheSubtree() {
    QFETCH(QString, album);
    QFETCH(int, answer);
    QFETCH(QString, outline);
    QFETCH(bool, byKey);
    Albums albums;
    CAlbumsControl tree;
    AlbumPrompts prompts(answer);
    QTreeWidgetItem* item = tree.findItems(album, Qt::MatchExactly | Qt::MatchRecursive).front();
    if (byKey) {
        tree.setCurrentItem(item);
        QTest::keyClick(&tree, Qt::Key_Delete);
    } else {
        tree.SetMenuItem(item);
        // The command acts on the item given to SetMenuItem, not on the current item.
        QVERIFY(tree.OnCommand(CAlbumsControl::kDeleteAlbum));
    }
    QCOMPARE(prompts.asked, 1);
    QCOMPARE(Outline(tree), outline);
    // Only the rows where Family is deleted expect the outline Default Trips, so that outline
    // marks the cases where Family and its child Kids are gone.
    const bool gone = outline == "Default Trips";
    QCOMPARE(Albums::Exists(albums.family), !gone);
    QCOMPARE(Albums::Exists(albums.kids), !gone);
    QVERIFY(Albums::Exists(albums.trips));
    std::vector<AlbumLinkRecord> links;
    GetFilesDB().GetAlbumImages(albums.kids, links);
    // Kids' links to pictures go with the album, while the files and their index entries stay, as
    // the loop below checks.
    QCOMPARE(links.empty(), gone);
    // the pictures stay on disk and in the index
    for (const auto& [id, path] : albums.pictures) {
        QVERIFY(std::filesystem::exists(path));
        int32_t imageId = 0;
        QVERIFY(GetFilesDB().GetImageId(path, imageId));
    }
    const std::string file = orgtest::FileBytes(GetFilesDB().GetDataFolder() + "Albums.dat");
    // The rewritten file holds one 276-byte record per remaining album: 2 × 276 for Default and
    // Trips after a delete, otherwise 4 × 276.
    QCOMPARE(file.size(), size_t(gone ? 2 * 276 : 4 * 276));
    CheckAlbumsFile(albums.trips, "Trips");
}

void CAlbumsControlQTest::aDeletedGrabAlbumIsChosenAgain() {
    Albums albums;
    // Family is made the grab album before the tree is built, so construction finds it existing
    // and nothing is pending.
    WriteSettingDword("GrabAlbumId", DWORD(albums.family));
    WriteSettingString("GrabAlbumName", "Family");
    CAlbumsControl tree;
    QCOMPARE(tree.GrabAlbumPending(), 0);
    AlbumPrompts prompts(IDYES);
    tree.SetMenuItem(tree.FindItemById(albums.family));
    tree.OnCommand(CAlbumsControl::kDeleteAlbum);
    QCOMPARE(tree.GrabAlbumPending(), 2);
    // the tree picks no neighbour for the user
    QCOMPARE(int(ReadSettingDword("GrabAlbumId")), albums.family);
    // After the delete the settings still name Family. Choosing any album then makes it the grab
    // album, updating both settings and clearing the pending state.
    tree.setCurrentItem(tree.FindItemById(albums.trips));
    QCOMPARE(int(ReadSettingDword("GrabAlbumId")), albums.trips);
    QCOMPARE(ReadSettingString("GrabAlbumName"), QStringLiteral("Trips"));
    QCOMPARE(tree.GrabAlbumPending(), 0);
}

void CAlbumsControlQTest::aStaleGrabAlbumAtStartIsCleared() {
    Albums albums;
    // A grab album id that is missing from the index must be cleared from both settings when a
    // control is built. An existing one must survive construction.
    WriteSettingDword("GrabAlbumId", 99999);
    WriteSettingString("GrabAlbumName", "Gone");
    CAlbumsControl tree;
    QCOMPARE(int(ReadSettingDword("GrabAlbumId")), 0);
    QCOMPARE(ReadSettingString("GrabAlbumName"), QString());
    // an existing grab album is kept
    WriteSettingDword("GrabAlbumId", DWORD(albums.kids));
    WriteSettingString("GrabAlbumName", "Kids");
    CAlbumsControl again;
    QCOMPARE(int(ReadSettingDword("GrabAlbumId")), albums.kids);
    QCOMPARE(ReadSettingString("GrabAlbumName"), QStringLiteral("Kids"));
}

void CAlbumsControlQTest::noteIsCutTo126Characters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const QString latin(200, QLatin1Char('n'));
    // Letters take one UTF-16 unit each, so 200 of them are cut to their first 126.
    QTest::newRow("200 letters") << latin << latin.left(126);
    // characters outside the basic plane are not cut in half
    QString emoji;
    for (int i = 0; i < 200; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x93\xB7");
    // Each appended character takes two UTF-16 units, so keeping 126 characters means left(252).
    // Cutting at 126 units would split a pair.
    QTest::newRow("200 pictographs") << emoji << emoji.left(252);
    QTest::newRow("short") << "A day at the sea"
                           << "A day at the sea";
}

void CAlbumsControlQTest::noteIsCutTo126Characters() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Albums albums;
    CAlbumsControl tree;
    QString shown = QStringLiteral("unset");
    // The runner stands in for running the dialog. It records the text the dialog opened with,
    // types the row's text and returns IDOK without showing anything.
    CAlbumsControl::SetDialogRunner([&](QDialog& dialog) {
        auto& note = static_cast<CDlgAlbumNote&>(dialog);
        shown = note.Text();
        note.SetText(typed);
        return int(IDOK);
    });
    tree.SetMenuItem(tree.FindItemById(albums.trips));
    tree.OnCommand(CAlbumsControl::kAlbumNote);
    // Trips starts with no note, so the dialog opens empty.
    QCOMPARE(shown, QString());
    QCOMPARE(QString::fromStdString(Albums::Get(albums.trips).Comment), stored);
    // Cancel keeps the stored note
    CAlbumsControl::SetDialogRunner([](QDialog& dialog) {
        static_cast<CDlgAlbumNote&>(dialog).SetText("dropped");
        return int(IDCANCEL);
    });
    tree.SetMenuItem(tree.FindItemById(albums.trips));
    tree.OnCommand(CAlbumsControl::kAlbumNote);
    QCOMPARE(QString::fromStdString(Albums::Get(albums.trips).Comment), stored);
}

void CAlbumsControlQTest::renamingByLabelEditing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    // The quote, percent and underscore rows require such names to be stored exactly as typed. An
    // empty name must leave Trips in place.
    QTest::newRow("Esc keeps the name") << "Holidays" << int(Qt::Key_Escape) << "Trips";
    QTest::newRow("Enter renames") << "Holidays" << int(Qt::Key_Return) << "Holidays";
    QTest::newRow("quote") << "It's ours" << int(Qt::Key_Return) << "It's ours";
    QTest::newRow("double quotes") << "\"Best\" of" << int(Qt::Key_Return) << "\"Best\" of";
    QTest::newRow("percent and underscore") << "100%_done" << int(Qt::Key_Return) << "100%_done";
    QTest::newRow("an empty name is not taken") << "" << int(Qt::Key_Return) << "Trips";
}

void CAlbumsControlQTest::renamingByLabelEditing() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, name);
    Albums albums;
    CBrowserView2 view;
    CAlbumsControl& tree = *view.AlbumsTree();
    view.show();
    // Clicking the Albums tab makes the tree visible, and the test requires that before it opens
    // the label editor.
    view.LeftPane()->OnTabClick(view.LeftPane()->TabRect(CTreeShellCustom::kAlbumsTab).center());
    QVERIFY(tree.isVisible());
    QTreeWidgetItem* item = tree.FindItemById(albums.trips);
    tree.setCurrentItem(item);
    EditLabel(tree, item, typed, Qt::Key(key));
    // The result must reach the item, the index record, the view's current album name and the
    // albums file alike.
    QCOMPARE(item->text(0), name);
    QCOMPARE(QString::fromStdString(Albums::Get(albums.trips).Name), name);
    QCOMPARE(view.m_strCurrentAlbumName, name);
    CheckAlbumsFile(albums.trips, name.toStdString());
}

void CAlbumsControlQTest::addAlbumWithoutAnItem() {
    Albums albums;
    CAlbumsControl tree;
    tree.show();
    tree.SetMenuItem(nullptr);
    // With no menu item, the new album is added at top level, last in the tree, with parent 0.
    QVERIFY(tree.OnCommand(CAlbumsControl::kAddAlbum));
    QTreeWidgetItem* added = tree.topLevelItem(tree.topLevelItemCount() - 1);
    QCOMPARE(added->text(0), QStringLiteral("New Album"));
    // The album's id is kept in column 0 under Qt::UserRole.
    const AlbumFileRecord rec = Albums::Get(added->data(0, Qt::UserRole).toInt());
    QCOMPARE(rec.Name, std::string("New Album"));
    QCOMPARE(rec.Parent, 0);
    QCOMPARE(tree.currentItem(), added);
    // Finding a QLineEdit shows that the label editor opened right after adding.
    QVERIFY(tree.viewport()->findChild<QLineEdit*>()); // its label is being edited
    CheckAlbumsFile(rec.Id, "New Album", 0);
    // a child album, made from the picker or the menu, is named after its id
    const int child = tree.CreateChildAlbum(albums.trips, QString());
    QVERIFY(child > 0);
    const std::string named = "New_Album_" + std::to_string(child);
    QCOMPARE(Albums::Get(child).Name, named);
    QCOMPARE(tree.FindItemById(child)->parent(), tree.FindItemById(albums.trips));
    CheckAlbumsFile(child, named, albums.trips);
}

void CAlbumsControlQTest::aDropStoresTheNewParent() {
    Albums albums;
    CAlbumsControl tree;
    tree.show();
    tree.expandAll();
    // MoveItem(target, item) moves item under target. The second call passes a null target, which
    // moves it back to top level with parent 0. Both moves must reach the index and the albums
    // file.
    QVERIFY(tree.DropTarget().MoveItem(tree.FindItemById(albums.trips), tree.FindItemById(albums.kids)));
    QCOMPARE(Outline(tree), QStringLiteral("Default Family Trips(Kids)"));
    QCOMPARE(Albums::Get(albums.kids).Parent, albums.trips);
    CheckAlbumsFile(albums.kids, "Kids", albums.trips);
    QVERIFY(tree.DropTarget().MoveItem(nullptr, tree.FindItemById(albums.kids)));
    QCOMPARE(Albums::Get(albums.kids).Parent, 0);
    CheckAlbumsFile(albums.kids, "Kids", 0);
}

void CAlbumsControlQTest::mergedCopiesAlbumTrashesOnlyItsOwnCopies() {
    Albums albums;
    // Made with flags 1, and it owns the folder Album_<id>/ under the merges folder. Deleting it
    // must remove the files inside that folder, the folder itself and their index entries.
    const int merged = Albums::Make("Merged", 0, 1);
    const std::string own = GetMergesFolder() + "Album_" + std::to_string(merged) + "/";
    std::filesystem::create_directories(own);
    const std::string inside = orgtest::WriteJpeg(own + "copy.jpg");
    // a picture linked from elsewhere, and one that only looks inside through ".."
    const std::string outside = orgtest::WriteJpeg(pvtest::MakeScratchDir("outside") + "/mine.jpg");
    // The sibling folder's name extends the album's own folder name by one character. This tells
    // whether ownership is decided by folder or by string prefix.
    const std::string sneaky = GetMergesFolder() + "Album_" + std::to_string(merged) + "x/other.jpg";
    std::filesystem::create_directories(std::filesystem::path(sneaky).parent_path());
    orgtest::WriteJpeg(sneaky);
    for (const std::string& path : {inside, outside, sneaky})
        albums.Link(merged, path);
    CAlbumsControl tree;
    AlbumPrompts prompts(IDYES);
    tree.SetMenuItem(tree.FindItemById(merged));
    tree.OnCommand(CAlbumsControl::kDeleteAlbum);
    QVERIFY(!Albums::Exists(merged));
    QVERIFY(!std::filesystem::exists(inside));
    QVERIFY(!std::filesystem::exists(own));
    int32_t id = 0;
    QVERIFY(!GetFilesDB().GetImageId(inside, id));
    // Pictures outside the album's own folder must keep both their files and their index entries.
    for (const std::string& kept : {outside, sneaky}) {
        QVERIFY2(std::filesystem::exists(kept), kept.c_str());
        QVERIFY(GetFilesDB().GetImageId(kept, id));
    }
}

// second.jpg is linked before first.jpg, and the target already holds a file named second.jpg. The
// save must keep that file, copy first.jpg, write no renamed copy, and name the left-out picture
// in one prompt.
void CAlbumsControlQTest::saveAlbumToFolderLeavesExistingFiles() {
    Albums albums;
    const std::string second = orgtest::WriteJpeg(pvtest::MakeScratchDir("more") + "/second.jpg");
    albums.Link(albums.trips, second);
    // The map entry is replaced so that it points at first.jpg, whose bytes the copy is compared
    // with.
    albums.pictures[albums.trips] = orgtest::WriteJpeg(pvtest::MakeScratchDir("first") + "/first.jpg");
    albums.Link(albums.trips, albums.pictures[albums.trips]);
    const std::string target = pvtest::MakeScratchDir("target") + "/";
    platform::WriteFileAtomically(target + "second.jpg", "mine");
    CAlbumsControl tree;
    AlbumPrompts prompts(IDOK);
    QString title;
    CAlbumsControl::SetFolderChooser([&](QWidget*, const QString& t) {
        title = t;
        // Returns the target without its trailing slash, so the save must add the separator
        // itself.
        return QString::fromStdString(target).chopped(1);
    });
    tree.SetMenuItem(tree.FindItemById(albums.trips));
    QVERIFY(tree.OnCommand(CAlbumsControl::kSaveToFolder));
    QCOMPARE(title, QStringLiteral("Select the folder"));
    QVERIFY(tree.FolderChosen());
    QCOMPARE(orgtest::FileBytes(target + "second.jpg"), std::string("mine"));
    QCOMPARE(orgtest::FileBytes(target + "first.jpg"), orgtest::FileBytes(albums.pictures[albums.trips]));
    QVERIFY(!std::filesystem::exists(target + "Copy of second.jpg"));
    // the picture left out is named
    QCOMPARE(prompts.asked, 1);
    QVERIFY(prompts.texts.front().contains(QString::fromStdString(second)));
}

// Both target names are symbolic links, one to an existing private file and one dangling. The save
// must follow neither: the private bytes stay, missing.jpg is not created, and both links remain
// links.
void CAlbumsControlQTest::saveAlbumToFolderNeverWritesThroughALink() {
    Albums albums;
    const std::string first = orgtest::WriteJpeg(pvtest::MakeScratchDir("first") + "/first.jpg");
    const std::string second = orgtest::WriteJpeg(pvtest::MakeScratchDir("more") + "/second.jpg");
    albums.Link(albums.trips, first);
    albums.Link(albums.trips, second);
    const std::string outside = pvtest::MakeScratchDir("outside") + "/";
    platform::WriteFileAtomically(outside + "private.jpg", "private");
    const std::string target = pvtest::MakeScratchDir("target") + "/";
    std::filesystem::create_symlink(outside + "private.jpg", target + "first.jpg");
    std::filesystem::create_symlink(outside + "missing.jpg", target + "second.jpg");
    CAlbumsControl tree;
    AlbumPrompts prompts(IDOK);
    CAlbumsControl::SetFolderChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(target); });
    tree.SetMenuItem(tree.FindItemById(albums.trips));
    QVERIFY(tree.OnCommand(CAlbumsControl::kSaveToFolder));
    QCOMPARE(orgtest::FileBytes(outside + "private.jpg"), std::string("private"));
    QVERIFY(!std::filesystem::exists(outside + "missing.jpg"));
    QVERIFY(std::filesystem::is_symlink(target + "first.jpg"));
    QVERIFY(std::filesystem::is_symlink(target + "second.jpg"));
}

void CAlbumsControlQTest::contextMenuOffersWhatIsBuilt() {
    Albums albums;
    CAlbumsControl tree;
    // Builds the menu for the hit item and collects the command id stored in the data of each
    // action that is not a separator.
    const auto ids = [&](QTreeWidgetItem* hit) {
        std::unique_ptr<QMenu> menu(tree.BuildContextMenu(hit));
        QList<int> found;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                found << action->data().toInt();
        return found;
    };
    // An empty spot offers only Add, the default album lacks Delete, and a normal album offers
    // Add, Delete, Rename and Note in that order.
    QCOMPARE(ids(nullptr), QList<int>{CAlbumsControl::kAddAlbum});
    QCOMPARE(ids(tree.DefaultItem()), (QList<int>{CAlbumsControl::kAddAlbum, CAlbumsControl::kRenameAlbum,
                                                  CAlbumsControl::kAlbumNote}));
    QCOMPARE(ids(tree.FindItemById(albums.trips)),
             (QList<int>{CAlbumsControl::kAddAlbum, CAlbumsControl::kDeleteAlbum,
                         CAlbumsControl::kRenameAlbum, CAlbumsControl::kAlbumNote}));
    // the commands that need the organizer view do nothing without one
    for (int id : {CAlbumsControl::kPasteImages, CAlbumsControl::kSaveMerged, CAlbumsControl::kExportHtml,
                   CAlbumsControl::kPresentation})
        QVERIFY(tree.OnCommand(id));
    QVERIFY(!tree.FolderChosen());
}

void CAlbumsControlQTest::pickerOkFollowsThePicture_data() {
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("picture"); // "own": the picture of Family; "stray": one not indexed
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("ok");
    // OK must be off when the album already holds the picture, when the picture is not indexed, or
    // when the chosen album is the source of a move.
    QTest::newRow("the album already holds the picture") << "Family"
                                                         << "own"
                                                         << "" << false;
    QTest::newRow("another album") << "Trips"
                                   << "own"
                                   << "" << true;
    QTest::newRow("a picture not in the index") << "Trips"
                                                << "stray"
                                                << "" << false;
    QTest::newRow("no picture") << "Family"
                                << ""
                                << "" << true;
    QTest::newRow("moving within the source album") << "Trips"
                                                    << ""
                                                    << "Trips" << false;
    QTest::newRow("moving to another album") << "Kids"
                                             << ""
                                             << "Trips" << true;
}

void CAlbumsControlQTest::pickerOkFollowsThePicture() {
    QFETCH(QString, album);
    QFETCH(QString, picture);
    QFETCH(QString, source);
    QFETCH(bool, ok);
    Albums albums;
    // The empty name maps to 0, which the rows with no source album use.
    const std::map<QString, int> ids{
        {"Family", albums.family}, {"Trips", albums.trips}, {"Kids", albums.kids}, {"", 0}};
    CDlgAddToAlbum picker;
    // With an empty picture column, no path is set at all.
    if (picture == "own")
        picker.SetPicturePath(albums.pictures[albums.family]);
    else if (picture == "stray")
        picker.SetPicturePath(orgtest::WriteJpeg(pvtest::MakeScratchDir("stray") + "/stray.jpg"));
    picker.SetSourceAlbum(ids.at(source));
    picker.SetSelectedAlbum(ids.at(album));
    // Init runs after all the setters, and the states checked below are the ones Init leaves.
    picker.Init();
    QVERIFY(!picker.NewChildBox()->isVisible());
    QCOMPARE(picker.SelectedAlbumId(), ids.at(album));
    QCOMPARE(picker.OkButton()->isEnabled(), ok);
    // Add stays enabled in every row.
    QVERIFY(picker.AddButton()->isEnabled());
}

// Edits made in a picker owned by the view must reach the index, the albums file and the view's
// own tree: a note, a new album and its rename.
void CAlbumsControlQTest::pickerChangesReachTheAlbumsTree() {
    Albums albums;
    CBrowserView2 view;
    CAlbumsControl& tree = *view.AlbumsTree();
    // Stores a note on Family in the index before the picker opens, so the note box must show it.
    GetFilesDB().UpdateAlbum(
        [&] {
            AlbumFileRecord rec;
            rec.Id = albums.family;
            rec.Comment = "Everyone at home";
            return rec;
        }(),
        2);
    CDlgAddToAlbum picker;
    picker.SetOwnerView(&view);
    picker.SetSelectedAlbum(albums.family);
    picker.show();
    QCOMPARE(picker.NoteEdit()->toPlainText(), QStringLiteral("Everyone at home"));
    // A screenshot is saved only when PV_SCREENSHOT_DIR is set and not empty.
    if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !dir.isEmpty())
        picker.grab().save(dir + "/album-picker.png");
    // a note edited here is stored when another album is chosen
    picker.NoteEdit()->setPlainText("Everyone");
    picker.Tree()->setCurrentItem(picker.Tree()->findItems("Trips", Qt::MatchExactly).front());
    QCOMPARE(Albums::Get(albums.family).Comment, std::string("Everyone"));
    QCOMPARE(picker.SelectedAlbumId(), albums.trips);
    // a new album below Trips appears in the view's albums tree too
    picker.OnAddNewAlbum();
    const int added = picker.SelectedAlbumId();
    QVERIFY(added > 0 && added != albums.trips);
    QCOMPARE(Albums::Get(added).Parent, albums.trips);
    // The view's tree gains the item later, so it is polled for.
    QTRY_VERIFY(tree.FindItemById(added));
    QCOMPARE(tree.FindItemById(added)->parent(), tree.FindItemById(albums.trips));
    CheckAlbumsFile(added, "New Album", albums.trips);
    // and its rename as well
    EditLabel(*picker.Tree(), picker.Tree()->currentItem(), "Beach", Qt::Key_Return);
    QCOMPARE(Albums::Get(added).Name, std::string("Beach"));
    QCOMPARE(tree.FindItemById(added)->text(0), QStringLiteral("Beach"));
    CheckAlbumsFile(added, "Beach", albums.trips);
    QVERIFY(picker.OkButton()->isEnabled());
    // Clicking OK accepts the dialog with the new album still selected.
    QTest::mouseClick(picker.OkButton(), Qt::LeftButton);
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QCOMPARE(picker.SelectedAlbumId(), added);
}

// The generated moc file is included after this because the Q_OBJECT class is declared in this
// source file.
PV_QTEST_MAIN(CAlbumsControlQTest)
#include "CAlbumsControlQTest.moc"
