// The grid's file commands on real files: copy and paste with copy names, cut and paste moving the
// picture and its index row, rename, delete to the trash with the read-only questions, and taking a
// picture out of the index.
#include "OrganizerTestFiles.h"

#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CValueEditBox.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/Clipboard.h"
#include "support/ChangeTime.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <QtTest>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace {

using Cmd = CThumbViewBrowse;

// Lists files only, ordered by QDir::Name without IgnoreCase. "Copy (2) of a.jpg" comes before
// "Copy of a.jpg" because '(' sorts before 'o', and "Photo.JPEG" comes before "a.JPG" because 'P'
// sorts before 'a'.
QStringList Names(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
}

// Waits until the grid has one finished, shown item per file on disk and the listing has ended, so
// every file in the folder is expected to become an item.
void ShowAndWait(CBrowserView2& view, const std::string& folder) {
    view.ShowFolder(QString::fromStdString(folder));
    const int count = int(Names(folder).size());
    QTRY_COMPARE(int(view.Items().size()), count);
    QTRY_COMPARE(view.Grid()->Model().FinishedCount(), count);
    QTRY_COMPARE(view.Grid()->Model().ShownCount(), count);
    QTRY_VERIFY(!view.IsListingRunning());
}

// Whether the picture's index row holds what its file holds now, so the file is not read again.
bool RowIsCurrent(const std::string& path) {
    // Also false when there is no database, the path is unindexed, or its row cannot be read.
    int32_t id = 0;
    ImageRecord row;
    const auto db = GetFilesDB().GetDb();
    return db && GetFilesDB().GetImageId(path, id) && db->get_image(id, row) &&
           CFilesDB::IsUnchanged(row, path);
}

// Makes the picture called name current and selected.
void Pick(CBrowserView2& view, const std::string& folder, const std::string& name) {
    QVERIFY(view.Grid()->SelectFile(QString::fromStdString(folder + name)));
}

// Answers every question of the commands and counts them by kind.
struct Answers {
    // Count of every prompt without Overwrite buttons; each one is answered IDYES.
    int yesNo = 0;
    // Count of prompts with Overwrite buttons; each one is answered with overwriteAnswer, which
    // defaults to IDC_SKIP_ALL.
    int overwrite = 0;
    int overwriteAnswer = IDC_SKIP_ALL;
    Answers() {
        SetPromptHandler([this](const PromptRequest& r) {
            if (r.buttons == PromptButtons::Overwrite) {
                ++overwrite;
                return overwriteAnswer;
            }
            ++yesNo;
            return int(IDYES);
        });
    }
    // Removes the handler, so later code gets no canned answers.
    ~Answers() { SetPromptHandler({}); }
};

} // namespace

class GridFileCommandsQTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }
    // Clears the clipboard before each test so a copy or cut from one test cannot be pasted in the
    // next.
    void init() { QGuiApplication::clipboard()->clear(); }
    void pasteMakesCopyNamesAndSkipsTheShownFolder();
    void cutAndPasteMovesThePictureAndItsRow();
    void renameKeepsOneNameAndNeverReplaces_data();
    void renameKeepsOneNameAndNeverReplaces();
    void readOnlyBatchAnswers_data();
    void readOnlyBatchAnswers();
    void removeFromIndexKeepsTheFile();
    void albumPasteTakesLocalJpegsOnce();
    void deletingFromAMergedCopiesAlbum();
};

void GridFileCommandsQTest::pasteMakesCopyNamesAndSkipsTheShownFolder() {
    const std::string from = pvtest::MakeScratchDir("from") + "/";
    const std::string to = pvtest::MakeScratchDir("to") + "/";
    orgtest::WriteJpeg(from + "a.jpg");
    // The target's a.jpg is 50 by 40, so its bytes differ from the source's and any overwrite
    // would show.
    orgtest::WriteJpeg(to + "a.jpg", 50, 40);
    CBrowserView2 view;
    view.resize(700, 500);
    view.show();
    ShowAndWait(view, from);
    Pick(view, from, "a.jpg");
    QVERIFY(view.Grid()->OnGridCommand(Cmd::kCmdCopy));
    QCOMPARE(platform::ClipboardFilePaths(), std::vector<std::string>{from + "a.jpg"});
    // the files came from the shown folder: no paste here, neither in the menu
    QVERIFY(!view.Grid()->CanPaste());
    std::unique_ptr<QMenu> menu(view.Grid()->BuildContextMenu(view.Grid()->ItemRect(0).center()));
    QVERIFY(menu);
    for (QAction* a : menu->actions())
        QVERIFY(a->data().toInt() != Cmd::kCmdPaste);
    ShowAndWait(view, to);
    QVERIFY(view.Grid()->CanPaste());
    // Pasting twice onto an existing a.jpg gives "Copy of a.jpg", then "Copy (2) of a.jpg". The
    // target's own a.jpg keeps its 50 by 40 bytes.
    view.Grid()->OnGridCommand(Cmd::kCmdPaste);
    view.Grid()->OnGridCommand(Cmd::kCmdPaste);
    QCOMPARE(Names(to), (QStringList{"Copy (2) of a.jpg", "Copy of a.jpg", "a.jpg"}));
    QCOMPARE(orgtest::FileBytes(to + "Copy of a.jpg"), orgtest::FileBytes(from + "a.jpg"));
    QCOMPARE(orgtest::FileBytes(to + "a.jpg"), orgtest::JpegBytes(50, 40));
    // both copies joined the grid
    QTRY_COMPARE(int(view.Items().size()), 3);
    QTRY_COMPARE(view.Grid()->Model().FinishedCount(), 3);
    QTRY_COMPARE(view.Grid()->Model().ShownCount(), 3);
}

void GridFileCommandsQTest::cutAndPasteMovesThePictureAndItsRow() {
    const std::string from = pvtest::MakeScratchDir("cutfrom") + "/";
    const std::string to = pvtest::MakeScratchDir("cutto") + "/";
    const std::string source = orgtest::WriteJpeg(from + "moved.jpg");
    const std::string clash = orgtest::WriteJpeg(from + "clash.jpg", 20, 10);
    orgtest::WriteJpeg(from + "stays.jpg");
    // the target folder has a picture of the second name already
    orgtest::WriteJpeg(to + "clash.jpg", 50, 40);
    const std::string original = orgtest::FileBytes(source);
    CBrowserView2 view;
    ShowAndWait(view, from);
    int32_t id = 0;
    QTRY_VERIFY(GetFilesDB().GetImageId(source, id) && id > 0);
    const int32_t sourceId = id;
    QVERIFY(pvtest::PassChangeTimeOf(source));
    Pick(view, from, "moved.jpg");
    // Pick makes moved.jpg current, and this loop adds both names to the selection by display
    // name, without relying on item order.
    for (const char* name : {"moved.jpg", "clash.jpg"})
        for (int i = 0; i < int(view.Items().size()); ++i)
            if (view.Items()[size_t(i)].displayName == name)
                view.Grid()->Model().selection.Add(i);
    view.Grid()->OnGridCommand(Cmd::kCmdCut);
    QVERIFY(platform::ClipboardFilesAreCut());
    ShowAndWait(view, to);
    view.Grid()->OnGridCommand(Cmd::kCmdPaste);
    QVERIFY(!QFile::exists(QString::fromStdString(source)));
    QVERIFY(!QFile::exists(QString::fromStdString(clash)));
    QCOMPARE(orgtest::FileBytes(to + "moved.jpg"), original);
    // The target already holds clash.jpg, so the moved one lands as "Copy of clash.jpg" (20 by
    // 10), and the existing 50 by 40 file stays.
    QCOMPARE(orgtest::FileBytes(to + "Copy of clash.jpg"), orgtest::JpegBytes(20, 10));
    QCOMPARE(orgtest::FileBytes(to + "clash.jpg"), orgtest::JpegBytes(50, 40));
    QVERIFY(!GetFilesDB().GetImageId(source, id));
    // the row went with the picture and still counts as the file's own: it is not read again
    QVERIFY(GetFilesDB().GetImageId(to + "moved.jpg", id));
    QCOMPARE(id, sourceId);
    QVERIFY2(RowIsCurrent(to + "moved.jpg"), "the program's own move counted as a change");
    // After a cut is pasted, the clipboard is emptied and the grid's cutList cleared, so a second
    // paste cannot move the files again.
    QVERIFY(platform::ClipboardFilePaths().empty());
    QVERIFY(view.Grid()->Model().cutList.empty());
    // The target grid shows clash.jpg, Copy of clash.jpg and moved.jpg.
    QTRY_COMPARE(int(view.Items().size()), 3);
}

void GridFileCommandsQTest::renameKeepsOneNameAndNeverReplaces_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("said"); // the reason a refusal gives; empty: no message
    // Folder contents in Names order when a rename changes nothing.
    const QStringList same{"Photo.JPEG", "a.JPG", "a.jpg"};
    const QString badName = LoadString(IDS_GRID_BAD_NAME);
    // Typing "Photo" for Photo.JPEG gives Photo.jpg, so the new name ends in lower-case .jpg.
    QTest::newRow("new extension") << "Photo.JPEG"
                                   << "Photo" << QStringList{"Photo.jpg", "a.JPG", "a.jpg"} << QString();
    QTest::newRow("slash") << "Photo.JPEG"
                           << "x/y" << same << badName;
    QTest::newRow("parent") << "Photo.JPEG"
                            << "../x" << same << badName;
    // A name of blanks only changes nothing and shows no message.
    QTest::newRow("blanks") << "Photo.JPEG"
                            << " \t " << same << QString();
    // Renaming a.JPG to "a" would give a.jpg, which exists, so it is refused with
    // IDS_TREE_NAME_EXISTS and a.jpg stays as it was.
    QTest::newRow("onto an existing file") << "a.JPG"
                                           << "a" << same << LoadString(IDS_TREE_NAME_EXISTS);
    // Renaming a.jpg to "a" gives its own name: nothing changes and no message appears.
    QTest::newRow("its own name") << "a.jpg"
                                  << "a" << same << QString();
}

void GridFileCommandsQTest::renameKeepsOneNameAndNeverReplaces() {
    QFETCH(QString, file);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(QString, said);
    QStringList messages;
    // Records the text of every prompt and answers IDOK, so a refusal's message can be checked
    // below.
    SetPromptHandler([&messages](const PromptRequest& r) {
        messages << r.text;
        return int(IDOK);
    });
    const std::string folder = pvtest::MakeScratchDir("rename") + "/";
    orgtest::WriteJpeg(folder + "Photo.JPEG", 30, 20);
    orgtest::WriteJpeg(folder + "a.JPG", 40, 30);
    orgtest::WriteJpeg(folder + "a.jpg", 50, 40);
    std::map<QString, std::string> before;
    for (const QString& name : Names(folder))
        before[name] = orgtest::FileBytes(folder + name.toStdString());
    CBrowserView2 view;
    view.show();
    ShowAndWait(view, folder);
    int32_t id = 0;
    QTRY_VERIFY(GetFilesDB().GetImageId(folder + file.toStdString(), id) && id > 0);
    QVERIFY(pvtest::PassChangeTimeOf(folder + file.toStdString()));
    Pick(view, folder, file.toStdString());
    view.Grid()->setFocus();
    view.Grid()->OnGridCommand(Cmd::kCmdRename);
    CValueEditBox* box = view.Grid()->RenameBox();
    QVERIFY(box);
    // The edit box offers the name without its extension: "Photo.JPEG" shows "Photo".
    QCOMPARE(box->text(), file.left(file.lastIndexOf('.')));
    box->setText(typed);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!view.Grid()->RenameBox());
    QCOMPARE(Names(folder), after);
    // no picture lost its bytes
    for (const auto& [name, bytes] : before) {
        // A name missing from after can only be Photo.JPEG renamed to Photo.jpg, whose bytes must
        // be the old file's.
        const QString now = after.contains(name) ? name : QStringLiteral("Photo.jpg");
        QCOMPARE(orgtest::FileBytes(folder + now.toStdString()), bytes);
    }
    if (after.contains("Photo.jpg")) {
        // The selection follows the renamed file, and the index row keeps its id under the new
        // path.
        QCOMPARE(QString::fromStdString(view.Grid()->Model().selectedPath),
                 QString::fromStdString(folder + "Photo.jpg"));
        // the row took the new name and still counts as the file's own
        int32_t renamed = 0;
        QVERIFY(GetFilesDB().GetImageId(folder + "Photo.jpg", renamed));
        QCOMPARE(renamed, id);
        QVERIFY2(RowIsCurrent(folder + "Photo.jpg"), "the program's own rename counted as a change");
    }
    // a refusal names the picture, the name and why
    SetPromptHandler({});
    if (said.isEmpty()) {
        QCOMPARE(messages, QStringList());
    } else {
        QCOMPARE(messages.size(), 1);
        // The message is the refusal text filled with the old file name, the typed name plus
        // ".jpg", and the reason.
        QCOMPARE(messages[0], LoadString(IDS_GRID_RENAME_FAILED).arg(file, typed + ".jpg", said));
    }
}

void GridFileCommandsQTest::readOnlyBatchAnswers_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("left");
    // Columns: the answer to the read-only question, how many such questions are expected, and how
    // many files remain.
    QTest::newRow("skip all") << int(IDC_SKIP_ALL) << 1 << 5;
    QTest::newRow("cancel ends the batch") << int(IDCANCEL) << 1 << 5;
    QTest::newRow("delete all") << int(IDC_OVERWRITE_ALL) << 1 << 0;
}

void GridFileCommandsQTest::readOnlyBatchAnswers() {
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(int, left);
    const std::string folder = pvtest::MakeScratchDir("readonly") + "/";
    for (int i = 0; i < 5; ++i) {
        const std::string path = orgtest::WriteJpeg(folder + "r" + std::to_string(i) + ".jpg");
        // Read-only for owner, group and others, so the delete reaches the read-only question.
        chmod(path.c_str(), 0444);
    }
    CBrowserView2 view;
    ShowAndWait(view, folder);
    for (int i = 0; i < 5; ++i)
        view.Grid()->Model().selection.Add(i);
    view.Grid()->SetCurrentIndex(0);
    // Made after the folder is shown, so only the delete command's prompts are counted.
    Answers answers;
    answers.overwriteAnswer = answer;
    view.Grid()->OnGridCommand(Cmd::kCmdDelete);
    QCOMPARE(answers.yesNo, 1); // "Delete selected files to Recycle Bin?"
    // One read-only question covers all five files: the answer applies to the whole batch.
    QCOMPARE(answers.overwrite, questions);
    QCOMPARE(int(Names(folder).size()), left);
    QCOMPARE(int(view.Items().size()), left);
    // a trashed file keeps its mode
    if (left == 0) {
        // The trash is found under XDG_DATA_HOME. lstat reads the trashed file's own mode, which
        // must still be 0444.
        const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash/files/r0.jpg";
        struct stat st {};
        QCOMPARE(lstat(trash.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0444);
    }
}

void GridFileCommandsQTest::removeFromIndexKeepsTheFile() {
    const std::string folder = pvtest::MakeScratchDir("unindex") + "/";
    const std::string path = orgtest::WriteJpeg(folder + "zebra_unique.jpg");
    CBrowserView2 view;
    ShowAndWait(view, folder);
    int32_t id = 0;
    QTRY_VERIFY(GetFilesDB().GetImageId(path, id) && id > 0);
    // A file-name search that must find the one indexed picture; the grid then lists it as its
    // only item.
    QCOMPARE(view.StartSearch(0, QStringLiteral("zebra_unique"), kSearchFileNames), 1);
    QTRY_COMPARE(int(view.Items().size()), 1);
    QTRY_COMPARE(view.Grid()->Model().FinishedCount(), 1);
    QTRY_COMPARE(view.Grid()->Model().ShownCount(), 1);
    view.Grid()->SetCurrentIndex(0);
    // Removes the index row and the grid item, but the file stays on disk.
    view.Grid()->OnGridCommand(Cmd::kCmdRemoveFromIndex);
    QVERIFY(!GetFilesDB().GetImageId(path, id));
    QVERIFY(QFile::exists(QString::fromStdString(path)));
    QCOMPARE(int(view.Items().size()), 0);
}

void GridFileCommandsQTest::albumPasteTakesLocalJpegsOnce() {
    const std::string folder = pvtest::MakeScratchDir("albumpaste") + "/";
    const std::string a = orgtest::WriteJpeg(folder + "A.JPG");
    const std::string b = orgtest::WriteJpeg(folder + "b.jpeg");
    // The paste offers a text file, a link to A.JPG, and gone.jpg, which does not exist. Only the
    // real JPEGs a and b may be linked.
    platform::WriteFileAtomically(folder + "notes.txt", "text");
    std::filesystem::create_symlink(a, folder + "link.jpg");
    AlbumFileRecord rec;
    rec.Name = "Pasted";
    QVERIFY(GetFilesDB().AddAlbum(rec));
    CBrowserView2 view;
    // The album id is set before album mode and ShowAlbumContent, so the grid shows this album.
    view.m_nCurrentAlbumId = rec.Id;
    view.SetAlbumMode(true);
    view.ShowAlbumContent();
    platform::SetClipboardFiles({a, b, folder + "notes.txt", folder + "link.jpg", folder + "gone.jpg"},
                                false);
    QVERIFY(view.Grid()->CanPaste());
    view.Grid()->OnGridCommand(Cmd::kCmdPaste);
    // A second paste of the same files adds no links, so the count stays at 2.
    view.Grid()->OnGridCommand(Cmd::kCmdPaste);
    std::vector<AlbumLinkRecord> links;
    GetFilesDB().GetAlbumImages(rec.Id, links);
    std::set<std::string> linked;
    for (const AlbumLinkRecord& link : links) {
        std::string path;
        QVERIFY(GetFilesDB().GetImagePath(link.ImageId, path));
        linked.insert(path);
    }
    QCOMPARE(int(links.size()), 2);
    QCOMPARE(linked, (std::set<std::string>{a, b}));
    QTRY_COMPARE(int(view.Items().size()), 2);
}

void GridFileCommandsQTest::deletingFromAMergedCopiesAlbum() {
    AlbumFileRecord rec;
    rec.Name = "Merged";
    // The album has Flags = 1, and its own folder is the merges folder plus "Album_<id>/".
    rec.Flags = 1;
    QVERIFY(GetFilesDB().AddAlbum(rec));
    const std::string own = GetMergesFolder() + "Album_" + std::to_string(rec.Id) + "/";
    std::filesystem::create_directories(own);
    const std::string copy = orgtest::WriteJpeg(own + "copy.jpg");
    const std::string elsewhere = orgtest::WriteJpeg(pvtest::MakeScratchDir("linked") + "/picture.jpg");
    // AddImage's returned id is linked straight into the album; QVERIFY checks each link.
    for (const std::string& path : {copy, elsewhere})
        QVERIFY(GetFilesDB().AddImageToAlbum(rec.Id, GetFilesDB().AddImage(path)));
    CBrowserView2 view;
    view.m_nCurrentAlbumId = rec.Id;
    view.SetAlbumMode(true);
    view.ShowAlbumContent();
    QTRY_COMPARE(view.ItemsShown(), 2);
    view.Grid()->Model().selection.Add(0);
    view.Grid()->Model().selection.Add(1);
    // Deleting both items removes both album links. Only the picture in the album's own folder
    // leaves the disk; the one elsewhere stays.
    view.Grid()->OnGridCommand(Cmd::kCmdDelete);
    std::vector<AlbumLinkRecord> links;
    GetFilesDB().GetAlbumImages(rec.Id, links);
    QVERIFY(links.empty());
    QVERIFY(!std::filesystem::exists(copy));
    QVERIFY(std::filesystem::exists(elsewhere));
}

PV_QTEST_MAIN(GridFileCommandsQTest)
#include "GridFileCommandsQTest.moc"
