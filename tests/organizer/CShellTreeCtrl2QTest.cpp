/*
 * Tests the folder tree of the organizer. The tree lists folders in background workers, keeps a
 * watcher on the selected folder, accepts drags and drops, and runs copy, paste, rename, delete
 * and properties commands. MakePhotos builds a fresh folder layout under the home folder for each
 * use. Tree shows a control and waits until its listings finish, and AnswerNextBox clicks the
 * message boxes the commands open. Several checks go through the files database, which
 * initTestCase opens. The last test connects the tree's folderOpened signal to a CBrowserView2,
 * and a folder chosen in the tree then reaches the view.
 */
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CFolderPropertiesDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTrackFolderMgr.h"
#include "organizer/ShellTreeItems.h"

#include "app/document/TrashFile.h"
#include "platform/Clipboard.h"
#include "platform/FileNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Watcher notices arrive asynchronously after the disk changes, so checks that wait on them get
// more time than QTRY's default.
constexpr int kNoticeTimeoutMs = 5000;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh folder in the home folder (the watcher's top, so the busy /tmp stays out):
//   Photos/Trip/a.jpg, Photos/Trip/Day 1/b.jpg, Photos/Trip/Day 1/Deeper/, Photos/Other/,
//   Photos/.hidden/, Photos/notes.txt
QString MakePhotos() {
    // A counter that grows across calls gives each call its own Photos-N folder, so no test sees
    // another's files.
    static int count = 0;
    const QString root = QDir::homePath() + QString("/Photos-%1").arg(++count);
    QDir().mkpath(root + "/Trip/Day 1/Deeper");
    QDir().mkpath(root + "/Other");
    QDir().mkpath(root + "/.hidden/Inside");
    WriteFile(root + "/Trip/a.jpg", "pixels");
    WriteFile(root + "/Trip/Day 1/b.jpg", "more pixels");
    WriteFile(root + "/notes.txt", "text");
    return root;
}

// Answers the next message box with button; its text lands in text when given. Polls from the
// event loop, so it also answers a box opened inside a nested loop.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    // The timer has no parent; it deletes itself once it has answered a box.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, text] {
        // Only a box that is already open and modal is answered; until then each tick returns and
        // the timer keeps polling.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (text)
            *text = box->text();
        // The timer is stopped before the click, because clicking can close the box and return
        // from its nested event loop while this handler is still running.
        poll->stop();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

// Collects the shown names of a parent's rows in model order, so sorting and filtering can be
// compared as one list.
QStringList ChildNames(const CShellTreeCtrl2& tree, const QModelIndex& parent) {
    QStringList names;
    for (int row = 0; row < tree.model()->rowCount(parent); ++row)
        names.append(tree.model()->index(row, 0, parent).data().toString());
    return names;
}

// A shown tree, idle after selecting folder.
struct Tree {
    CShellTreeCtrl2 tree;
    explicit Tree(const QString& folder = {}) {
        // A real size and show give items on-screen rectangles, which the drag, hover and click
        // tests aim at.
        tree.resize(400, 600);
        tree.show();
        if (!folder.isEmpty())
            tree.SelectFolder(folder);
        WaitIdle();
    }
    // Listings finish on worker threads, so checks on children and selection wait for this first.
    void WaitIdle() { QTRY_VERIFY(!tree.IsListing()); }
    QModelIndex At(const QString& path) { return tree.FindPath(path); }
    QLineEdit* Editor() { return tree.findChild<QLineEdit*>(); }
};

} // namespace

class CShellTreeCtrl2QTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }

    void topItemsUnderComputer() {
        Tree t;
        const QModelIndex computer = t.tree.ComputerIndex();
        QCOMPARE(computer.data().toString(), QStringLiteral("Computer"));
        // Computer starts expanded, so its top items are visible at once.
        QVERIFY(t.tree.isExpanded(computer));
        const QStringList tops = ChildNames(t.tree, computer);
        QCOMPARE(tops.value(0), QStringLiteral("Home"));
        QCOMPARE(tops.value(1), QStringLiteral("File System"));
        QCOMPARE(t.tree.PathOf(t.tree.model()->index(0, 0, computer)), QDir::homePath());
        QCOMPARE(t.tree.PathOf(t.tree.model()->index(1, 0, computer)), QStringLiteral("/"));
        // Computer has no path of its own; an empty path elsewhere selects it.
        QVERIFY(t.tree.PathOf(computer).isEmpty());
    }

    void selectFolderTakesSlashPaths_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("selected");
        const QString root = MakePhotos();
        QTest::newRow("no final slash") << root + "/Trip/Day 1" << root + "/Trip/Day 1";
        QTest::newRow("final slash") << root + "/Trip/Day 1/" << root + "/Trip/Day 1";
        // Doubled and trailing slashes are collapsed before the lookup, so "//Trip///" finds Trip.
        QTest::newRow("doubled slashes") << root + "//Trip///" << root + "/Trip";
        // A hidden folder is not listed, but a path through one can still be selected.
        QTest::newRow("hidden folder on the way") << root + "/.hidden/Inside" << root + "/.hidden/Inside";
        QTest::newRow("outside home") << "/usr/share"
                                      << "/usr/share";
        QTest::newRow("root") << "/"
                              << "/";
        // A missing folder, a file and a relative path all fall back to the home folder.
        QTest::newRow("missing folder") << root + "/Trip/Gone" << QDir::homePath();
        QTest::newRow("a file") << root + "/notes.txt" << QDir::homePath();
        QTest::newRow("relative path") << "Photos" << QDir::homePath();
        QTest::newRow("empty: Computer") << ""
                                         << "";
    }

    void selectFolderTakesSlashPaths() {
        QFETCH(QString, asked);
        QFETCH(QString, selected);
        Tree t;
        QSignalSpy opened(&t.tree, &CShellTreeCtrl2::folderOpened);
        const QPersistentModelIndex found = t.tree.SelectFolder(asked);
        QVERIFY(found.isValid());
        QCOMPARE(QPersistentModelIndex(t.tree.currentIndex()), found);
        QCOMPARE(t.tree.PathOf(found), selected);
        QCOMPARE(t.tree.CurrentFolder(), selected);
        // Each SelectFolder emits folderOpened exactly once, carrying the normalized path.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), selected);
        // Every ancestor of the selected item is expanded, so the selection is visible.
        for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
            QVERIFY(t.tree.isExpanded(up));
        t.WaitIdle();
        // Listings that land after selection rebuild rows, and the check is that they don't lose
        // the current item.
        QCOMPARE(QPersistentModelIndex(t.tree.currentIndex()),
                 found); // the listings that came back kept the selection
        // Computer has no folder to watch; for every other selection the watcher follows the
        // selected folder.
        if (!selected.isEmpty())
            QCOMPARE(t.tree.Watcher()->Path(), selected);
    }

    // A folder whose name is not UTF-8 shows with a replacement character and opens by its bytes.
    void listsFoldersOnlyAndOpensNamesThatAreNotUtf8() {
        const QString root = MakePhotos();
        // The name ends in a lone byte that isn't valid UTF-8, and the folder is made with mkdir
        // on raw bytes.
        const QByteArray bad = QFile::encodeName(root) + "/Caf\xE9";
        QCOMPARE(::mkdir(bad.constData(), 0700), 0);
        QCOMPARE(::mkdir((bad + "/Inside").constData(), 0700), 0);
        Tree t(root);
        const QModelIndex photos = t.At(root);
        t.tree.expand(photos);
        t.WaitIdle();
        const QStringList names = ChildNames(t.tree, photos);
        // Only folders are listed: no notes.txt and no .hidden. The bad byte shows as U+FFFD.
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Caf") + QChar(QChar::ReplacementCharacter), "Other", "Trip"}));

        const QModelIndex latin = t.tree.model()->index(0, 0, photos);
        QVERIFY(latin.flags() & Qt::ItemIsEnabled);
        // The item keeps the raw bytes, so PathBytes gives back exactly the name created above
        // rather than the replacement character.
        QCOMPARE(platform::PathBytes(t.tree.PathOf(latin)), bad.toStdString());
        QVERIFY(t.tree.CanDragItem(latin));
        QVERIFY(t.tree.model()->hasChildren(latin));
        t.tree.setCurrentIndex(latin);
        QCOMPARE(platform::PathBytes(t.tree.CurrentFolder()), bad.toStdString());
        t.tree.expand(latin);
        t.WaitIdle();
        QCOMPARE(ChildNames(t.tree, latin), QStringList{"Inside"});
        QCOMPARE(t.tree.FindPath(t.tree.PathOf(latin) + "/Inside"), t.tree.model()->index(0, 0, latin));

        // the expander shows where sub-folders are
        QVERIFY(t.tree.model()->hasChildren(t.At(root + "/Trip")));
        // Other has no sub-folders, so it shows no expander.
        QVERIFY(!t.tree.model()->hasChildren(t.At(root + "/Other")));
        t.tree.expand(t.At(root + "/Trip/Day 1/Deeper"));
        t.WaitIdle();
        // Deeper is empty, so once its listing returns nothing the expand is undone.
        QVERIFY(!t.tree.isExpanded(t.At(root + "/Trip/Day 1/Deeper")));
    }

    void newFolderIsNamedAfterTheSelectedOne() {
        const QString root = MakePhotos();
        Tree t(root + "/Trip");
        // Each round selects Trip again; a new folder is named after the selected one and numbered
        // from 2 upward in Trip's parent.
        for (const QString& name : {QStringLiteral("Trip (2)"), QStringLiteral("Trip (3)")}) {
            t.tree.SelectFolder(root + "/Trip");
            t.tree.OnNewFolder();
            QVERIFY(QFileInfo(root + "/" + name).isDir());
            QCOMPARE(t.tree.PathOf(t.tree.currentIndex()), root + "/" + name);
            QVERIFY(t.tree.IsEditingLabel());
            QLineEdit* editor = t.Editor();
            QVERIFY(editor);
            QCOMPARE(editor->text(), name);
            // Escape ends the label edit, and the folder keeps the name it was made with.
            QTest::keyClick(editor, Qt::Key_Escape);
            QTRY_VERIFY(!t.tree.IsEditingLabel());
            t.WaitIdle();
        }
        // Siblings are listed in sorted order, and the new folders are already on disk.
        QCOMPARE(ChildNames(t.tree, t.At(root)), (QStringList{"Other", "Trip", "Trip (2)", "Trip (3)"}));
    }

    void renameMovesTheIndexRows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<bool>("message");
        QTest::newRow("new name") << "Trip 2007" << true << false;
        QTest::newRow("name of a folder there") << "Other" << false << true;
        QTest::newRow("name of a file there") << "notes.txt" << false << true;
        // A slash, "..", and the name of an existing file or folder are refused with a message
        // box, leaving Trip as it was.
        QTest::newRow("slash") << "Trip/2007" << false << true;
        QTest::newRow("dot dot") << ".." << false << true;
        // An unchanged name is neither renamed nor reported.
        QTest::newRow("unchanged") << "Trip" << false << false;
    }

    void renameMovesTheIndexRows() {
        QFETCH(QString, name);
        QFETCH(bool, renamed);
        QFETCH(bool, message);
        const QString root = MakePhotos();
        const std::string a = orgtest::WriteJpeg((root + "/Trip/a.jpg").toStdString());
        const std::string b = orgtest::WriteJpeg((root + "/Trip/Day 1/b.jpg").toStdString());
        QDir().mkpath(root + "/Trip 2");
        const std::string other = orgtest::WriteJpeg((root + "/Trip 2/c.jpg").toStdString());
        const int32_t idA = GetFilesDB().AddImage(a);
        const int32_t idB = GetFilesDB().AddImage(b);
        const int32_t idOther = GetFilesDB().AddImage(other);
        // Three pictures are indexed, two below Trip and one in the similarly named "Trip 2", so
        // the test can see which rows the rename rewrites.
        QVERIFY(idA > 0 && idB > 0 && idOther > 0);

        CBrowserView2 view;
        Tree t;
        // With an owner set, the rename is passed on to the view, which shows the folder with a
        // trailing slash.
        t.tree.SetOwner(&view);
        t.tree.SelectFolder(root + "/Trip");
        t.WaitIdle();
        QCOMPARE(view.CurrentFolder(), root + "/Trip/");
        QString text;
        // The box is answered before the rename starts, because the error box opens from inside
        // the edit commit.
        if (message)
            AnswerNextBox(QMessageBox::Ok, &text);
        t.tree.RunCommand(CShellTreeCtrl2::ID_TREE_RENAME);
        QLineEdit* editor = t.Editor();
        QVERIFY(editor);
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        if (message)
            QTRY_VERIFY(!text.isEmpty());

        const QString now = renamed ? root + "/" + name : root + "/Trip";
        QTRY_COMPARE(t.tree.CurrentFolder(), now);
        QTRY_COMPARE(view.CurrentFolder(), now + "/");
        QCOMPARE(t.tree.PathOf(t.tree.currentIndex()), now);
        // The old name disappears from disk only when the rename went through.
        QCOMPARE(QFileInfo(root + "/Trip").isDir(), !renamed);
        QCOMPARE(ReadFile(now + "/a.jpg").isEmpty(), false);
        QVERIFY(QFileInfo(root + "/Other").isDir());
        QCOMPARE(ReadFile(root + "/notes.txt"), QByteArray("text"));
        std::string path;
        QVERIFY(GetFilesDB().GetImagePath(idA, path));
        QCOMPARE(QString::fromStdString(path), now + "/a.jpg");
        QVERIFY(GetFilesDB().GetImagePath(idB, path));
        QCOMPARE(QString::fromStdString(path), now + "/Day 1/b.jpg");
        // The rewrite matches whole path components, so a sibling that only shares the "Trip"
        // prefix keeps its row.
        QVERIFY(GetFilesDB().GetImagePath(idOther, path)); // "Trip 2" is not below "Trip"
        QCOMPARE(path, other);
        t.WaitIdle();
        QCOMPARE(ChildNames(t.tree, t.At(root)).contains(renamed ? name : "Trip"), true);
        QCOMPARE(ChildNames(t.tree, t.At(root)).contains("Trip"), !renamed);
    }

    void topItemsAndVolumesStartNoDrag() {
        const QString root = MakePhotos();
        Tree t(root);
        const QModelIndex computer = t.tree.ComputerIndex();
        // Computer, its top items and volume roots can't be dragged; an ordinary folder can.
        QVERIFY(!t.tree.CanDragItem(computer));
        for (int row = 0; row < t.tree.model()->rowCount(computer); ++row)
            QVERIFY(!t.tree.CanDragItem(t.tree.model()->index(row, 0, computer)));
        QVERIFY(t.tree.CanDragItem(t.At(root + "/Trip")));
        // a mount point below "/" is a volume root too
        struct stat shm {
        }, dev{};
        // Runs only when /dev/shm is really a separate mount, shown by a device id that differs
        // from /dev.
        if (::stat("/dev/shm", &shm) == 0 && ::stat("/dev", &dev) == 0 && shm.st_dev != dev.st_dev)
            QVERIFY(!t.tree.CanDragItem(t.At("/dev/shm")));
    }

    void draggedFolderDrops_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("validTarget");
        QTest::addColumn<QString>("result"); // where Trip ends up; empty: nothing happens
        QTest::addColumn<bool>("message");
        // Dropping a folder on itself or on its own parent would change nothing, so it is refused
        // without a message.
        QTest::newRow("on itself") << "Trip" << false << false << "" << false;
        QTest::newRow("on its parent") << "" << false << false << "" << false;
        QTest::newRow("on itself, copying") << "Trip" << true << false << "" << false;
        // A folder can't go into its own child or grandchild; the drop is refused, and this time a
        // message explains it.
        QTest::newRow("into its child") << "Trip/Day 1" << false << false << "" << true;
        QTest::newRow("into its grandchild, copying") << "Trip/Day 1/Deeper" << true << false << "" << true;
        QTest::newRow("moved to a sibling") << "Other" << false << true << "Other/Trip" << false;
        QTest::newRow("copied to a sibling") << "Other" << true << true << "Other/Trip" << false;
        // Taken already holds a Trip, so the target is valid but the drop fails with a message.
        QTest::newRow("name taken there") << "Taken" << false << true << "" << true;
    }

    void draggedFolderDrops() {
        QFETCH(QString, target);
        QFETCH(bool, copy);
        QFETCH(bool, validTarget);
        QFETCH(QString, result);
        QFETCH(bool, message);
        const QString root = MakePhotos();
        // Taken/Trip is made so that the "name taken there" row has a clash.
        QDir().mkpath(root + "/Taken/Trip");
        const QString source = root + "/Trip";
        const QString targetPath = target.isEmpty() ? root : root + "/" + target;
        Tree t(source);
        const QModelIndex targetItem = t.At(targetPath);
        QCOMPARE(t.tree.IsValidDropTarget(source, targetItem), validTarget);
        QString text;
        if (message)
            AnswerNextBox(QMessageBox::Ok, &text);
        // DropFolder returns true only when the folder was really moved or copied.
        QCOMPARE(t.tree.DropFolder(source, targetItem, copy), !result.isEmpty());
        QCOMPARE(text.isEmpty(), !message);
        if (result.isEmpty()) {
            QCOMPARE(ReadFile(source + "/a.jpg"), QByteArray("pixels"));
            // After a failed drop Trip still has its two entries (a.jpg and Day 1), and Day 1
            // still has b.jpg and Deeper.
            QCOMPARE(QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
            QCOMPARE(QDir(source + "/Day 1").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
            QCOMPARE(t.tree.CurrentFolder(), source);
            return;
        }
        const QString moved = root + "/" + result;
        QCOMPARE(ReadFile(moved + "/Day 1/b.jpg"), QByteArray("more pixels"));
        // A move removes the source and a copy keeps it.
        QCOMPARE(QFileInfo(source).isDir(), copy);
        // The selection follows the folder to its new place.
        QCOMPARE(t.tree.CurrentFolder(), moved);
        QCOMPARE(t.tree.PathOf(t.tree.currentIndex()), moved);
        t.WaitIdle();
        QCOMPARE(ChildNames(t.tree, t.At(root)).contains("Trip"), copy);
    }

    void droppedFileListsTakeOnlyExistingRegularFiles() {
        const QString root = MakePhotos();
        const QString outside = QDir::homePath() + "/outside.jpg";
        WriteFile(outside, "elsewhere");
        // link.jpg points at an existing regular file, yet the list below shows symlinks are not
        // taken.
        QFile::link(outside, root + "/link.jpg");
        const QList<QUrl> urls{QUrl::fromLocalFile(root + "/Trip/a.jpg"),
                               QUrl::fromLocalFile(root + "/Trip/Day 1"),
                               QUrl::fromLocalFile(root + "/link.jpg"),
                               QUrl::fromLocalFile(root + "/missing.jpg"),
                               QUrl("https://example.org/c.jpg"),
                               QUrl::fromLocalFile(root + "/notes.txt"),
                               QUrl::fromLocalFile(root + "/Trip/../notes.txt")};
        // Only existing regular local files pass. The folder, the symlink, the missing file and
        // the web URL are dropped, and the "../" spelling of notes.txt adds no second entry.
        QCOMPARE(CShellTreeCtrl2::AcceptedFiles(urls),
                 (QStringList{root + "/Trip/a.jpg", root + "/notes.txt"}));

        Tree t(root);
        const QModelIndex other = t.At(root + "/Other");
        t.tree.scrollTo(other);
        const QPoint at = t.tree.visualRect(other).center();
        struct Step {
            Qt::KeyboardModifiers modifiers;
            QString expected;
        };
        // A plain drop moves the file and a drop with Ctrl held copies it.
        const Step steps[] = {{Qt::NoModifier, "moved"}, {Qt::ControlModifier, "copied"}};
        for (const Step& step : steps) {
            WriteFile(root + "/drop.jpg", "dropped");
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(root + "/drop.jpg"), QUrl::fromLocalFile(root + "/Trip")});
            // The drop offers a file and a folder; only the file is acted on.
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, step.modifiers);
            QApplication::sendEvent(t.tree.viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, step.modifiers);
            QApplication::sendEvent(t.tree.viewport(), &move);
            QVERIFY(move.isAccepted());
            // During the move the hovered folder is marked as the drop target, and the drop clears
            // that mark.
            QCOMPARE(t.tree.DropTargetIndex(), QModelIndex(other));
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, step.modifiers);
            QApplication::sendEvent(t.tree.viewport(), &drop);
            QVERIFY(drop.isAccepted());
            QVERIFY(!t.tree.DropTargetIndex().isValid());
            QCOMPARE(QFileInfo::exists(root + "/drop.jpg"), step.expected == "copied");
            // The mime data is deleted by hand after each round; the events don't delete it.
            delete data;
        }
        QCOMPARE(ReadFile(root + "/Other/drop.jpg"), QByteArray("dropped"));
        // The second round copies into a folder that already holds drop.jpg, so the copy is given
        // a "Copy of" name instead of overwriting.
        QCOMPARE(ReadFile(root + "/Other/Copy of drop.jpg"), QByteArray("dropped"));
        QVERIFY(QFileInfo(root + "/Trip").isDir()); // the folder of the list is not taken
        QVERIFY(!QFileInfo::exists(root + "/Other/Trip"));

        // a drag that offers nothing the tree takes is refused
        QMimeData text;
        text.setText("words");
        QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &refused);
        // Plain text isn't a file list, so the drag is refused right at enter.
        QVERIFY(!refused.isAccepted());
    }

    void hoveringDuringADragExpandsOnTheThirdTick() {
        const QString root = MakePhotos();
        Tree t(root);
        t.tree.expand(t.At(root));
        t.WaitIdle();
        const QModelIndex trip = t.At(root + "/Trip");
        const QModelIndex other = t.At(root + "/Other");
        QVERIFY(!t.tree.isExpanded(trip));
        t.tree.scrollTo(other);
        // Both items are scrolled into view so their rectangles are valid hover points.
        t.tree.scrollTo(trip);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(root + "/notes.txt")});
        // Sends a drag move at the centre of an item; this is what picks the item that is being
        // counted.
        auto hover = [&](const QModelIndex& index) {
            QDragMoveEvent move(t.tree.visualRect(index).center(), Qt::MoveAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(t.tree.viewport(), &move);
        };
        QDragEnterEvent enter(t.tree.visualRect(other).center(), Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &enter);
        hover(trip);
        t.tree.OnExpandTick();
        t.tree.OnExpandTick();
        // Two ticks over Trip, then a move to Other; the count starts over for the new item.
        hover(other); // moving away restarts the count
        t.tree.OnExpandTick();
        hover(trip);
        // Back on Trip, the count starts again at one.
        t.tree.OnExpandTick();
        QCOMPARE(t.tree.ExpandCandidate(), trip);
        t.tree.OnExpandTick();
        QVERIFY(!t.tree.isExpanded(trip));
        // The third tick in a row over the same item expands it.
        t.tree.OnExpandTick();
        QVERIFY(t.tree.isExpanded(trip));
        t.tree.OnScrollTick(); // keeps the neighbours in view; nothing to check but that it runs
    }

    void pasteMovesWhatWasCut_data() {
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut") << true;
        QTest::newRow("copied") << false;
    }

    void pasteMovesWhatWasCut() {
        QFETCH(bool, cut);
        const QString root = MakePhotos();
        // The last argument marks the files as cut, which makes paste move them instead of
        // copying.
        platform::SetClipboardFiles(
            {(root + "/Trip/a.jpg").toStdString(), (root + "/Trip/Day 1").toStdString()}, cut);
        Tree t(root + "/Other");
        // Paste goes into the selected folder, Other.
        QVERIFY(t.tree.RunCommand(CShellTreeCtrl2::ID_TREE_PASTE));
        QCOMPARE(ReadFile(root + "/Other/a.jpg"), QByteArray("pixels"));
        QCOMPARE(QFileInfo::exists(root + "/Trip/a.jpg"), !cut);
        // a folder comes with its contents
        QCOMPARE(ReadFile(root + "/Other/Day 1/b.jpg"), QByteArray("more pixels"));
        QVERIFY(QFileInfo(root + "/Other/Day 1/Deeper").isDir());
        QCOMPARE(QFileInfo(root + "/Trip/Day 1").isDir(), !cut);
        QTRY_VERIFY(ChildNames(t.tree, t.At(root + "/Other")).contains("Day 1"));
        if (!cut) {
            QVERIFY(t.tree.RunCommand(CShellTreeCtrl2::ID_TREE_PASTE));
            // Pasting the same copy again doesn't overwrite: both the file and the folder get
            // "Copy of" names, and the first pasted copies stay as they were.
            QCOMPARE(ReadFile(root + "/Other/Copy of a.jpg"), QByteArray("pixels"));
            QCOMPARE(ReadFile(root + "/Other/Copy of Day 1/b.jpg"), QByteArray("more pixels"));
            QCOMPARE(ReadFile(root + "/Other/Day 1/b.jpg"), QByteArray("more pixels"));
        } else {
            // After a cut-and-paste the clipboard is emptied, so the moved files can't be pasted a
            // second time.
            QVERIFY(platform::ClipboardFilePaths().empty()); // moved files are no longer offered
        }
    }

    void copyPutsTheFolderOnTheClipboard() {
        const QString root = MakePhotos();
        Tree t(root + "/Trip");
        QApplication::clipboard()->clear();
        QVERIFY(t.tree.RunCommand(CShellTreeCtrl2::ID_TREE_COPY));
        QCOMPARE(platform::ClipboardFilePaths(), std::vector<std::string>{(root + "/Trip").toStdString()});
        // Copy marks the files as copied, not cut, so a later paste leaves the source in place.
        QVERIFY(!platform::ClipboardFilesAreCut());
        // Ctrl+C does the same
        QApplication::clipboard()->clear();
        t.tree.setFocus();
        QTest::keyClick(&t.tree, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(platform::ClipboardFilePaths(), std::vector<std::string>{(root + "/Trip").toStdString()});
        // Page Down does nothing
        const QModelIndex before = t.tree.currentIndex();
        QTest::keyClick(&t.tree, Qt::Key_PageDown);
        // The tree ignores Page Down, so the current item stays put.
        QCOMPARE(t.tree.currentIndex(), before);
    }

    void deleteAsksThenTrashes() {
        const QString root = MakePhotos();
        Tree t(root + "/Trip");
        QString question;
        AnswerNextBox(QMessageBox::No, &question);
        t.tree.RunCommand(CShellTreeCtrl2::ID_TREE_DELETE);
        // The question names the full path of the folder it is about to delete.
        QVERIFY(question.contains(root + "/Trip"));
        // Answering No leaves the folder and the selection alone.
        QVERIFY(QFileInfo(root + "/Trip").isDir());
        QCOMPARE(t.tree.CurrentFolder(), root + "/Trip");

        AnswerNextBox(QMessageBox::Yes);
        t.tree.RunCommand(CShellTreeCtrl2::ID_TREE_DELETE);
        QVERIFY(!QFileInfo::exists(root + "/Trip"));
        // Yes moves the folder into the trash folder that serves root, under its "files"
        // sub-folder, with the contents intact.
        const QString trashed = TrashFolderFor(root) + "/files/Trip";
        QCOMPARE(ReadFile(trashed + "/Day 1/b.jpg"), QByteArray("more pixels"));
        // The selection then moves up to the deleted folder's parent.
        QCOMPARE(t.tree.CurrentFolder(), root);
        QCOMPARE(t.tree.PathOf(t.tree.currentIndex()), root);
        QVERIFY(!ChildNames(t.tree, t.At(root)).contains("Trip"));
    }

    void contextMenuOffersWhatTheItemAllows() {
        const QString root = MakePhotos();
        Tree t(root + "/Trip");
        QApplication::clipboard()->clear();
        struct Case {
            QString path;
            bool folder;
            bool changeable;
        };
        const Case cases[] = {
            {root + "/Trip", true, true}, {QDir::homePath(), true, false}, {"", false, false}};
        for (const Case& c : cases) {
            const QModelIndex item = t.At(c.path);
            t.tree.setCurrentIndex(item);
            std::unique_ptr<QMenu> menu(t.tree.BuildContextMenu(item));
            QList<int> ids;
            QHash<int, QAction*> byId;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                ids.append(action->data().toInt());
                byId.insert(action->data().toInt(), action);
            }
            // All items get the same commands in the same order; only their enabled states differ.
            QCOMPARE(ids, (QList<int>{302, 303, 307, 308, 301, 33041, 32901, 304}));
            // Twelve actions with eight commands means four separators.
            QCOMPARE(menu->actions().size(), 12);
            QCOMPARE(byId[302]->isEnabled(), c.changeable);
            QCOMPARE(byId[303]->isEnabled(), c.changeable);
            QCOMPARE(byId[301]->isEnabled(), c.changeable);
            QCOMPARE(byId[307]->isEnabled(), c.folder);
            QCOMPARE(byId[304]->isEnabled(), c.folder);
            // The clipboard was cleared at the start, so Paste is disabled for every case.
            QVERIFY(!byId[308]->isEnabled()); // nothing to paste
            QVERIFY(!byId[33041]->isEnabled());
            QVERIFY(!byId[32901]->isEnabled());
            if (c.folder) {
                QVERIFY(byId[307]->statusTip().contains("Copies"));
                QVERIFY(byId[308]->statusTip().contains("Inserts"));
                QVERIFY(byId[303]->statusTip().contains("Removes"));
                QVERIFY(byId[304]->statusTip().contains("properties"));
                // FindShellVerb looks a word up in the commands' status tips and gives back its
                // own number for it, or -1 when the word isn't found.
                QCOMPARE(t.tree.FindShellVerb("Copies"), 20000);
                QCOMPARE(t.tree.FindShellVerb("properties"), 20003);
                QCOMPARE(t.tree.FindShellVerb("Properties"), -1); // the word is case-sensitive
            } else {
                QCOMPARE(t.tree.FindShellVerb("Copies"), -1);
            }
        }
        // with a file on the clipboard, Paste is offered
        platform::SetClipboardFiles({(root + "/notes.txt").toStdString()}, false);
        std::unique_ptr<QMenu> menu(t.tree.BuildContextMenu(t.At(root + "/Trip")));
        // Index 4 counts separators too; with a file on the clipboard that entry becomes enabled.
        QVERIFY(menu->actions()[4]->isEnabled());
    }

    void propertiesCountOffTheUserInterfaceThread() {
        const QString root = MakePhotos();
        Tree t(root + "/Trip");
        QVERIFY(t.tree.RunCommand(CShellTreeCtrl2::ID_TREE_PROPERTIES));
        CFolderPropertiesDlg* dialog = t.tree.PropertiesDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Folder(), root + "/Trip");
        // The count runs off the user-interface thread, so the results are read only after the
        // dialog reports it is done.
        QTRY_VERIFY(dialog->IsCountingDone());
        QCOMPARE(dialog->Counted().files, 2);
        QCOMPARE(dialog->Counted().folders, 2);
        // Trip holds a.jpg (6 bytes) and Day 1/b.jpg (11 bytes), so 17 bytes; its folders are Day
        // 1 and Deeper.
        QCOMPARE(dialog->Counted().bytes, 17);
        QVERIFY(!dialog->Counted().unreadable);
        QCOMPARE(dialog->ContentsText(), QStringLiteral("2 files, 2 folders"));
        QVERIFY(dialog->SizeText().contains("(17 bytes)"));
        dialog->close();
        // Closing the dialog clears the tree's pointer to it; QTRY waits, since that happens after
        // the close call returns.
        QTRY_VERIFY(!t.tree.PropertiesDialog());
    }

    void folderChangesOnDiskReachTheTree() {
        const QString root = MakePhotos();
        Tree t(root);
        t.tree.expand(t.At(root));
        t.WaitIdle();

        QVERIFY(QDir().mkdir(root + "/New"));
        // A folder made outside the tree shows up once the watcher's notice arrives.
        QTRY_VERIFY_WITH_TIMEOUT(ChildNames(t.tree, t.At(root)).contains("New"), kNoticeTimeoutMs);

        // a grid command's flag swallows only its own notices
        t.tree.SetIgnoreNextChange();
        QVERIFY(QFile::remove(root + "/notes.txt"));
        // The flag swallows the notice for the deleted file and then clears itself, so the next
        // change, Later, still gets through.
        QTRY_VERIFY_WITH_TIMEOUT(!t.tree.Watcher()->IsIgnoringNextChange(), kNoticeTimeoutMs);
        QVERIFY(QDir().mkdir(root + "/Later"));
        QTRY_VERIFY_WITH_TIMEOUT(ChildNames(t.tree, t.At(root)).contains("Later"), kNoticeTimeoutMs);

        // the current folder vanishing leaves the top folder that held it selected
        t.tree.SelectFolder(root + "/Trip/Day 1");
        t.WaitIdle();
        QVERIFY(QDir(root + "/Trip").removeRecursively());
        // Removing Trip deletes the selected Day 1, and the selection falls back to the Home top
        // item.
        QTRY_COMPARE_WITH_TIMEOUT(t.tree.CurrentFolder(), QDir::homePath(), kNoticeTimeoutMs);
        QCOMPARE(t.tree.PathOf(t.tree.currentIndex()), QDir::homePath());
        QTRY_VERIFY(!ChildNames(t.tree, t.At(root)).contains("Trip"));
    }

    void goesWhileItsListingsRun() {
        const QString root = MakePhotos();
        // Fifty sub-folders make the listing long enough to still be running when the tree is
        // destroyed.
        for (int i = 0; i < 50; ++i)
            QDir().mkpath(root + QString("/Many/Folder %1/Inner").arg(i));
        for (int i = 0; i < 5; ++i) {
            auto tree = std::make_unique<CShellTreeCtrl2>();
            tree->SelectFolder(root + "/Many");
            tree->expand(tree->FindPath(root + "/Many"));
            // The tree must really be listing here, or the reset below would test nothing.
            QVERIFY(tree->IsListing());
            tree.reset(); // waits for its workers; their results never arrive
            // Gives any result that was still queued a chance to arrive; none may reach the
            // destroyed tree.
            QTest::qWait(10);
        }
    }

    void selectedFolderIsShownByTheOrganizer() {
        const QString root = MakePhotos();
        orgtest::WriteJpeg((root + "/Trip/p1.jpg").toStdString());
        orgtest::WriteJpeg((root + "/Trip/p2.jpg").toStdString());
        QSplitter pane;
        auto* tree = new CShellTreeCtrl2(&pane);
        auto* view = new CBrowserView2(&pane);
        // the signal alone is enough to drive the view
        connect(tree, &CShellTreeCtrl2::folderOpened, view, &CBrowserView2::ShowFolder);
        pane.resize(900, 600);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        tree->SelectFolder(root + "/Trip");
        QCOMPARE(view->CurrentFolder(), root + "/Trip/");
        // Three items: the two pictures written here plus a.jpg from MakePhotos.
        QTRY_COMPARE(int(view->Items().size()), 3); // with a.jpg

        // a click on another folder opens it
        const QModelIndex other = tree->FindPath(root + "/Other");
        tree->scrollTo(other);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(other).center());
        QCOMPARE(tree->CurrentFolder(), root + "/Other");
        QCOMPARE(view->CurrentFolder(), root + "/Other/");
        // Other holds no pictures, so the count text shows zero.
        QTRY_COMPARE(view->CountText(), QStringLiteral("Images: 0"));

        // Tab goes on to the grid
        tree->SetOwner(view);
        tree->setFocus();
        // With an owner set, Tab moves focus to the view's grid, and the tree then reports itself
        // inactive.
        QTest::keyClick(tree, Qt::Key_Tab);
        QTRY_VERIFY(view->Grid()->hasFocus());
        QVERIFY(!tree->IsActive());
        // an index search parks the selection; coming back selects it again
        tree->setFocus();
        QVERIFY(tree->IsActive());
        // ParkSelection clears the selection but remembers it; focus returning to the tree selects
        // Other again.
        tree->ParkSelection();
        QVERIFY(!tree->selectionModel()->hasSelection());
        view->Grid()->setFocus();
        tree->setFocus();
        QTRY_COMPARE(tree->PathOf(tree->currentIndex()), root + "/Other");
    }
};

PV_QTEST_MAIN(CShellTreeCtrl2QTest)
#include "CShellTreeCtrl2QTest.moc"
