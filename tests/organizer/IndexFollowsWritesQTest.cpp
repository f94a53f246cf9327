// Every write the running program makes to a picture, in organize mode and in the editor, leaves the
// picture's index row with the file's size and date: a following Add to index of the folder takes
// the picture for unchanged and does not read it again.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"
#include "TemplateTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTemplatesControl.h"
#include "organizer/CThumbViewBrowse.h"
#include "organizer/CTreeShellCustom.h"

#include "annotation/JpegSectionFile.h"
#include "app/boxes/CAnnEdit.h"
#include "app/document/CDlgComments.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/editor/CResizeDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CDlgApplyTemplate.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/DialogResults.h"
#include "index/FileStatus.h"
#include "index/ThumbnailCache.h"
#include "platform/FileNames.h"
#include "support/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QtTest>

#include <filesystem>

namespace {

// Each value is one kind of write the test drives. IsEditorWrite compares with >=, so every editor
// case must stay declared after EditorComment, and every organize-mode case before it.
enum class IndexWrite {
    PaneComment,          // the information pane's + on one picture
    PaneCommentDelete,    // its x on one picture
    PaneSelectionAdd,     // + on three selected pictures
    PaneSelectionReplace, // the edit button on three selected pictures
    PaneSelectionDelete,  // x on three selected pictures
    OrganizerTemplate,    // Apply Tag Template on three selected pictures
    OrganizerTurn,        // Turn right on one picture
    EditorComment,        // the editor's Edit comment
    EditorTagSave,        // a tag typed in and saved
    EditorTemplateSave,   // a template applied and saved
    EditorTurnSave,       // turned and saved
    EditorResizeSave,     // resized to half and saved
    EditorOtherProgram,   // changed by another program, its annotation written back
};

// Each picture gets this comment before a case runs. PaneCommentDelete waits for the pane to show
// it, and PaneSelectionDelete needs it so that the commented count is above zero.
const char* const kOldComment = "old words";
const char* const kNewComment = "written by the program";
// Written over each picture's thumbnail before Add to index. If the thumbnail still holds exactly
// this text afterwards, the test takes it that the picture was not read again.
const char* const kMarker = "this thumbnail was not written again";

// This depends on declaration order: EditorComment and every value after it count as editor
// writes. For example, OrganizerTurn gives false and EditorResizeSave gives true.
bool IsEditorWrite(IndexWrite write) {
    return write >= IndexWrite::EditorComment;
}

// These cases act on all three pictures. That decides both the shift-click range selection in
// SelectPictures and the expectation that three files change rather than one.
bool IsSelectionWrite(IndexWrite write) {
    return write == IndexWrite::PaneSelectionAdd || write == IndexWrite::PaneSelectionReplace ||
           write == IndexWrite::PaneSelectionDelete || write == IndexWrite::OrganizerTemplate;
}

// Dates are compared through their FormatDbDate text, so two dates count as equal whenever they
// format to the same string.
std::string Text(const SYSTEMTIME& date) {
    return FormatDbDate(date);
}

// Where the picture's row differs from its file; empty when the size and date are the file's.
QString RowDiffers(const std::string& path) {
    // A row differs when the index has no positive id or no record, the file cannot be stat'ed,
    // the size differs, or the formatted date differs, checked in that order.
    CFilesDB& db = GetFilesDB();
    int32_t id = 0;
    ImageRecord row;
    // The checks short-circuit: get_image is only asked once a positive id was found, and any
    // failure among the three reads as "not indexed".
    if (!db.GetImageId(path, id) || id <= 0 || !db.GetDb()->get_image(id, row))
        return QStringLiteral("not indexed");
    FileStatus status;
    if (!ReadFileStatus(path, status))
        return QStringLiteral("file gone");
    // The size comes from std::filesystem, while the date comes from ReadFileStatus, so the date
    // comparison uses the same reader the index code uses.
    const auto onDisk = std::filesystem::file_size(path);
    // Both sizes are cut to uint32_t before comparing, so only their low 32 bits count.
    if (uint32_t(row.FileSize) != uint32_t(onDisk))
        return QStringLiteral("size %1 stored, %2 on disk").arg(row.FileSize).arg(qulonglong(onDisk));
    if (Text(row.FileDate) != Text(status.date))
        return QStringLiteral("date %1 stored, %2 on disk")
            .arg(QString::fromStdString(Text(row.FileDate)), QString::fromStdString(Text(status.date)));
    return {};
}

// The thumbnail path is built from the index's data folder and the picture's id. The result is
// empty when the picture has no positive id, which callers check before writing the marker.
std::string ThumbnailOf(const std::string& path) {
    int32_t id = 0;
    if (!GetFilesDB().GetImageId(path, id) || id <= 0)
        return {};
    return ThumbnailPathFor(GetFilesDB().GetDataFolder(), id);
}

} // namespace

// This lets QTest::addColumn and QFETCH carry IndexWrite values in the data table.
Q_DECLARE_METATYPE(IndexWrite)

class IndexFollowsWritesQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    // This scratch folder is written as BrowseFolder. Each data row makes its own subfolder under
    // it.
    std::string m_root;
    // Id of the "Harbour" template record added in initTestCase. Both template paths, organizer
    // and editor, pick it by id in CDlgApplyTemplate.
    int m_template = 0;
    // Incremented once per data row, so rows get case1, case2 and so on. No folder is reused
    // across rows.
    int m_case = 0;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CShellTreeCtrl2* Tree() const { return View()->LeftPane()->FolderTree(); }
    CExtraViewBrowse* Pane() const { return View()->InfoPane(); }
    // Reached through the global g_pEditView, so it is only usable after InstallEditView. It is
    // also read in organize mode, right after Perform.
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

    // Waits until the tree has finished listing and the view shows the folder with a trailing
    // slash. Then it waits for count items, count finished and shown thumbnails, and the listing
    // to stop. For case3 with three pictures, that is ".../case3/" and 3 everywhere.
    void OpenFolder(const std::string& folder, int count) {
        Tree()->SelectFolder(QString::fromStdString(folder));
        QTRY_VERIFY(!Tree()->IsListing());
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder + "/"));
        QTRY_COMPARE(int(View()->Items().size()), count);
        QTRY_COMPARE(Grid()->Model().FinishedCount(), count);
        QTRY_COMPARE(Grid()->Model().ShownCount(), count);
        QTRY_VERIFY(!View()->IsListingRunning());
    }

    // Command states are refreshed first, and the edit view's too in edit mode, so isEnabled
    // reflects the current selection. A disabled or missing command then fails with its id instead
    // of silently doing nothing.
    void Trigger(int id) {
        QAction* action = Frame()->Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        Frame()->UpdateCommandStates();
        if (Frame()->IsEditMode())
            g_pEditView->UpdateCommandStates();
        QVERIFY2(action->isEnabled(), qPrintable(QString::number(id)));
        action->trigger();
    }

    // Clicks the centre of the item's rectangle in grid viewport coordinates.
    void ClickItem(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, Grid()->ItemRect(index).center());
    }

    // Waits until the pane lays out count buttons before clicking the one at index. One picture
    // shows two buttons (+ at 0, x at 1); a selection shows three (+, edit, x).
    void ClickPaneButton(size_t index, size_t count) {
        QTRY_COMPARE(Pane()->ButtonRects().size(), count);
        const QPoint at = Pane()->ButtonRects()[index].center();
        QTest::mouseClick(Pane(), Qt::LeftButton, {}, at);
    }

    // Answers the comments dialog by typing the text and pressing Save.
    static void TypeComment(pvtest::ModalDriver& driver, const QString& text) {
        // The handler must be set before the click that opens the dialog. It ignores any modal
        // that is not a CDlgComments.
        driver.onDialog = [text](QWidget* modal) {
            if (auto* dialog = qobject_cast<CDlgComments*>(modal)) {
                dialog->Edit()->setPlainText(text);
                dialog->accept();
            }
        };
    }

    // Selects the picture (or, for a selection, all three) in the grid.
    void SelectPictures(IndexWrite write) {
        // The window is activated and the grid focused, and the focus waited for, before any click
        // lands on an item.
        Frame()->activateWindow();
        Grid()->setFocus();
        QTRY_VERIFY(Grid()->hasFocus());
        // Clicking item 0 and then shift-clicking item 2 selects the range 0 to 2, which is all
        // three pictures in a case folder.
        ClickItem(0);
        if (IsSelectionWrite(write)) {
            ClickItem(2, Qt::ShiftModifier);
            QTRY_VERIFY(Pane()->IsMultiSelection());
            QTRY_COMPARE(int(Pane()->Selection().size()), 3);
        } else {
            // A single-picture case waits until the pane shows the first listed item, which the
            // test has already checked is paths[0].
            QTRY_COMPARE(Pane()->CurrentPath(), QString::fromStdString(View()->Items().front().path));
        }
    }

    // Types a tag in place in the editor, as a user does.
    void AddTagInEditor() {
        // The window must be active before ID_ADD_TAG, and the check in Trigger needs the command
        // enabled.
        Frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Frame()));
        Trigger(ID_ADD_TAG);
        CAnnEdit* editor = nullptr;
        // Among the viewport's CAnnEdit children, the last visible one is taken as the editor just
        // opened.
        for (CAnnEdit* open : g_pEditView->viewport()->findChildren<CAnnEdit*>())
            if (open->isVisible())
                editor = open;
        QVERIFY(editor);
        QTest::keyClicks(editor, "Added");
        QTest::keyClick(editor, Qt::Key_F3);
    }

    // The editor's dialogs, answered as a user would.
    int AnswerEditor(QDialog& d) {
        // This is installed as the edit view's dialog runner. The template dialog selects
        // m_template; the resize dialog sets 50 width percent, mapping Accepted to IDOK; a message
        // box gets IDNO_MESSAGEBOX; any other dialog is rejected.
        if (auto* choice = qobject_cast<CDlgApplyTemplate*>(&d)) {
            choice->Tree()->setCurrentItem(choice->FindItemById(m_template));
            choice->accept();
            return choice->result();
        }
        if (auto* resize = qobject_cast<CResizeDlg*>(&d)) {
            resize->OnEditChanged(CResizeDlg::WidthPercent, QStringLiteral("50"));
            resize->accept();
            return resize->result() == QDialog::Accepted ? int(IDOK) : int(IDCANCEL);
        }
        if (qobject_cast<CDlgMessageBox*>(&d))
            return IDNO_MESSAGEBOX;
        return QDialog::Rejected;
    }

    void Perform(IndexWrite write) {
        // The driver lives for the whole action, so comment dialogs opened during it are answered
        // by TypeComment's handler.
        pvtest::ModalDriver driver;
        switch (write) {
        case IndexWrite::PaneComment:
            // The pane is switched to its comment tab first, so the + and x buttons are the ones
            // laid out.
            Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
            TypeComment(driver, kNewComment);
            ClickPaneButton(0, 2);
            break;
        case IndexWrite::PaneCommentDelete:
            Pane()->OnTabCommand(CExtraViewBrowse::ID_EV_COMMENT);
            // Before x is clicked, the pane must show the old comment, so there is something to
            // remove.
            QTRY_COMPARE(Pane()->CurrentComment(), QString(kOldComment));
            ClickPaneButton(1, 2);
            break;
        case IndexWrite::PaneSelectionAdd:
            TypeComment(driver, kNewComment);
            ClickPaneButton(0, 3);
            break;
        case IndexWrite::PaneSelectionReplace:
            TypeComment(driver, kNewComment);
            ClickPaneButton(1, 3);
            break;
        case IndexWrite::PaneSelectionDelete:
            QTRY_VERIFY(Pane()->CommentedCount() > 0);
            ClickPaneButton(2, 3);
            break;
        case IndexWrite::OrganizerTemplate:
            // The organizer's template dialog runs through CTemplatesControl rather than the edit
            // view's runner. The runner is set only around this command and cleared straight
            // after, so no later case meets it.
            CTemplatesControl::SetDialogRunner([this](QDialog& d) {
                auto& dialog = static_cast<CDlgApplyTemplate&>(d);
                dialog.Tree()->setCurrentItem(dialog.FindItemById(m_template));
                dialog.accept();
                return dialog.result();
            });
            QVERIFY(Grid()->OnGridCommand(CThumbViewBrowse::kCmdApplyTemplate));
            CTemplatesControl::SetDialogRunner({});
            break;
        case IndexWrite::OrganizerTurn:
            Trigger(ID_ORGANIZER_ROTATE_RIGHT);
            break;
        case IndexWrite::EditorComment:
            TypeComment(driver, kNewComment);
            Trigger(ID_EDIT_COMMENT);
            break;
        case IndexWrite::EditorTagSave:
            AddTagInEditor();
            Trigger(ID_FILE_SAVE);
            break;
        case IndexWrite::EditorTemplateSave:
            Trigger(ID_APPLY_TEMPLATE);
            Trigger(ID_FILE_SAVE);
            break;
        case IndexWrite::EditorTurnSave:
            Trigger(ID_ROTATE_RIGHT);
            // Rotation is waited out so that the save that follows writes the turned picture.
            QTRY_VERIFY(!g_pEditView->IsBusy());
            Trigger(ID_FILE_SAVE);
            break;
        case IndexWrite::EditorResizeSave:
            Trigger(ID_RESIZE_IMAGE);
            Trigger(ID_FILE_SAVE);
            break;
        case IndexWrite::EditorOtherProgram: {
            // The path is read before the external editor command. The URL opener writes a new
            // JPEG atomically over that path instead of opening anything, and the JPEG-program
            // query answers a fixed desktop name. Both hooks are cleared once the command returns.
            const std::string path = platform::PathBytes(Doc()->PathName());
            SetDefaultJpegAppQuery([] { return QStringLiteral("painter.desktop"); });
            SetUrlOpener([path](const QUrl&) {
                return platform::WriteFileAtomically(path, orgtest::JpegBytes(80, 60, 200, 30, 30));
            });
            Trigger(ID_EXTERNAL_EDITOR);
            SetUrlOpener({});
            SetDefaultJpegAppQuery({});
            break;
        }
        }
    }

    // File > Add to index on the folder, from the folder tree, waited for to its end.
    void AddToIndex(const std::string& folder) {
        // The folder is shown and the tree focused and active before the command. The test then
        // waits up to 60 seconds for the bar to leave status mode, and then for the index's
        // add-folder job to end.
        Tree()->SelectFolder(QString::fromStdString(folder));
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(folder + "/"));
        Frame()->activateWindow();
        Tree()->setFocus();
        QTRY_VERIFY(Tree()->IsActive());
        Trigger(ID_ORGANIZER_ADD_TO_INDEX);
        QTRY_VERIFY_WITH_TIMEOUT(!View()->FindBar()->IsStatusMode(), 60000);
        QTRY_VERIFY(!GetFilesDB().IsAddFolderRunning());
    }

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // The index and the views, document and handlers are all set up before
        // StartInOrganizeMode, the last step.
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        // Prompts offering only Ok are answered IDOK, and every other prompt IDYES.
        SetPromptHandler(
            [](const PromptRequest& r) { return r.buttons == PromptButtons::Ok ? int(IDOK) : int(IDYES); });
        // The lambda captures this. It is cleared in cleanupTestCase only after the program has
        // stopped.
        CQuillonEditView::SetDialogRunner([this](QDialog& d) { return AnswerEditor(d); });
        // A template record named "Harbour" is written to harbour.xml. Its id must be positive for
        // the template cases to find it.
        m_template = tpltest::AddRecord(
            "Harbour",
            tpltest::Write("harbour.xml", tpltest::TemplateText(80, 60, {{10, 10, "Pier"}}, "Quay")));
        QVERIFY(m_template > 0);
        m_root = pvtest::MakeScratchDir("writes");
        // BrowseFolder points at the scratch root before the program starts.
        WriteSettingString("BrowseFolder", QString::fromStdString(m_root));
        WriteSettingDword(setting::MainState, 1);
        orgtest::StartInOrganizeMode(m_app);
    }

    // The program is stopped first, so the dialog runner and prompt handler remain installed while
    // it shuts down.
    void cleanupTestCase() {
        orgtest::StopProgram(m_app);
        CQuillonEditView::SetDialogRunner({});
        SetPromptHandler({});
    }

    void writeLeavesTheRowAsTheFile_data() {
        QTest::addColumn<IndexWrite>("write");
        QTest::newRow("info pane, one picture: comment") << IndexWrite::PaneComment;
        QTest::newRow("info pane, one picture: comment removed") << IndexWrite::PaneCommentDelete;
        QTest::newRow("info pane, selection: comment added") << IndexWrite::PaneSelectionAdd;
        QTest::newRow("info pane, selection: comments replaced") << IndexWrite::PaneSelectionReplace;
        QTest::newRow("info pane, selection: comments removed") << IndexWrite::PaneSelectionDelete;
        QTest::newRow("organizer: tag template applied") << IndexWrite::OrganizerTemplate;
        QTest::newRow("organizer: turned") << IndexWrite::OrganizerTurn;
        QTest::newRow("editor: comment") << IndexWrite::EditorComment;
        QTest::newRow("editor: tag saved") << IndexWrite::EditorTagSave;
        QTest::newRow("editor: tag template applied and saved") << IndexWrite::EditorTemplateSave;
        QTest::newRow("editor: turned and saved") << IndexWrite::EditorTurnSave;
        QTest::newRow("editor: resized and saved") << IndexWrite::EditorResizeSave;
        QTest::newRow("editor: changed in another program") << IndexWrite::EditorOtherProgram;
    }

    void writeLeavesTheRowAsTheFile() {
        QFETCH(IndexWrite, write);
        // Three indexed pictures with a comment each, in a folder of the case's own.
        const std::string folder = m_root + "/case" + std::to_string(++m_case);
        // create_directories returns false when the folder already exists, so a leftover folder
        // fails the row.
        QVERIFY(std::filesystem::create_directories(folder));
        std::vector<std::string> paths;
        for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
            paths.push_back(orgtest::WriteJpeg(folder + name, 80, 60));
            QVERIFY(WriteJpegComment(paths.back(), kOldComment));
            // Each picture is indexed after its comment is written. Its row must match the file
            // before any action, so a later difference can only come from the action.
            QVERIFY(GetFilesDB().AddImage(paths.back()) > 0);
            QVERIFY2(RowDiffers(paths.back()).isEmpty(), qPrintable(RowDiffers(paths.back())));
        }
        // The bytes before the action are kept to tell afterwards which files were written.
        std::vector<std::string> before;
        for (const std::string& path : paths)
            before.push_back(orgtest::FileBytes(path));

        // A previous editor row can leave the program in edit mode.
        if (Frame()->IsEditMode())
            Trigger(ID_SWITCH_TO_ORGANIZE);
        QTRY_VERIFY(!Frame()->IsEditMode());
        OpenFolder(folder, 3);
        // Single-picture cases and the editor double-click act on item 0, so the first grid item
        // must be a.jpg.
        QCOMPARE(View()->Items().front().path, paths[0]);
        SelectPictures(write);
        if (IsEditorWrite(write)) {
            // A double-click on item 0 opens that picture in the editor, which the test then
            // verifies by path.
            QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->ItemRect(0).center());
            QTRY_VERIFY(Frame()->IsEditMode());
            QTRY_VERIFY(Doc()->HasPicture());
            QCOMPARE(platform::PathBytes(Doc()->PathName()), paths[0]);
        }
        Perform(write);
        // A failing QVERIFY inside a helper returns only from that helper. This check stops the
        // row before later steps act on a broken state.
        if (QTest::currentTestFailed())
            return;
        // Waits until the editor's document has no unsaved changes.
        QTRY_VERIFY(!Doc()->IsModified());

        // the program wrote the pictures it was asked to
        const size_t written = IsSelectionWrite(write) ? 3 : 1;
        // Exactly the first `written` files must have changed. For OrganizerTurn, a.jpg differs
        // while b.jpg and c.jpg are byte-identical; for selection cases, all three differ.
        for (size_t i = 0; i < paths.size(); ++i)
            QVERIFY2((orgtest::FileBytes(paths[i]) != before[i]) == (i < written), paths[i].c_str());
        // After the write, each row must again hold its file's size and date.
        for (const std::string& path : paths)
            QVERIFY2(RowDiffers(path).isEmpty(),
                     qPrintable(QString::fromStdString(path) + ": " + RowDiffers(path)));

        // Add to index reads a new picture below them and none of them again
        if (Frame()->IsEditMode())
            Trigger(ID_SWITCH_TO_ORGANIZE);
        QTRY_VERIFY(!Frame()->IsEditMode());
        // The marker overwrites each thumbnail, so a re-read of the picture would show as a
        // changed thumbnail.
        for (const std::string& path : paths) {
            const std::string thumbnail = ThumbnailOf(path);
            QVERIFY(!thumbnail.empty());
            QVERIFY(platform::WriteFileAtomically(thumbnail, kMarker));
        }
        // A new picture in a subfolder must end up with a positive id. That shows Add to index
        // actually ran over the folder and below it.
        QVERIFY(std::filesystem::create_directories(folder + "/later"));
        const std::string fresh = orgtest::WriteJpeg(folder + "/later/fresh.jpg", 80, 60);
        AddToIndex(folder);
        int32_t id = 0;
        QVERIFY(GetFilesDB().GetImageId(fresh, id) && id > 0);
        for (const std::string& path : paths) {
            // The marker must survive and the row must still match the file, which shows each
            // picture was taken as unchanged.
            QVERIFY2(orgtest::FileBytes(ThumbnailOf(path)) == kMarker, (path + " was read again").c_str());
            QVERIFY2(RowDiffers(path).isEmpty(), qPrintable(RowDiffers(path)));
        }
    }
};

PV_QTEST_MAIN(IndexFollowsWritesQTest)
#include "IndexFollowsWritesQTest.moc"
