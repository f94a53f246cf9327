// Organize mode's commands act on what the grid shows selected now, in the running program: after a
// delete, a cut pasted elsewhere, a rename, a refresh after a change on disk or another folder, the
// information pane's comment buttons, Apply Tag Template, Add to Album and mail each touch exactly
// the pictures the grid shows selected (its selection, or its current picture without one), and
// nothing when it shows none. The copy keys work after every way of reaching a picture.
#include "OrganizeWindow.h"
#include "TemplateTestFiles.h"

#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTemplatesControl.h"
#include "organizer/CTreeShellCustom.h"
#include "organizer/CValueEditBox.h"

#include "annotation/JpegSectionFile.h"
#include "app/document/CDlgComments.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/DialogResults.h"
#include "platform/Clipboard.h"
#include "support/MailStandIn.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

using Paths = std::set<std::string>;

// The list changes made after selecting five pictures; each is crossed with every Command in the
// data rows, giving 25 rows.
enum class Change { Delete, CutPasteElsewhere, Rename, RefreshAfterDiskChange, OtherFolder };
enum class Command { CommentAdd, CommentDelete, ApplyTemplate, AddToAlbum, Mail };

// Only the file names, comma-joined, are used in failure messages; a path with no '/' is kept
// whole because rfind's npos plus one is zero.
QString Join(const Paths& paths) {
    QStringList names;
    for (const std::string& p : paths)
        names << QString::fromStdString(p.substr(p.rfind('/') + 1));
    return names.join(QLatin1Char(','));
}

// Reads every regular file directly inside each folder, not recursing, keyed by full path.
std::map<std::string, std::string> Snapshot(const std::vector<std::string>& folders) {
    std::map<std::string, std::string> bytes;
    for (const std::string& folder : folders)
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                bytes[entry.path().string()] = orgtest::FileBytes(entry.path().string());
    return bytes;
}

// The pictures whose bytes differ from the snapshot (that are still there).
Paths Changed(const std::map<std::string, std::string>& before) {
    Paths changed;
    for (const auto& [path, bytes] : before)
        if (std::filesystem::exists(path) && orgtest::FileBytes(path) != bytes)
            changed.insert(path);
    return changed;
}

} // namespace

class CommandsFollowSelectionQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    // Id of the "Faces" template record made in initTestCase; the template dialog runner selects
    // it.
    int m_template = 0;
    std::string m_mailBin;
    // File in which the xdg-email written into m_mailBin records its arguments; Mailed reads it
    // back.
    std::string m_mailRecord;
    // PATH as it was before initTestCase prepended m_mailBin; cleanupTestCase restores it.
    std::string m_oldPath;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    // Looked up on each call as the frame's first CBrowserView2 child, rather than being stored.
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CExtraViewBrowse* Pane() const { return View()->InfoPane(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }

    bool Enabled(int id) const { return Frame()->Action(id)->isEnabled(); }
    bool AllThumbnailsShown() const {
        // The items are read while holding the grid model's mutex; all_of gives true for an empty
        // list too.
        std::lock_guard lock(Grid()->Model().Mutex());
        const auto& items = View()->Items();
        return std::all_of(items.begin(), items.end(),
                           [](const OrganizerItem& item) { return item.flags & kItemThumbnailShown; });
    }
    std::string PathAt(int index) const {
        OrganizerItem item;
        // An empty string when CopyItem fails; ShownSelected removes such empties.
        return Grid()->Model().CopyItem(index, item) ? item.path : std::string();
    }
    // Waits, in order, for the folder, the item count, the end of the listing, the finished and
    // shown thumbnail counts, the model's thread to stop and every item's thumbnail flag, so later
    // clicks act on a settled grid.
    void WaitForListing(const std::string& folder, int count) {
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder));
        QTRY_COMPARE(int(View()->Items().size()), count);
        QTRY_VERIFY(!View()->IsListingRunning());
        QTRY_COMPARE(Grid()->Model().FinishedCount(), count);
        QTRY_COMPARE(Grid()->Model().ShownCount(), count);
        QTRY_VERIFY(!Grid()->Model().IsThreadRunning());
        QTRY_VERIFY(AllThumbnailsShown());
    }
    // A left click on the label of the tree's item for folder.
    void ClickFolder(const std::string& folder) {
        const QModelIndex item = Tree()->FindPath(QString::fromStdString(folder));
        QVERIFY(item.isValid());
        // Scrolled first so the item's rectangle lies inside the viewport; the click lands 8
        // pixels in from the label's left edge, halfway down the row.
        Tree()->scrollTo(item);
        const QRect label = Tree()->visualRect(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                          label.topLeft() + QPoint(8, label.height() / 2));
    }
    void ClickCell(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, Grid()->ItemRect(index).center());
    }
    // A point of the grid that holds no cell.
    QPoint EmptyPoint() const {
        // The point is 4 pixels above the viewport's bottom, centred across it; (-1, -1) is
        // returned when a cell covers it.
        const QPoint point(Grid()->viewport()->width() / 2, Grid()->viewport()->height() - 4);
        return Grid()->ItemAt(point) < 0 ? point : QPoint(-1, -1);
    }
    // What the grid shows selected: the selected cells, or the current cell without a selection.
    Paths ShownSelected() const {
        Paths shown;
        for (int index : Grid()->Model().selection.Indices())
            shown.insert(PathAt(index));
        if (shown.empty() && Grid()->CurrentIndex() >= 0)
            shown.insert(PathAt(Grid()->CurrentIndex()));
        // Drops the empty path PathAt gives for an index it could not copy.
        shown.erase(std::string());
        return shown;
    }
    // A fresh folder of pictures, each with the comment "seed" in its file and in the index.
    std::string MakeFolder(const char* hint, int count, const std::string& name = "pic") {
        // The folder ends in '/', and the files are named name0.jpg upward, e.g. pic0.jpg to
        // pic9.jpg for a count of 10.
        const std::string folder = pvtest::MakeScratchDir(hint) + "/";
        for (int i = 0; i < count; ++i) {
            const std::string path = orgtest::WriteJpeg(folder + name + std::to_string(i) + ".jpg");
            WriteJpegComment(path, "seed");
        }
        return folder;
    }
    // Each listed picture gets the same "seed" comment in the index that MakeFolder wrote into its
    // file, adding the picture to the index first when it has no id; exactly one comment must then
    // be read back.
    void SeedIndexComments() {
        for (const OrganizerItem& item : View()->Items()) {
            int32_t id = 0;
            if (!GetFilesDB().GetImageId(item.path, id))
                id = GetFilesDB().AddImage(item.path);
            GetFilesDB().SetComment(item.path, id, "seed");
            int32_t rowid = 0;
            TagRecord comment;
            QVERIFY(GetFilesDB().GetComment(item.path, rowid, comment) == 1 && comment.TagText == "seed");
        }
    }
    // The window is activated first so the tree click reaches a focused window; the grid is then
    // waited on until it is settled.
    void ShowInGrid(const std::string& folder, int count) {
        Frame()->activateWindow();
        ClickFolder(folder);
        WaitForListing(folder, count);
    }

    // Presses the information pane's button of that kind (0 add, 1 delete) when it shows one.
    void PressPaneButton(int kind) {
        // In a multi-selection the pane must first count some commented pictures before its
        // buttons are used.
        if (Pane()->IsMultiSelection())
            QTRY_VERIFY(Pane()->CommentedCount() > 0);
        const std::vector<QRect> buttons = Pane()->ButtonRects();
        // Add is button 0; delete is button 1 for a single picture and 2 for several; when there
        // are too few buttons nothing is pressed, and nothing is touched.
        const size_t index = kind == 0 ? 0 : (Pane()->IsMultiSelection() ? 2 : 1);
        if (index < buttons.size())
            QTest::mouseClick(Pane(), Qt::LeftButton, {}, buttons[index].center());
    }
    Paths Linked(int album) const {
        std::vector<AlbumLinkRecord> links;
        GetFilesDB().GetAlbumImages(album, links);
        Paths paths;
        // Links whose image path cannot be looked up are left out.
        for (const AlbumLinkRecord& link : links) {
            std::string path;
            if (GetFilesDB().GetImagePath(link.ImageId, path, nullptr))
                paths.insert(path);
        }
        return paths;
    }
    Paths Mailed() const {
        Paths paths;
        const std::vector<std::string> args = pvtest::ReadMailRecord(m_mailRecord);
        // Every argument following "--attach" is taken as a path; i + 1 < size ignores a trailing
        // "--attach" with nothing after it.
        for (size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--attach")
                paths.insert(args[i + 1]);
        return paths;
    }

    // Runs the command as the user would; touched: the pictures it touched.
    void Run(Command command, const std::vector<std::string>& folders, Paths& touched) {
        // Snapshots are taken before anything runs, so only bytes changed by this command count;
        // albums are judged by their links and mail by its attachments instead.
        const auto before = Snapshot(folders);
        Frame()->activateWindow();
        switch (command) {
        case Command::CommentAdd:
            PressPaneButton(0);
            touched = Changed(before);
            return;
        case Command::CommentDelete:
            PressPaneButton(1);
            touched = Changed(before);
            return;
        case Command::ApplyTemplate: {
            Grid()->setFocus();
            const int current = Grid()->CurrentIndex();
            // Two or more selected use point (0, 0), a current cell uses its centre, and otherwise
            // a point with no cell is used.
            const QPoint point = Grid()->SelectionCount() >= 2 ? QPoint(0, 0)
                                 : current >= 0                ? Grid()->ItemRect(current).center()
                                                               : EmptyPoint();
            // The menu is built but never shown; the command runs only when the menu offers an
            // enabled Apply Template entry.
            std::unique_ptr<QMenu> menu(Grid()->BuildContextMenu(point));
            if (menu)
                for (QAction* action : menu->actions())
                    if (action->data().toInt() == CThumbViewBrowse::kCmdApplyTemplate && action->isEnabled())
                        Grid()->OnGridCommand(CThumbViewBrowse::kCmdApplyTemplate);
            touched = Changed(before);
            return;
        }
        case Command::AddToAlbum: {
            AlbumFileRecord album;
            album.Name = "Chosen";
            // A fresh "Chosen" album each time, so its links come only from this run.
            if (!GetFilesDB().AddAlbum(album))
                QFAIL("no album");
            // as a click on the album in its tree makes it the current one
            View()->m_nCurrentAlbumId = album.Id;
            // Command states are refreshed so the action's enabled state reflects the album just
            // made current.
            Frame()->UpdateCommandStates();
            Grid()->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(Grid()->hasFocus(), 5000);
            if (Enabled(ID_ORGANIZER_ADD_TO_CURRENT_ALBUM))
                Frame()->Action(ID_ORGANIZER_ADD_TO_CURRENT_ALBUM)->trigger();
            // Reset so later rows start with no current album.
            View()->m_nCurrentAlbumId = 0;
            touched = Linked(album.Id);
            return;
        }
        case Command::Mail: {
            // Removed first so only this run's attachments are read.
            std::filesystem::remove(m_mailRecord);
            Grid()->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(Grid()->hasFocus(), 5000);
            if (Enabled(ID_ORGANIZER_SEND_MAIL)) {
                Frame()->Action(ID_ORGANIZER_SEND_MAIL)->trigger();
                // Waits up to 10 s for the document to finish mailing before the record is read.
                QTRY_VERIFY_WITH_TIMEOUT(!g_pEditView->GetDocument()->IsMailRunning(), 10000);
            }
            touched = Mailed();
            return;
        }
        }
    }

private slots:
    // Runs once before all test functions: it installs the organizer and edit views and document,
    // points BrowseFolder at a one-picture folder and starts the program in organize mode.
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        const std::string start = MakeFolder("start", 1);
        WriteSettingString("BrowseFolder", QString::fromStdString(start));
        orgtest::StartInOrganizeMode(m_app);
        // Stops early when starting the program failed, since everything below uses the frame.
        if (QTest::currentTestFailed())
            return;
        View()->LeftPane()->ShowFolderTab();
        // the comment buttons of a single picture are the Comment tab's
        Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
        // A 400×300 template with one region, whose id the template dialog runner chooses in init.
        m_template = tpltest::AddRecord(
            "Faces", tpltest::Write("faces.xml", tpltest::TemplateText(400, 300, {{30, 30, "Who?"}})));
        QVERIFY(m_template > 0);
        QVERIFY(View()->AddTemplateItem(QStringLiteral("Faces"), m_template));
        m_mailBin = pvtest::MakeScratchDir("mailbin");
        m_mailRecord = m_mailBin + "/record";
        pvtest::WriteMailStandIn(m_mailBin + "/xdg-email", m_mailRecord, 0);
        m_oldPath = std::getenv("PATH");
        ::setenv("PATH", (m_mailBin + ":" + m_oldPath).c_str(), 1);
    }

    void cleanupTestCase() {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        // Empty runners and handlers are set back before the program stops.
        CTemplatesControl::SetDialogRunner({});
        SetPromptHandler({});
        orgtest::StopProgram(m_app);
    }

    // Runs before each test row: the clipboard is emptied so copy and cut checks read only their
    // own result, and dialogs are answered without waiting for a user.
    void init() {
        QGuiApplication::clipboard()->clear();
        SetPromptHandler([](const PromptRequest& r) {
            // Yes/No prompts are answered yes, Yes/No/Cancel prompts no, and any other prompt OK.
            switch (r.buttons) {
            case PromptButtons::YesNo:
                return int(IDYES);
            case PromptButtons::YesNoCancel:
                return int(IDNO);
            default:
                return int(IDOK);
            }
        });
        // The comments dialog is filled with "added" and confirmed, so an added comment changes
        // the files' bytes.
        Pane()->SetCommentsDialogRunner([](CDlgComments& dialog) {
            dialog.OnInitDialog();
            dialog.Edit()->setPlainText(QStringLiteral("added"));
            return dialog.OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        // The template dialog selects the "Faces" template made in initTestCase and accepts.
        CTemplatesControl::SetDialogRunner([this](QDialog& d) {
            auto& dialog = static_cast<CDlgApplyTemplate&>(d);
            dialog.Tree()->setCurrentItem(dialog.FindItemById(m_template));
            dialog.accept();
            return dialog.result();
        });
    }

    void commandsActOnTheShownSelection_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("command");
        const std::pair<const char*, Change> changes[] = {
            {"delete", Change::Delete},
            {"cut and paste elsewhere", Change::CutPasteElsewhere},
            {"rename", Change::Rename},
            {"F5 after a change on disk", Change::RefreshAfterDiskChange},
            {"another folder", Change::OtherFolder},
        };
        const std::pair<const char*, Command> commands[] = {
            {"comment add", Command::CommentAdd},
            {"comment delete", Command::CommentDelete},
            {"apply template", Command::ApplyTemplate},
            {"add to album", Command::AddToAlbum},
            {"mail", Command::Mail},
        };
        for (const auto& [changeName, change] : changes)
            for (const auto& [commandName, command] : commands)
                QTest::addRow("%s, then %s", changeName, commandName) << int(change) << int(command);
    }

    // Five pictures selected with a click and a Shift+click, then a change to the list: the command
    // touches what the grid shows selected afterwards, and no other picture.
    void commandsActOnTheShownSelection() {
        QFETCH(int, change);
        QFETCH(int, command);
        // pic0.jpg to pic9.jpg in one folder and other0.jpg and other1.jpg in another.
        const std::string folder = MakeFolder("shown", 10);
        const std::string elsewhere = MakeFolder("elsewhere", 2, "other");
        ShowInGrid(folder, 10);
        SeedIndexComments();
        Grid()->setFocus();
        ClickCell(0);
        // A click on cell 0 followed by a Shift+click on cell 4 selects cells 0 to 4.
        ClickCell(4, Qt::ShiftModifier);
        QCOMPARE(Grid()->SelectionCount(), 5);
        QTRY_VERIFY(Pane()->IsMultiSelection());

        switch (Change(change)) {
        case Change::Delete:
            QTest::keyClick(Grid(), Qt::Key_Delete);
            // The five selected pictures go, leaving five listed.
            QTRY_COMPARE(int(View()->Items().size()), 5);
            break;
        case Change::CutPasteElsewhere:
            QTest::keyClick(Grid(), Qt::Key_X, Qt::ControlModifier);
            QCOMPARE(int(platform::ClipboardFilePaths().size()), 5);
            // pasted with the keys into another folder's grid
            ShowInGrid(elsewhere, 2);
            // A click on empty space gives the other grid focus without making a cell current,
            // before Ctrl+V pastes; 2 + 5 pictures then list there.
            QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, EmptyPoint());
            QTRY_VERIFY(Grid()->hasFocus());
            QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
            WaitForListing(elsewhere, 7);
            QVERIFY(!std::filesystem::exists(folder + "pic0.jpg"));
            break;
        case Change::Rename: {
            // F2 renames with the grid holding five selected pictures; the file renamed.jpg must
            // appear in the folder.
            QTest::keyClick(Grid(), Qt::Key_F2);
            CValueEditBox* box = Grid()->RenameBox();
            QVERIFY(box);
            box->setText(QStringLiteral("renamed"));
            QTest::keyClick(box, Qt::Key_Return);
            QTRY_VERIFY(!Grid()->RenameBox());
            QVERIFY(std::filesystem::exists(folder + "renamed.jpg"));
            break;
        }
        case Change::RefreshAfterDiskChange: {
            // a picture before the current one goes outside the program; the current one stays
            // current, where it is now
            const std::string current = PathAt(Grid()->CurrentIndex());
            // Removing index 1, before the current one, shifts the current picture's index down by
            // one while its path must stay the same.
            QVERIFY(std::filesystem::remove(PathAt(1)));
            QTest::keyClick(Grid(), Qt::Key_F5);
            WaitForListing(folder, 9);
            QTRY_COMPARE(Grid()->GetSelectedPath(), QString::fromStdString(current));
            QCOMPARE(PathAt(Grid()->CurrentIndex()), current);
            break;
        }
        case Change::OtherFolder:
            ShowInGrid(elsewhere, 2);
            break;
        }
        // the information pane shows what the grid selected, and nothing else
        const Paths shown = ShownSelected();
        QTRY_COMPARE(Pane()->IsMultiSelection(), Grid()->SelectionCount() > 0);
        Paths touched;
        // Both folders are snapshotted, since after a cut and paste the selection lives in the
        // other folder.
        Run(Command(command), {folder, elsewhere}, touched);
        QVERIFY2(touched == shown,
                 qPrintable(QStringLiteral("touched [%1], shown [%2]").arg(Join(touched), Join(shown))));
        // No command here may mark the edit view's document as modified.
        QVERIFY(!g_pEditView->GetDocument()->IsModified());
    }

    void copyKeysFollowTheCurrentPicture_data() {
        QTest::addColumn<QString>("way");
        // Four rows, each reaching a picture in a different way before the copy keys are pressed.
        for (const char* way : {"tree click, then grid click", "keyboard", "band selection", "search result"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    // A folder clicked in the tree, then a picture reached in the grid: Ctrl+C copies it and Ctrl+X
    // cuts it, with no menu opened between.
    void copyKeysFollowTheCurrentPicture() {
        QFETCH(QString, way);
        const std::string first = MakeFolder("first", 2);
        const std::string folder = MakeFolder("keys", 4);
        // Another folder is shown first, so the tree click that follows really changes folder and
        // leaves the tree focused.
        ShowInGrid(first, 2);
        Frame()->activateWindow();
        ClickFolder(folder);
        QTRY_VERIFY(Tree()->hasFocus());
        if (way == "search result") {
            // A file-name search for "pic2" over the folder tree reports 1 and leaves folder mode;
            // the waits cover the end of the search and every thumbnail it found.
            QCOMPARE(View()->StartSearch(0, QStringLiteral("pic2"), kSearchFileNames | kSearchFolderTree), 1);
            QTRY_VERIFY(View()->ViewMode() != CBrowserView2::kFolder);
            QTRY_VERIFY(!View()->FindBar()->IsSearching());
            QTRY_COMPARE(Grid()->Model().FinishedCount(), int(View()->Items().size()));
            QVERIFY(!View()->Items().empty());
        } else {
            WaitForListing(folder, 4);
        }
        Paths expected;
        if (way == "keyboard") {
            // Tab takes the focus from the tree to the grid, with nothing current; then Right makes the
            // first picture current
            QTest::keyClick(Tree(), Qt::Key_Tab);
            QTRY_VERIFY(Grid()->hasFocus());
            QTest::keyClick(Grid(), Qt::Key_Right);
            expected = {PathAt(0)};
        } else if (way == "band selection") {
            // from below the cells up over the first two, let go on the second
            const QPoint end = Grid()->ItemRect(1).center();
            // The press starts 2 pixels inside cell 0's left edge at the height of empty space
            // below the cells, and the release on cell 1's centre selects cells 0 and 1.
            QTest::mousePress(Grid()->viewport(), Qt::LeftButton, {},
                              QPoint(Grid()->ItemRect(0).left() + 2, EmptyPoint().y()));
            QTest::mouseMove(Grid()->viewport(), end);
            QTest::mouseRelease(Grid()->viewport(), Qt::LeftButton, {}, end);
            QCOMPARE(Grid()->SelectionCount(), 2);
            expected = {PathAt(0), PathAt(1)};
        } else {
            ClickCell(0);
            expected = {PathAt(0)};
        }
        QCOMPARE(ShownSelected(), expected);
        QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
        const std::vector<std::string> copied = platform::ClipboardFilePaths();
        QCOMPARE(Paths(copied.begin(), copied.end()), expected);
        // Ctrl+C must put the paths on the clipboard without marking them as cut.
        QVERIFY(!platform::ClipboardFilesAreCut());
        // Cleared between the keys so the cut's result cannot be left over from the copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(Grid(), Qt::Key_X, Qt::ControlModifier);
        const std::vector<std::string> cut = platform::ClipboardFilePaths();
        QCOMPARE(Paths(cut.begin(), cut.end()), expected);
        QVERIFY(platform::ClipboardFilesAreCut());
        QGuiApplication::clipboard()->clear();
        // The left pane returns to its folder tab, which the next row's tree clicks need, even
        // after a search changed the view's mode.
        View()->LeftPane()->ShowFolderTab();
    }
};

PV_QTEST_MAIN(CommandsFollowSelectionQTest)
#include "CommandsFollowSelectionQTest.moc"
