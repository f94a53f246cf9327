/*
 * Drives the picture editor's view through its editing commands, mouse, keyboard, context menus,
 * find panel, mat checks, zoom, turns and resizing, and checks both the view's boxes and what the
 * document's note stores. Each test builds a scratch JPEG with tags, caption and mat through
 * MakeEditingPicture, opens it in an EditingFrame that wires document, view and main window
 * together, and then acts through frame actions, view handlers or synthetic mouse and key events.
 * Prompts and editing dialogs are answered by installing EditingPrompts or EditingDialogs for the
 * scope of a check; their destructors remove the handler again. Settings and the application's
 * remembered message answers are shared across tests, so tests that change them put them back at
 * the end.
 */
#include "support/Screenshot.h"
#include "EditorMouse.h"
#include "annotation/CQuillNote.h"
#include "app/boxes/CAnnEdit.h"
#include "app/boxes/CTagRegion.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CDlgTagText.h"
#include "app/editor/CEVFindDlg.h"
#include "app/editor/CQuillonEditView.h"
#include "app/editor/CResizeDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CCustomEditBox.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/DialogResults.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/Quadrants.h"
#include "support/TestIsolation.h"

namespace {

// A 200 x 100 picture in a 400 x 300 view: the picture's top-left corner is at client (100, 100).
constexpr QPoint kEditingOrigin(100, 100);
// Mat edges in picture coordinates: 30 pixels left of and 10 above the picture, and 10 past its
// right (200 + 10 = 210) and bottom (100 + 10 = 110) edges. Tests compare against kEditMatRight,
// e.g. a tag whose right edge sits at 210 touches the mat.
constexpr int kEditMatLeft = -30, kEditMatTop = -10, kEditMatRight = 210, kEditMatBottom = 110;

// One tag to place in a test picture: its top-left position in picture pixels, a callout region,
// and its text. Tags given {} as region behave as having none below: their context menu offers
// Create Callout.
struct EditingTag {
    int x, y;
    RegionInfo region;
    const char* text;
};

// Builds a regular-weight DejaVu Sans font description for tags and captions; the negative height
// MakeEditingPicture passes (-12) follows the LOGFONT convention of giving the character height
// rather than the cell height.
LOGFONT EditingFont(int height) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = 400;
    qstrncpy(lf.lfFaceName, "DejaVu Sans", sizeof lf.lfFaceName);
    return lf;
}

// Writes a 200 x 100 JPEG into a scratch directory, opens it as a note and stores the given tags,
// an optional caption, the fixed mat and both fonts, returning the path, or an empty string when
// saving the pixels or the note fails. nullptr as caption leaves the note without one; captionAt
// is the caption's top-left corner.
std::string MakeEditingPicture(const std::vector<EditingTag>& tags, const char* caption = "CAPTION",
                        QPoint captionAt = {10, 70}) {
    const std::string path = pvtest::MakeScratchDir("editing") + "/picture.jpg";
    // A gradient where each pixel's colour depends on its position, so a turned or scaled picture
    // differs from the original pixel by pixel; e.g. pixel (0, 0) is black and (199, 99) is (199,
    // 198, (199 + 99) % 256 = 42).
    QImage pixels(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            pixels.setPixel(x, y, qRgb(x, y * 2, (x + y) % 256));
    if (!platform::Image(pixels).SaveJpeg(path, 95))
        return {};
    // Image and display sizes equal the pixel size, so the tag positions written below are in
    // picture pixels at real size.
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(200, 100);
    note.SetDisplaySize(200, 100);
    for (const EditingTag& t : tags) {
        TagInfo tag;
        tag.x = t.x;
        tag.y = t.y;
        tag.region = t.region;
        tag.text = t.text;
        note.AddTag(tag);
    }
    // Only the caption's position and text are given; its two size fields stay 0.
    if (caption) {
        CaptionInfo c{captionAt.x(), captionAt.y(), 0, 0, caption};
        note.SetCaption(c);
    }
    note.SetMatte(kEditMatLeft, kEditMatTop, kEditMatRight, kEditMatBottom, false);
    note.SetTagFont(EditingFont(-12));
    note.SetCaptionFont(EditingFont(-12));
    // The note is saved over the same file, so the returned path holds pixels and annotations
    // together.
    if (!note.SaveToFile(path, path, false))
        return {};
    return path;
}

// Shared content: tag 0 has no callout region, tag 1 a rectangular one. With the default caption
// the view holds three boxes, the two tags at 0 and 1 and the caption at 2, an order several tests
// rely on.
const std::vector<EditingTag> kEditingTags = {
    {20, 20, {}, "HHHH"},
    {120, 60, {150, 5, 40, 30, RegionKindRect}, "EEE"},
};

using edittest::SendMouse;

// Press then release at one point; the release reports Qt::NoButton as the buttons still held, as
// after a real click.
void Click(QWidget* target, QPoint pos) {
    SendMouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

// Press, a move to the midpoint, a move to the end and a release, with the left button held during
// the moves, so the view sees a drag in two steps; e.g. from (124, 124) to (154, 134) it passes
// (139, 129).
void Drag(QWidget* target, QPoint from, QPoint to) {
    SendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(target, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    SendMouse(target, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The document and its view inside the main window, as the program runs them.
struct EditingFrame {
    // Declared before view, so it exists when the view is built with its address.
    CQuillonEditDoc doc;
    CQuillonEditView* view = new CQuillonEditView(&doc); // owned by the frame
    std::unique_ptr<CMainFrame> frame;

    // Wires document and view before the main window is created, shows the window and waits until
    // it is exposed, opens the picture unless path is empty, then fixes the view at 400 x 300 so
    // the picture sits at kEditingOrigin. RecalcLayout runs after the resize so ImageOrigin and
    // scroll ranges reflect the new size.
    explicit EditingFrame(const std::string& path) {
        doc.SetView(view);
        frame = std::make_unique<CMainFrame>(&doc, nullptr);
        doc.AttachFrame(frame.get());
        frame->resize(900, 600);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        if (!path.empty())
            QVERIFY(doc.OnOpenDocument(QString::fromStdString(path)));
        view->resize(400, 300);
        view->RecalcLayout();
    }
    // Detaches the view from the document before destroying the main window, which takes the view
    // with it; doc goes last, as a member.
    ~EditingFrame() {
        doc.SetView(nullptr);
        frame.reset();
    }
    CQuillonEditView& v() { return *view; }
    QWidget* port() { return view->viewport(); }
    // Viewport position of a point inside a box: image origin plus the box's picture position plus
    // the offset, minus the scroll position. Unscrolled, tag 0 at (20, 20) with the default offset
    // gives (100, 100) + (20, 20) + (4, 4) = (124, 124).
    QPoint client(int boxIndex, QPoint inside = {4, 4}) {
        const CAnnotationEdit& b = view->m_boxes[boxIndex];
        return view->ImageOrigin() + QPoint(b.m_x, b.m_y) + inside - view->ScrollPosition();
    }
    // Reads a tag back from the document's note, which shows what the view has stored rather than
    // what its box shows.
    TagInfo noteTag(int index) {
        TagInfo tag;
        doc.m_note.GetTag(index, tag);
        return tag;
    }
    // True only when the frame has an action for the id and that action is enabled; a missing
    // action counts as disabled.
    bool enabled(int id) const { return frame->Action(id) && frame->Action(id)->isEnabled(); }
};

// Prompts answered from a list; each answer is recorded with the prompt's text.
struct EditingPrompts {
    // Answers handed out in order; once the list is empty, every further prompt gets IDCANCEL.
    QList<int> answers;
    // Text of each prompt in the order asked; tests count it to see how many messages appeared.
    QStringList asked;
    EditingPrompts() {
        // The handler captures this, so the object must outlive every prompt raised while it is
        // installed; the destructor removes it.
        SetPromptHandler([this](const PromptRequest& r) {
            asked << r.text;
            return answers.isEmpty() ? IDCANCEL : answers.takeFirst();
        });
    }
    ~EditingPrompts() { SetPromptHandler({}); }
};

// The dialogs of the editing commands answered by a function.
struct EditingDialogs {
    // Installs a static runner on the view class that receives each editing dialog and returns the
    // result code the command sees, e.g. IDOK after setting a colour. The destructor installs an
    // empty runner, so one instance ending inside another leaves none.
    explicit EditingDialogs(CQuillonEditView::DialogRunner runner) {
        CQuillonEditView::SetDialogRunner(std::move(runner));
    }
    ~EditingDialogs() { CQuillonEditView::SetDialogRunner({}); }
};

// Data value of every top-level item in menu order; items whose data holds no int read as 0, which
// is how the expected lists below mark them.
QList<int> Ids(const QMenu& menu) {
    QList<int> ids;
    for (QAction* a : menu.actions())
        ids << a->data().toInt();
    return ids;
}

// First top-level item whose data equals id, or nullptr; -1 finds the item carrying a submenu in
// the menus built here.
QAction* Item(const QMenu& menu, int id) {
    for (QAction* a : menu.actions())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

// Whole file contents, or an empty array when the file cannot be opened; used to show that a
// refused save left the file untouched.
QByteArray FileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QTest runs each private slot as a test, slots with a _data twin once per row of that table, and
// init before each.
class CQuillonEditViewEditingQTest : public QObject {
    Q_OBJECT

public slots:
    // Receives the URLs QDesktopServices would open once linkClickOpensItAndSelectsNothing
    // registers it by name, which is why it has to be a slot.
    void openUrl(const QUrl& url) { m_opened << url; }

private:
    // URLs the handler received; cleared before the link is clicked.
    QList<QUrl> m_opened;
    // The application object holds the remembered message answers.
    CQuillonEditApp m_app;

private slots:
    void initTestCase() {
        // As the program does: the document's view is the editor view, which decides its commands.
        InstallEditView();
        // Makes the face named in EditingFont available to the application, so box sizes measured
        // in the tests come from that font; if the file is absent, the font simply stays
        // unregistered.
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }

    // Runs before every test: the matte setting is set to 1 and the tips setting to 0, so each
    // test starts from the same stored values whatever the previous one changed.
    void init() {
        WriteSettingDword(setting::Matte, 1);
        WriteSettingDword(setting::Tips, 0);
    }

    // Each ID_ADD_TAG places a box, selects it, opens its editor with the find panel shown, and
    // stores a tag whose width is the box width plus 2 (m_cx + 2), the relation
    // insideMatCheckAtAnyZoom also uses to place a box's right edge.
    void addPlacesTagsAndOpensTheEditor() {
        EditingFrame e(MakeEditingPicture({}, nullptr));
        CQuillonEditView& v = e.v();
        // Add three times: each lands 10 further right and down than one it would cover.
        const QList<QPoint> expected = {{10, 10}, {20, 20}, {30, 30}};
        for (int i = 0; i < 3; ++i) {
            e.frame->Action(ID_ADD_TAG)->trigger();
            QCOMPARE(v.m_nBoxes, i + 1);
            QCOMPARE(QPoint(v.m_boxes[i].m_x, v.m_boxes[i].m_y), expected[i]);
            QCOMPARE(v.m_nSelected, i);
            QVERIFY(v.m_boxes[i].IsEditing());
            QVERIFY(v.FindPanel()->isVisible());
            QCOMPARE(e.noteTag(i).text, std::string("New tag. Double click to edit."));
            QCOMPARE(e.noteTag(i).width, v.m_boxes[i].m_cx + 2);
        }
        QVERIFY(e.doc.IsModified());

        // Context menu on empty picture: Add puts the tag under the mouse and forgets the point.
        v.m_strCopiedTag = QStringLiteral("copied");
        // Building the menu records the point relative to the picture: (250, 170) in the viewport
        // minus the origin (100, 100) gives (150, 70).
        auto menu = v.BuildContextMenu(kEditingOrigin + QPoint(150, 70));
        QCOMPARE(v.m_ptNewTag, QPoint(150, 70));
        Item(*menu, ID_ADD_TAG)->trigger();
        QCOMPARE(QPoint(v.m_boxes[3].m_x, v.m_boxes[3].m_y), QPoint(150, 70));
        // (-1, -1) marks that no point is remembered.
        QCOMPARE(v.m_ptNewTag, QPoint(-1, -1));
        // Paste keeps the point for the next paste.
        menu = v.BuildContextMenu(kEditingOrigin + QPoint(20, 85));
        Item(*menu, ID_PASTE_TAG)->trigger();
        QCOMPARE(e.noteTag(4).text, std::string("copied"));
        QCOMPARE(QPoint(v.m_boxes[4].m_x, v.m_boxes[4].m_y), QPoint(20, 85));
        QCOMPARE(v.m_ptNewTag, QPoint(20, 85));
    }

    // With tags hidden, adding asks once whether to show them: IDNO adds nothing and keeps them
    // hidden, IDYES shows them and adds a fourth box. The note then has 3 tags, two old and one
    // new, since the caption is a box but not a tag.
    void addWithTagsHidden() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.OnShowTags();
        QVERIFY(!v.m_bShowTags);
        {
            // Scoped, so its handler is removed before the second EditingPrompts installs its own.
            EditingPrompts no;
            no.answers = {IDNO};
            v.OnAddTag();
            QCOMPARE(no.asked.size(), 1);
        }
        QCOMPARE(v.m_nBoxes, 3);
        QVERIFY(!v.m_bShowTags);
        EditingPrompts yes;
        yes.answers = {IDYES};
        v.OnAddTag();
        QVERIFY(v.m_bShowTags);
        QCOMPARE(v.m_nBoxes, 4);
        QCOMPARE(e.doc.m_note.GetTagCount(), 3);
    }

    // Rows: the index selected before Delete, whether the caption shows, and the expected box
    // count, selection and message count. Deleting the caption at 2 selects 1; deleting box 0
    // keeps index 0, now on the former box 1; a hidden caption or no selection gives one message
    // and no change.
    void deletingBoxes_data() {
        QTest::addColumn<int>("select");
        QTest::addColumn<bool>("captionShown");
        QTest::addColumn<int>("boxesAfter");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<int>("messages");
        // Boxes: two tags, then the caption.
        QTest::newRow("the last selects the one before") << 2 << true << 2 << 1 << 0;
        QTest::newRow("a middle one keeps the index") << 0 << true << 2 << 0 << 0;
        QTest::newRow("a hidden caption is not deleted") << 2 << false << 3 << 2 << 1;
        QTest::newRow("nothing selected") << -1 << true << 3 << -1 << 1;
    }

    void deletingBoxes() {
        QFETCH(int, select);
        QFETCH(bool, captionShown);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        // A presentation step naming one box; the two steps refer to the two tags so the test can
        // see what deleting does to them.
        const auto step = [](int32_t number, int32_t box) {
            PresentationStep made;
            made.number = number;
            made.boxes = {box};
            return made;
        };
        v.m_steps = {step(1, 0), step(2, 1)};
        v.m_bShowCaption = captionShown;
        v.SelectBox(select);
        // Every message is answered IDOK; the rows count how many were raised.
        EditingPrompts prompts;
        prompts.answers = {IDOK};
        e.frame->Action(ID_DELETE_KEY)->trigger();
        QTEST(v.m_nBoxes, "boxesAfter");
        QTEST(v.m_nSelected, "selectedAfter");
        QTEST(static_cast<int>(prompts.asked.size()), "messages");
        // In these rows the steps end up empty exactly when the delete went ahead without a
        // message.
        QCOMPARE(v.m_steps.empty(), prompts.asked.isEmpty());
    }

    // Deleting the only box leaves no selection (-1) and an empty note. Delete All asks first:
    // IDNO keeps all three boxes, IDYES removes tags and caption, hides the caption and remembers
    // it was shown, which RestoreCaptionState turns back on.
    void deletingTheOnlyBoxAndAll() {
        EditingFrame e(MakeEditingPicture({{20, 20, {}, "only"}}, nullptr));
        CQuillonEditView& v = e.v();
        v.SelectBox(0);
        v.OnDeleteTag();
        QCOMPARE(v.m_nBoxes, 0);
        QCOMPARE(v.m_nSelected, -1);
        QCOMPARE(e.doc.m_note.GetTagCount(), 0);

        EditingFrame all(MakeEditingPicture(kEditingTags));
        EditingPrompts prompts;
        prompts.answers = {IDNO, IDYES};
        all.v().OnDeleteAll();
        QCOMPARE(all.v().m_nBoxes, 3);
        all.v().OnDeleteAll();
        QCOMPARE(all.v().m_nBoxes, 0);
        QVERIFY(!all.v().m_bShowCaption);
        QVERIFY(all.v().m_bShowCaptionBeforeDeleteAll);
        QVERIFY(!all.doc.m_note.HasCaption());
        all.v().RestoreCaptionState();
        QVERIFY(all.v().m_bShowCaption);
    }

    // Next from the starting state selects box 0; Previous from no selection wraps to the last
    // box, 2 (the caption); Next from 2 wraps to 0 and Previous from 0 wraps to 2.
    void nextPreviousAndKeys() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.OnNextTag();
        QCOMPARE(v.m_nSelected, 0);
        v.SelectBox(-1);
        v.OnPrevTag();
        QCOMPARE(v.m_nSelected, 2);
        v.OnNextTag();
        QCOMPARE(v.m_nSelected, 0);
        v.OnPrevTag();
        QCOMPARE(v.m_nSelected, 2);

        // Keys reach the view's commands: arrows nudge the selected box and store it.
        v.setFocus();
        v.SelectBox(0);
        QTest::keyClick(&v, Qt::Key_Right);
        QTest::keyClick(&v, Qt::Key_Down);
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(21, 21));
        QCOMPARE(e.noteTag(0).x, 21);
        QTest::keyClick(&v, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(v.m_nSelected, 1);

        // While editing, an arrow moves the caret, not the box.
        QTest::keyClick(&v, Qt::Key_F2);
        QVERIFY(v.m_boxes[1].IsEditing());
        auto* editor = v.viewport()->findChild<CAnnEdit*>();
        QVERIFY(editor);
        editor->moveCursor(QTextCursor::Start);
        QTest::keyClick(editor, Qt::Key_Right);
        QCOMPARE(editor->textCursor().position(), 1);
        // Calling the move handler directly while editing moves the caret from 1 to 2 and leaves
        // the box at (120, 60).
        v.OnMoveTag(Qt::Key_Right);
        QCOMPARE(editor->textCursor().position(), 2);
        QCOMPARE(QPoint(v.m_boxes[1].m_x, v.m_boxes[1].m_y), QPoint(120, 60));
        // Keys the view binds reach the focused editor first: Ctrl+A selects its text, Delete deletes
        // a letter; neither the mat nor the box changes.
        const IntRect mat = v.m_matte.GetRect();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("EEE"));
        QCOMPARE(v.m_matte.GetRect(), mat);
        editor->moveCursor(QTextCursor::Start);
        QTest::keyClick(editor, Qt::Key_Right);
        QTest::keyClick(editor, Qt::Key_Right);
        // With the caret after the second E, Delete removes the third, leaving EE; the box count
        // stays 3.
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->toPlainText(), QStringLiteral("EE"));
        QCOMPARE(v.m_nBoxes, 3);
        // F3 ends the edit keeping the text.
        QTest::keyClicks(editor, "X");
        // Typing X gives EEX, and F3 ends the edit and writes that text to the note.
        QTest::keyClick(editor, Qt::Key_F3);
        QVERIFY(!v.m_boxes[1].IsEditing());
        QCOMPARE(e.noteTag(1).text, std::string("EEX"));
        // The view has the keyboard again: the arrows move the box.
        QTest::keyClick(&v, Qt::Key_Down);
        QCOMPARE(v.m_boxes[1].m_y, 61);
    }

    void snapToTheGridAsDrawn_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("step 100") << 100 << 1.0f << QPoint(100, 200);
        QTest::newRow("step below 10 snaps nothing") << 9 << 1.0f << QPoint(149, 150);
        QTest::newRow("zoom 2 snaps to lines 200 apart") << 100 << 2.0f << QPoint(200, 200);
    }

    // Places box 0 at (149, 150) and snaps. With step 100 at zoom 1 each coordinate goes to the
    // nearest line, 149 to 100 and 150 to 200; step 9 leaves (149, 150) alone; at zoom 2 the lines
    // are 200 picture pixels apart, so both 149 and 150 go to 200.
    void snapToTheGridAsDrawn() {
        QFETCH(int, step);
        QFETCH(float, zoom);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.SetZoom(zoom);
        v.m_bShowGrid = true;
        v.m_nGridStep = step;
        v.SelectBox(0);
        v.m_boxes[0].MoveTo(149, 150);
        v.OnSnapTagToGrid();
        QTEST(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), "expected");
    }

    // Create Callout on tag 0 at (20, 20) stores the rectangle region {10, 10, 70, 70} in the
    // note, and Delete Callout sets the stored region's type back to none.
    void calloutsAndCaption() {
        EditingFrame e(MakeEditingPicture(kEditingTags, nullptr));
        CQuillonEditView& v = e.v();
        v.SelectBox(0);
        v.OnCreateCallout();
        QVERIFY(v.m_boxes[0].GetRegion());
        QCOMPARE(e.noteTag(0).region, (RegionInfo{10, 10, 70, 70, RegionKindRect}));
        v.OnDeleteCallout();
        QVERIFY(!v.m_boxes[0].GetRegion());
        QCOMPARE(e.noteTag(0).region.type, RegionKindNone);

        // Show Caption on a picture without one creates it at scroll + 7, open for editing.
        QVERIFY(!v.m_bShowCaption);
        e.frame->Action(ID_SET_CAPTION)->trigger();
        QVERIFY(v.m_bShowCaption);
        QCOMPARE(v.m_nBoxes, 3);
        QVERIFY(v.m_boxes[2].m_bCaption);
        QCOMPARE(QPoint(v.m_boxes[2].m_x, v.m_boxes[2].m_y), QPoint(7, 7));
        QVERIFY(v.m_boxes[2].IsEditing());
        QVERIFY(e.doc.m_note.HasCaption());
        // Hiding the caption keeps its box: the count stays 3.
        v.OnShowCaption();
        QVERIFY(!v.m_bShowCaption);
        QCOMPARE(v.m_nBoxes, 3);
    }

    // Exercises the dialog alone: reject keeps the original m_strText although the editor was
    // changed, and accept copies the editor's text into it.
    void tagTextDialog() {
        CDlgTagText dialog;
        dialog.m_strText = QStringLiteral("first\nsecond");
        dialog.OnInitDialog();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Tag Content"));
        dialog.Edit()->setPlainText(QStringLiteral("changed"));
        dialog.reject();
        QCOMPARE(dialog.m_strText, QStringLiteral("first\nsecond"));
        dialog.accept();
        QCOMPARE(dialog.m_strText, QStringLiteral("changed"));
    }

    // The first click only selects box 0 and leaves the document unmodified; a second click on the
    // selected box opens its editor.
    void clicksSelectEditAndDrag() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        e.doc.SetModifiedFlag(false);
        // Click, then click again: the editor opens on the second.
        Click(e.port(), e.client(0));
        QCOMPARE(v.m_nSelected, 0);
        QVERIFY(!v.m_boxes[0].IsEditing());
        QVERIFY(!e.doc.IsModified());
        Click(e.port(), e.client(0));
        QVERIFY(v.m_boxes[0].IsEditing());
        v.OnEndEdit();

        // A drag moves the box, stores it and opens no editor.
        v.SelectBox(-1);
        // A drag from (124, 124) by (30, 5) moves tag 0 from (20, 20) to (50, 25) and stores it;
        // neither this drag nor the next opens an editor.
        const QPoint from = e.client(0);
        Drag(e.port(), from, from + QPoint(30, 5));
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(50, 25));
        QCOMPARE(e.noteTag(0).x, 50);
        QVERIFY(!v.m_boxes[0].IsEditing());
        Drag(e.port(), e.client(0), e.client(0) + QPoint(0, 10));
        QVERIFY(!v.m_boxes[0].IsEditing());
    }

    // Pressing in the middle of tag 0's anchor square creates a region at once, 80 x 80 with its
    // top-left at (-20, -20); moving by (15, 10) shifts it to (-20 + 15, -20 + 10) = (-5, -10),
    // stored in the note, while the tag stays at (20, 20).
    void anchorSquareDrawsARegionAtOnce() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        const IntRect anchor = v.m_boxes[0].Geometry().AnchorSquare();
        // Only the scroll position is taken off, so the anchor square already includes the image
        // origin.
        const QPoint at =
            QPoint((anchor.left + anchor.right) / 2, (anchor.top + anchor.bottom) / 2) - v.ScrollPosition();
        SendMouse(e.port(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        CTagRegion* region = v.m_boxes[0].GetRegion();
        QVERIFY(region);
        QCOMPARE(QSize(region->m_nWidth, region->m_nHeight), QSize(80, 80));
        QCOMPARE(QPoint(region->m_nLeft, region->m_nTop), QPoint(-20, -20));
        SendMouse(e.port(), QEvent::MouseMove, at + QPoint(15, 10), Qt::LeftButton);
        SendMouse(e.port(), QEvent::MouseButtonRelease, at + QPoint(15, 10), Qt::NoButton);
        QCOMPARE(QPoint(region->m_nLeft, region->m_nTop), QPoint(-5, -10));
        QCOMPARE(e.noteTag(0).region, (RegionInfo{-5, -10, 80, 80, RegionKindRect}));
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(20, 20));
    }

    // Region A {100, 10, 60, 40} and region B {120, 20, 60, 40}; one drag started where both are
    // hit moves both by (10, 10), to (110, 20) and (130, 30), while both tags stay put and nothing
    // gets selected.
    void overlappingRegionsMoveTogether() {
        EditingFrame e(MakeEditingPicture({{20, 20, {100, 10, 60, 40, RegionKindRect}, "A"},
                              {20, 60, {120, 20, 60, 40, RegionKindRect}, "B"}},
                             nullptr));
        CQuillonEditView& v = e.v();
        v.m_bShowAllRegions = true;
        // Where the first frame's right band crosses the second frame's top band.
        const QPoint inBoth = kEditingOrigin + QPoint(163, 15);
        Drag(e.port(), inBoth, inBoth + QPoint(10, 10));
        QCOMPARE(QPoint(v.m_boxes[0].GetRegion()->m_nLeft, v.m_boxes[0].GetRegion()->m_nTop),
                 QPoint(110, 20));
        QCOMPARE(QPoint(v.m_boxes[1].GetRegion()->m_nLeft, v.m_boxes[1].GetRegion()->m_nTop),
                 QPoint(130, 30));
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(20, 20));
        QCOMPARE(QPoint(v.m_boxes[1].m_x, v.m_boxes[1].m_y), QPoint(20, 60));
        QCOMPARE(v.m_nSelected, -1);
    }

    // Scans the middle row of tag 0's frame left to right for the first x where HitTestLink
    // reports a link, then clicks 2 pixels further in; the handler must receive exactly one URL,
    // and the click must neither select a box nor start a drag.
    void linkClickOpensItAndSelectsNothing() {
        EditingFrame e(MakeEditingPicture({{20, 20, {}, "go http://example.org/x now"}}, nullptr));
        CQuillonEditView& v = e.v();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
        m_opened.clear();
        const IntRect frame = v.m_boxes[0].GetFrameRect();
        QPoint onLink(-1, -1);
        // The loop condition stops at the first hit, since onLink.x() then becomes non-negative.
        for (int x = frame.left; x < frame.right && onLink.x() < 0; ++x)
            if (v.m_boxes[0].HitTestLink({x, (frame.top + frame.bottom) / 2}) >= 0)
                onLink = QPoint(x + 2, (frame.top + frame.bottom) / 2);
        QVERIFY(onLink.x() >= 0);
        Click(e.port(), onLink - v.ScrollPosition());
        // Unregistered right after the click so no later test sends URLs to this object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].host(), QStringLiteral("example.org"));
        QCOMPARE(v.m_nSelected, -1);
        QCOMPARE(v.m_nDragBox, -1);
    }

    void aClickKeepsTypedTextEscDropsIt_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<std::string>("stored");
        QTest::newRow("click on box B") << "box" << std::string("HHHHtyped");
        QTest::newRow("click on empty canvas") << "canvas" << std::string("HHHHtyped");
        QTest::newRow("Esc") << "esc" << std::string("HHHH");
    }

    // Opens the editor on tag 0 (HHHH), types at the end, then ends the edit one of three ways: a
    // click on box 1 or on empty picture keeps HHHHtyped in box and note, while Esc drops the
    // typing.
    void aClickKeepsTypedTextEscDropsIt() {
        QFETCH(QString, end);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.SelectBox(0);
        v.OnEditTag();
        auto* editor = v.viewport()->findChild<CAnnEdit*>();
        QVERIFY(editor);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, "typed");
        if (end == "box")
            Click(e.port(), e.client(1));
        else if (end == "canvas")
            Click(e.port(), kEditingOrigin + QPoint(180, 95));
        else
            QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!v.m_boxes[0].IsEditing());
        QTEST(v.m_boxes[0].m_strText, "stored");
        QTEST(e.noteTag(0).text, "stored");
    }

    // Rows give the right-click point, whether tags show, and the expected item ids in order;
    // every menu ends with the same tail of 0, the submenu item -1 and three template and font
    // items.
    void contextMenuItems_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("tagsShown");
        QTest::addColumn<QList<int>>("ids");
        const QList<int> tail = {0, -1, ID_CUSTOMIZE_FONTS_COLORS, ID_SAVE_TEMPLATE, ID_APPLY_TEMPLATE};
        QTest::newRow("A1 empty picture")
            << kEditingOrigin + QPoint(180, 90) << true
            << (QList<int>{ID_ADD_TAG, 0, ID_EDIT_COPY_IMAGE, ID_EDIT_PASTE_IMAGE, ID_CLEAR_CLIPBOARD,
                           ID_DELETE_IMAGE, 0, ID_SHOW_TAGS, ID_SHOW_TAGS_AS_BALLOONS, ID_SHOW_CAPTION,
                           ID_SHOW_REGIONS, ID_SHOW_ALL_REGIONS, ID_SHOW_MATTE, ID_CUSTOMIZE_TAGS_PRESENTATION} +
                tail);
        // kEditingOrigin plus kEditMatRight + 4 puts the point 4 pixels right of the mat's right
        // value; this menu adds Reset and Auto Resize for the mat.
        QTest::newRow("A1 mat band") << kEditingOrigin + QPoint(kEditMatRight + 4, 50) << true
                                     << (QList<int>{ID_ADD_TAG, 0, ID_EDIT_COPY_IMAGE, ID_EDIT_PASTE_IMAGE,
                                                    ID_CLEAR_CLIPBOARD, ID_DELETE_IMAGE, 0, ID_SHOW_TAGS,
                                                    ID_SHOW_TAGS_AS_BALLOONS, ID_SHOW_CAPTION,
                                                    ID_SHOW_REGIONS, ID_SHOW_ALL_REGIONS, ID_SHOW_MATTE,
                                                    ID_RESET_MATTE, ID_AUTO_RESIZE_MATTE, 0,
                                                    ID_CUSTOMIZE_TAGS_PRESENTATION} +
                                         tail);
        // Points 4 pixels inside the caption at (10, 70), tag 1 at (120, 60) and tag 0 at (20,
        // 20); the caption's menu has no copy or callout items, and a tag offers Delete Callout or
        // Create Callout depending on whether it has a region.
        QTest::newRow("A2 caption") << kEditingOrigin + QPoint(14, 74) << true
                                    << (QList<int>{ID_DELETE_KEY, ID_EDIT_TAG, 0, ID_CUSTOMIZE_TAGS_PRESENTATION} +
                                        tail);
        QTest::newRow("A2 tag with region") << kEditingOrigin + QPoint(124, 64) << true
                                            << (QList<int>{ID_DELETE_KEY, ID_EDIT_TAG, ID_COPY_TAG,
                                                           ID_DELETE_CALLOUT, 0, ID_CUSTOMIZE_TAGS_PRESENTATION} +
                                                tail);
        QTest::newRow("A2 tag without region")
            << kEditingOrigin + QPoint(24, 24) << true
            << (QList<int>{ID_DELETE_KEY, ID_EDIT_TAG, ID_COPY_TAG, ID_CREATE_CALLOUT, 0,
                           ID_CUSTOMIZE_TAGS_PRESENTATION} +
                tail);
        // With tags hidden, the point on tag 0 gets only picture and visibility items and no Add.
        QTest::newRow("B tags hidden")
            << kEditingOrigin + QPoint(24, 24) << false
            << (QList<int>{ID_EDIT_COPY_IMAGE, ID_EDIT_PASTE_IMAGE, ID_CLEAR_CLIPBOARD, ID_DELETE_IMAGE, 0,
                           ID_SHOW_TAGS, ID_SHOW_CAPTION, ID_SHOW_MATTE} +
                tail);
    }

    // Builds the menu directly and compares its ids in order. m_ptNewTag holds the point relative
    // to the picture whenever tags show, also on a box, and (-1, -1) when they don't.
    void contextMenuItems() {
        QFETCH(QPoint, at);
        QFETCH(bool, tagsShown);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.m_bShowTags = tagsShown;
        const auto menu = v.BuildContextMenu(at);
        QTEST(Ids(*menu), "ids");
        QCOMPARE(v.m_ptNewTag, tagsShown ? at - kEditingOrigin : QPoint(-1, -1));
        // The menu's template items follow their commands.
        for (int id : {ID_SAVE_TEMPLATE, ID_APPLY_TEMPLATE})
            if (QAction* item = Item(*menu, id))
                QCOMPARE(item->isEnabled(), e.enabled(id));
        // Save Template and the picture items are expected enabled whenever present.
        if (QAction* save = Item(*menu, ID_SAVE_TEMPLATE))
            QVERIFY(save->isEnabled());
        for (int id : {ID_DELETE_IMAGE, ID_EDIT_COPY_IMAGE, ID_CLEAR_CLIPBOARD})
            if (QAction* item = Item(*menu, id))
                QVERIFY(item->isEnabled());
        // The submenu item, data -1, holds five entries in every row.
        QCOMPARE(Item(*menu, -1)->menu()->actions().size(), 5);
    }

    // The first right-click on a box nobody selected: the box is selected before the menu reads
    // its commands' states, so each of its commands is offered enabled at once.
    void firstRightClickOnATagEnablesItsCommands_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("box");
        QTest::addColumn<QList<int>>("commands");
        QTest::newRow("tag without region")
            << kEditingOrigin + QPoint(24, 24) << 0
            << QList<int>{ID_DELETE_KEY, ID_EDIT_TAG, ID_COPY_TAG, ID_CREATE_CALLOUT};
        QTest::newRow("tag with region")
            << kEditingOrigin + QPoint(124, 64) << 1
            << QList<int>{ID_DELETE_KEY, ID_EDIT_TAG, ID_COPY_TAG, ID_ACTIVATE_REGION, ID_DELETE_CALLOUT};
        QTest::newRow("caption") << kEditingOrigin + QPoint(14, 74) << 2 << QList<int>{ID_DELETE_KEY, ID_EDIT_TAG};
    }
    // The view starts with nothing selected and the frame's command states refreshed for that;
    // building the menu must select the box under the point (0, 1 or 2) before reading states, so
    // each listed item is already enabled.
    void firstRightClickOnATagEnablesItsCommands() {
        QFETCH(QPoint, at);
        QFETCH(int, box);
        QFETCH(QList<int>, commands);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.m_bShowRegions = true;
        v.SelectBox(-1);
        e.frame->UpdateCommandStates();
        QCOMPARE(v.m_nSelected, -1);
        const auto menu = v.BuildContextMenu(at);
        QCOMPARE(v.m_nSelected, box);
        for (int id : commands) {
            QAction* item = Item(*menu, id);
            QVERIFY2(item, qPrintable(QString::number(id)));
            QVERIFY2(item->isEnabled(), qPrintable(item->text()));
        }
    }

    // On the caption the delete item reads Delete Caption, and building the menu selects the
    // caption (index 2); on empty picture the visibility items read Hide while tags and caption
    // show, and triggering Hide Tags runs the command.
    void contextMenuTexts() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        auto menu = v.BuildContextMenu(kEditingOrigin + QPoint(14, 74));
        QCOMPARE(Item(*menu, ID_DELETE_KEY)->text(), QStringLiteral("Delete Caption"));
        QCOMPARE(v.m_nSelected, 2);
        menu = v.BuildContextMenu(kEditingOrigin + QPoint(180, 90));
        QCOMPARE(Item(*menu, ID_SHOW_TAGS)->text(), QStringLiteral("Hide Tags"));
        QCOMPARE(Item(*menu, ID_SHOW_CAPTION)->text(), QStringLiteral("Hide Caption"));
        // Choosing an item runs its command.
        Item(*menu, ID_SHOW_TAGS)->trigger();
        QVERIFY(!v.m_bShowTags);
    }

    // Show/Hide All records in m_bHideObjects what it hid. The caption was already off, so the
    // mask holds three bits and the second call brings back only those three, leaving the caption
    // off. From nothing shown, the call shows all four and clears the mask.
    void showHideRestoresExactly() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.m_bShowCaption = false;
        v.m_bShowRegions = true;
        v.OnShowHideAll();
        QVERIFY(!v.m_bShowTags && !v.m_bShowCaption && !v.m_bShowRegions && !v.m_matte.IsShown());
        QCOMPARE(v.m_bHideObjects, 1u | 4u | 8u);
        v.OnShowHideAll();
        QVERIFY(v.m_bShowTags && !v.m_bShowCaption && v.m_bShowRegions && v.m_matte.IsShown());
        QCOMPARE(v.m_bHideObjects, 0u);
        // From nothing shown, everything shows.
        v.m_bShowTags = v.m_bShowRegions = false;
        v.m_matte.Hide();
        v.OnShowHideAll();
        QVERIFY(v.m_bShowTags && v.m_bShowCaption && v.m_bShowRegions && v.m_matte.IsShown());
        QCOMPARE(v.m_bHideObjects, 0u);
        // Hiding tags ends the all-regions mode.
        v.m_bShowAllRegions = true;
        v.OnShowTags();
        QVERIFY(!v.m_bShowAllRegions);
        v.OnShowTags();
        QVERIFY(!v.m_bShowAllRegions);
    }

    // With transparent tags and caption set, switching to balloons clears the view's transparency
    // defaults but not the stored settings, and sets the ellipse setting to 1; switching back sets
    // it to 0. The transparency settings are put back to 0 because settings outlive the test.
    void balloonsClearTheTransparencyDefaultsOnly() {
        WriteSettingDword(setting::TransparentTags, 1);
        WriteSettingDword(setting::TransparentCaption, 1);
        WriteSettingDword(setting::ShowTagAsEllipse, 0);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        QVERIFY(v.m_bDefTransparentTags);
        v.OnShowTagsAsBalloons();
        QVERIFY(v.m_bBalloons);
        QVERIFY(!v.m_bDefTransparentTags && !v.m_bDefTransparentCaption);
        QCOMPARE(ReadSettingDword(setting::TransparentTags), DWORD(1));
        QCOMPARE(ReadSettingDword(setting::ShowTagAsEllipse), DWORD(1));
        v.OnShowTagsAsBalloons();
        QCOMPARE(ReadSettingDword(setting::ShowTagAsEllipse), DWORD(0));
        WriteSettingDword(setting::TransparentTags, 0);
        WriteSettingDword(setting::TransparentCaption, 0);
    }

    void colourPickers_data() {
        QTest::addColumn<int>("id");
        QTest::newRow("tag") << int(ID_TAG_COLOR);
        QTest::newRow("tag text") << int(ID_TAG_TEXT_COLOR);
        QTest::newRow("caption") << int(ID_CAPTION_COLOR);
        QTest::newRow("caption text") << int(ID_CAPTION_TEXT_COLOR);
        QTest::newRow("callout") << int(ID_CALLOUT_COLOR);
    }

    // A cancelled colour dialog changes no colour and leaves the document unmodified. A runner
    // that sets QColor(1, 2, 3) and returns IDOK, reached through the frame action, must put
    // COLORREF 0x030201 (red in the low byte) into the view and the note and mark the document
    // modified.
    void colourPickers() {
        QFETCH(int, id);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        e.doc.SetModifiedFlag(false);
        auto colours = [&v] {
            return QList<COLORREF>{v.m_crTagBack, v.m_crTagText, v.m_crCaptionBack, v.m_crCaptionText,
                                   v.m_crCallout};
        };
        const QList<COLORREF> before = colours();
        {
            EditingDialogs cancel([](QDialog&) { return int(IDCANCEL); });
            QVERIFY(!v.OnPickColor(id));
        }
        QCOMPARE(colours(), before);
        QVERIFY(!e.doc.IsModified());
        EditingDialogs pick([](QDialog& d) {
            static_cast<QColorDialog&>(d).setCurrentColor(QColor(1, 2, 3));
            return int(IDOK);
        });
        e.frame->Action(id)->trigger();
        QVERIFY(e.doc.IsModified());
        QVERIFY(colours().contains(0x030201));
        int32_t missing = 0;
        const COLORREF stored = id == ID_TAG_COLOR            ? e.doc.m_note.GetTagColor(&missing)
                                : id == ID_TAG_TEXT_COLOR     ? e.doc.m_note.GetTagTextColor(&missing)
                                : id == ID_CAPTION_COLOR      ? e.doc.m_note.GetCaptionColor(&missing)
                                : id == ID_CAPTION_TEXT_COLOR ? e.doc.m_note.GetCaptionTextColor(&missing)
                                                              : e.doc.m_note.GetCalloutColor(&missing);
        QCOMPARE(stored, COLORREF(0x030201));
        QVERIFY(e.frame->Action(-1) == nullptr);
        QVERIFY(e.frame->DropDownMenu(900));
    }

    // Each row sets zoom, whether there are boxes, whether tag 0 is moved past the mat, the
    // remembered-answer flags and defaults, a batch answer, the dialog answers, and the expected
    // result, dialog count and whether the mat grew. A flag with its bit also in defaults answers
    // Yes without a dialog; a flag without it answers No.
    void insideMatCheck_data() {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<bool>("boxes");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("defaults");
        QTest::addColumn<uint>("batchAnswers"); // 0: no batch run
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<bool>("matGrown");
        // Zoom 1.011 is just off real size. There the check asks once and a No ends it with false;
        // for a tag outside, Yes grows the mat, No keeps it and still returns true, and Cancel
        // returns false.
        QTest::newRow("real size, inside")
            << 1.0f << true << false << 0u << 0u << 0u << QList<int>{} << true << 0 << false;
        QTest::newRow("zoomed, no boxes")
            << 1.011f << false << false << 0u << 0u << 0u << QList<int>{} << true << 0 << false;
        QTest::newRow("zoomed, yes") << 1.011f << true << false << 0u << 0u << 0u << QList<int>{IDOK} << true
                                     << 1 << false;
        QTest::newRow("zoomed, no") << 1.011f << true << false << 0u << 0u << 0u
                                    << QList<int>{IDNO_MESSAGEBOX} << false << 1 << false;
        QTest::newRow("zoomed, remembered yes")
            << 1.011f << true << false << 2u << 2u << 0u << QList<int>{} << true << 0 << false;
        QTest::newRow("zoomed, remembered no")
            << 1.011f << true << false << 2u << 0u << 0u << QList<int>{} << false << 0 << false;
        QTest::newRow("outside, yes grows")
            << 1.0f << true << true << 0u << 0u << 0u << QList<int>{IDOK} << true << 1 << true;
        QTest::newRow("outside, no") << 1.0f << true << true << 0u << 0u << 0u << QList<int>{IDNO_MESSAGEBOX}
                                     << true << 1 << false;
        QTest::newRow("outside, cancel")
            << 1.0f << true << true << 0u << 0u << 0u << QList<int>{IDCANCEL} << false << 1 << false;
        QTest::newRow("outside, remembered yes")
            << 1.0f << true << true << 4u << 4u << 0u << QList<int>{} << true << 0 << true;
        QTest::newRow("outside, remembered no")
            << 1.0f << true << true << 4u << 0u << 0u << QList<int>{} << true << 0 << false;
        // In a batch run the stored batch answer decides without a dialog: resize all grows the
        // mat, leave all keeps it.
        QTest::newRow("batch: resize all") << 1.0f << true << true << 0u << 0u << uint(kBatchMatteYesAll)
                                           << QList<int>{} << true << 0 << true;
        QTest::newRow("batch: leave all") << 1.0f << true << true << 0u << 0u << uint(kBatchMatteNoAll)
                                          << QList<int>{} << true << 0 << false;
    }

    // Moves tag 0 to start 5 pixels left of the mat's right edge, so its box reaches past it, then
    // runs the check with each dialog counted and answered from the row's list, IDCANCEL once it
    // is empty. The flags are cleared at the end since the application object serves all tests.
    void insideMatCheck() {
        QFETCH(float, zoom);
        QFETCH(bool, boxes);
        QFETCH(bool, outside);
        QFETCH(uint, flags);
        QFETCH(uint, defaults);
        QFETCH(uint, batchAnswers);
        QFETCH(QList<int>, answers);
        EditingFrame e(MakeEditingPicture(boxes ? kEditingTags : std::vector<EditingTag>{}, boxes ? "CAPTION" : nullptr));
        CQuillonEditView& v = e.v();
        QVERIFY(v.SetZoom(zoom));
        if (outside)
            v.m_boxes[0].MoveTo(v.m_matte.GetRect().right - 5, 30);
        CQuillonEditApp* app = AfxGetApp();
        QVERIFY(app);
        app->m_nMessageFlags = flags;
        app->m_nMessageDefaults = defaults;
        e.doc.m_bBatch = batchAnswers != 0;
        e.doc.m_nBatchAnswers = batchAnswers;
        int dialogs = 0;
        EditingDialogs answer([&](QDialog&) {
            ++dialogs;
            return answers.isEmpty() ? int(IDCANCEL) : answers.takeFirst();
        });
        const IntRect before = v.m_matte.GetRect();
        QTEST(v.CheckTagsInsideMatte(MatteCheck::Output), "result");
        QTEST(dialogs, "dialogs");
        QTEST(v.m_matte.GetRect() != before, "matGrown");
        app->m_nMessageFlags = app->m_nMessageDefaults = 0;
    }

    // Tag 0's frame ends 2 pixels inside the mat's right edge: as a plain box it passes without a
    // question, drawn as a balloon it reaches past and the check asks once, answered No. Auto
    // Resize then widens the mat, and Reset returns it to the picture's rectangle {0, 0, 200,
    // 100}.
    void aBalloonReachingPastTheMatIsOutside() {
        EditingFrame e(MakeEditingPicture(kEditingTags, nullptr));
        CQuillonEditView& v = e.v();
        const int right = v.m_matte.GetRect().right;
        v.m_boxes[0].MoveTo(right - v.m_boxes[0].GetFrameRect().Width() - 2, 30);
        int dialogs = 0;
        EditingDialogs no([&](QDialog&) {
            ++dialogs;
            return int(IDNO_MESSAGEBOX);
        });
        QVERIFY(v.CheckTagsInsideMatte(MatteCheck::Output));
        QCOMPARE(dialogs, 0);
        v.m_bBalloons = true;
        QVERIFY(v.CheckTagsInsideMatte(MatteCheck::Output));
        QCOMPARE(dialogs, 1);
        // Auto-resize then takes the balloon in.
        v.OnAutoResizeMatte();
        QVERIFY(v.m_matte.GetRect().right > right);
        v.m_bBalloons = false;
        v.OnResetMatte();
        QCOMPARE(v.m_matte.GetRect(), (IntRect{0, 0, 200, 100}));
    }

    // Right after opening, a tag that lies inside the mat (at the size it is saved with) is inside at
    // every zoom, although below real size its box looks larger against the picture; one a pixel past
    // the mat is outside at every zoom. A balloon the auto-resize took in stays in.
    void insideMatCheckAtAnyZoom_data() {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("past"); // pixels the box reaches past the mat's right edge
        QTest::addColumn<bool>("balloon");
        QTest::addColumn<int>("questions");
        for (const float zoom : {0.3f, 1.0f, 2.0f}) {
            const QByteArray at = QByteArray::number(int(zoom * 100)) + " %";
            QTest::newRow(at + ", touching the mat") << zoom << 0 << false << 0;
            QTest::newRow(at + ", a pixel past") << zoom << 1 << false << 1;
            QTest::newRow(at + ", balloon taken in") << zoom << 0 << true << 0;
        }
    }

    // Sets tag 0's x to 210 - width + past, so its right edge lands exactly on the mat (past 0) or
    // one pixel beyond; e.g. a width of 40 (m_cx + 2) with past 1 gives x = 171. The picture is
    // saved and reopened in a new frame so the check runs on the state right after opening.
    void insideMatCheckAtAnyZoom() {
        QFETCH(float, zoom);
        QFETCH(int, past);
        QFETCH(bool, balloon);
        const std::string path = MakeEditingPicture(kEditingTags);
        int width = 0;
        {
            EditingFrame e(path);
            TagInfo tag = e.noteTag(0);
            width = e.v().m_boxes[0].m_cx + 2;
            tag.x = kEditMatRight - width + past;
            QVERIFY(e.doc.m_note.UpdateTag(tag, 0));
            e.doc.SetModifiedFlag(true);
            e.doc.m_bSkipCommit = true;
            QVERIFY(e.doc.OnSaveDocument(QString::fromStdString(path)));
        }
        EditingFrame e(path);
        CQuillonEditView& v = e.v();
        QCOMPARE(e.noteTag(0).x, kEditMatRight - width + past);
        QVERIFY(v.SetZoom(zoom));
        // only the tags question counts here: the zoom warning is answered Yes for good
        CQuillonEditApp* app = AfxGetApp();
        app->m_nMessageFlags = app->m_nMessageDefaults = 2;
        int questions = 0;
        EditingDialogs no([&](QDialog&) {
            ++questions;
            return int(IDNO_MESSAGEBOX);
        });
        // Balloon rows first let Auto Resize widen the mat around the balloon, after which the
        // check must ask nothing.
        if (balloon) {
            v.m_bBalloons = true;
            v.OnAutoResizeMatte();
        }
        QVERIFY(v.CheckTagsInsideMatte(MatteCheck::Output));
        QTEST(questions, "questions");
        v.m_bBalloons = false;
        // The remembered answers are cleared because the application object serves all tests.
        app->m_nMessageFlags = app->m_nMessageDefaults = 0;
    }

    // Tag 0 is committed 5 pixels left of the mat's right edge and so reaches past it; a save
    // whose mat dialog is cancelled fails and leaves the file byte for byte as it was.
    void savesAndTheMatCheck() {
        const std::string path = MakeEditingPicture(kEditingTags);
        EditingFrame e(path);
        CQuillonEditView& v = e.v();
        v.m_boxes[0].MoveTo(v.m_matte.GetRect().right - 5, 30);
        v.CommitBoxToNote(0);
        const QByteArray before = FileBytes(path);
        {
            EditingDialogs cancel([](QDialog&) { return int(IDCANCEL); });
            QVERIFY(!e.doc.OnSaveDocument(QString::fromStdString(path)));
        }
        QCOMPARE(FileBytes(path), before);

        // A remembered "No" to the zoom warning does not stop a save at 200 %.
        CQuillonEditApp* app = AfxGetApp();
        // Flags 2 | 4 with defaults 0 make both remembered answers No; the save at 200 % then goes
        // through and keeps the tag at x = 210 - 5 = 205.
        app->m_nMessageFlags = 2 | 4;
        app->m_nMessageDefaults = 0;
        QVERIFY(v.SetZoom(2.0f));
        QVERIFY(e.doc.OnSaveDocument(QString::fromStdString(path)));
        QVERIFY(FileBytes(path) != before);
        CQuillNote saved;
        QVERIFY(saved.LoadFromFile(path, true));
        TagInfo tag;
        QVERIFY(saved.GetTag(0, tag));
        QCOMPARE(tag.x, kEditMatRight - 5);
        app->m_nMessageFlags = app->m_nMessageDefaults = 0;
    }

    // Boxes that lie inside the picture after every quarter turn (a turn moves a box's top-left
    // corner; one that would reach past the edge is moved back in) come back where they were.
    void rotateLeftFourTimesGivesAllBack() {
        const std::string path = MakeEditingPicture({{45, 30, {}, "H"}, kEditingTags[1]}, "C", {40, 40});
        EditingFrame e(path);
        CQuillonEditView& v = e.v();
        const QImage pixels = e.doc.m_image.Pixels();
        std::vector<TagInfo> tags;
        for (int i = 0; i < 2; ++i)
            tags.push_back(e.noteTag(i));
        CaptionInfo caption;
        e.doc.m_note.GetCaption(caption);
        const RECT mat = e.doc.m_note.GetMatte();

        // The turn runs while IsBusy is true; the Insert key and the click sent meanwhile change
        // neither box count nor selection.
        e.frame->Action(ID_ROTATE_LEFT)->trigger();
        QVERIFY(v.IsBusy());
        // While the picture turns, input is ignored.
        v.setFocus();
        QTest::keyClick(&v, Qt::Key_Insert);
        Click(e.port(), e.client(0));
        QCOMPARE(v.m_nBoxes, 3);
        QCOMPARE(v.m_nSelected, -1);
        QTRY_VERIFY(!v.IsBusy());
        // After one left turn the 200 x 100 picture is 100 wide and the output size 100 x 200; the
        // original top-left pixel now sits at (0, 199), the bottom-left corner.
        QCOMPARE(e.doc.m_image.Width(), 100);
        QCOMPARE(QSize(e.doc.m_nOutWidth, e.doc.m_nOutHeight), QSize(100, 200));
        QVERIFY(e.doc.m_bPixelsChanged);
        QCOMPARE(e.doc.m_image.Pixels().pixel(0, 199), pixels.pixel(0, 0));
        // Three more left turns complete the circle, so pixels, tag positions and regions, caption
        // and mat must equal what was read before the first turn.
        for (int i = 0; i < 3; ++i) {
            v.OnRotate(true);
            QTRY_VERIFY(!v.IsBusy());
        }
        QCOMPARE(e.doc.m_image.Pixels(), pixels);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(e.noteTag(i).x, tags[i].x);
            QCOMPARE(e.noteTag(i).y, tags[i].y);
            QCOMPARE(e.noteTag(i).region, tags[i].region);
        }
        CaptionInfo turned;
        e.doc.m_note.GetCaption(turned);
        QCOMPARE(QPoint(turned.x, turned.y), QPoint(caption.x, caption.y));
        // Each RECT is compared as a QRect built from its corners, which QCOMPARE can print.
        const RECT after = e.doc.m_note.GetMatte();
        QCOMPARE(QRect(QPoint(after.left, after.top), QPoint(after.right, after.bottom)),
                 QRect(QPoint(mat.left, mat.top), QPoint(mat.right, mat.bottom)));
        // Right undoes left.
        v.OnRotate(false);
        QTRY_VERIFY(!v.IsBusy());
        v.OnRotate(true);
        QTRY_VERIFY(!v.IsBusy());
        QCOMPARE(e.doc.m_image.Pixels(), pixels);
    }

    // From 1000 x 600 with aspect kept, one value sets both sides, e.g. height 300 gives width 300
    // * 1000 / 600 = 500. Sides stay between 1 and 32000: for 50000 wide the height follows the
    // typed value (50000 * 600 / 1000 = 30000) and only the width is clamped, while a value past
    // int range gives 32000 on both. Text that is no number gives 1 x 1.
    void resizeDialog_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("50 %") << int(CResizeDlg::WidthPercent) << "50" << true << QSize(500, 300);
        QTest::newRow("0 % gives 1 x 1") << int(CResizeDlg::WidthPercent) << "0" << true << QSize(1, 1);
        QTest::newRow("height 50 % alone")
            << int(CResizeDlg::HeightPercent) << "50" << false << QSize(1000, 300);
        QTest::newRow("50000 wide is clamped")
            << int(CResizeDlg::WidthPixels) << "50000" << true << QSize(32000, 30000);
        QTest::newRow("beyond int range")
            << int(CResizeDlg::WidthPixels) << "99999999999999" << true << QSize(32000, 32000);
        QTest::newRow("height in pixels")
            << int(CResizeDlg::HeightPixels) << "300" << true << QSize(500, 300);
        QTest::newRow("not a number") << int(CResizeDlg::WidthPixels) << "abc" << true << QSize(1, 1);
    }

    // Feeds one edit through OnEditChanged as if typed and checks the new size and the summary
    // text built from it.
    void resizeDialog() {
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(bool, keep);
        CResizeDlg dialog;
        dialog.m_nCurWidth = 1000;
        dialog.m_nCurHeight = 600;
        dialog.OnInitDialog();
        dialog.KeepAspectBox()->setChecked(keep);
        dialog.OnEditChanged(static_cast<CResizeDlg::Edit>(edit), typed);
        QTEST(QSize(dialog.m_nNewWidth, dialog.m_nNewHeight), "expected");
        QCOMPARE(dialog.m_strNewSize,
                 QStringLiteral("%1 x %2 pixels").arg(dialog.m_nNewWidth).arg(dialog.m_nNewHeight));
    }

    // With no current size set, height 50 gives width 1, the lower bound. Quality texts 0, 101 and
    // x each raise one message and leave the dialog rejected, while 75 is accepted and stored.
    void resizeDialogEdges() {
        EditingPrompts prompts;
        CResizeDlg dialog;
        dialog.OnInitDialog(); // a current size of 0 x 0
        dialog.OnEditChanged(CResizeDlg::HeightPixels, QStringLiteral("50"));
        QCOMPARE(QSize(dialog.m_nNewWidth, dialog.m_nNewHeight), QSize(1, 50));
        for (const char* quality : {"0", "101", "x"}) {
            dialog.QualityEdit()->setText(QString::fromLatin1(quality));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(prompts.asked.size(), 3);
        dialog.QualityEdit()->setText(QStringLiteral("75"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_nQuality, 75);
    }

    // Resizing to 50 % only records the output size 100 x 50 and JPEG quality 80 and marks the
    // document modified; the pixels in memory stay unchanged. The save writes a 100 x 50 image,
    // and tag 0 read at display size 100 x 50 sits at half its position, (20, 20) becoming (10,
    // 10).
    void resizeChangesNoPixelsBeforeSaving() {
        const std::string path = MakeEditingPicture(kEditingTags);
        EditingFrame e(path);
        e.doc.SetModifiedFlag(false);
        const QImage pixels = e.doc.m_image.Pixels();
        EditingDialogs half([](QDialog& d) {
            auto& resize = static_cast<CResizeDlg&>(d);
            resize.OnEditChanged(CResizeDlg::WidthPercent, QStringLiteral("50"));
            resize.QualityEdit()->setText(QStringLiteral("80"));
            resize.accept();
            // Maps the dialog's own result to the code the command expects.
            return resize.result() == QDialog::Accepted ? int(IDOK) : int(IDCANCEL);
        });
        e.frame->Action(ID_RESIZE_IMAGE)->trigger();
        QCOMPARE(QSize(e.doc.m_nOutWidth, e.doc.m_nOutHeight), QSize(100, 50));
        QCOMPARE(e.doc.m_nJpegQuality, 80);
        QVERIFY(e.doc.IsModified());
        QCOMPARE(e.doc.m_image.Pixels(), pixels);
        QVERIFY(e.doc.OnSaveDocument(QString::fromStdString(path)));
        platform::Image saved;
        QVERIFY(saved.Load(path));
        QCOMPARE(QSize(saved.Width(), saved.Height()), QSize(100, 50));
        // The tags follow the picture to its new size.
        CQuillNote note;
        QVERIFY(note.LoadFromFile(path, true));
        note.SetDisplaySize(100, 50);
        TagInfo tag;
        QVERIFY(note.GetTag(0, tag));
        QCOMPARE(QPoint(tag.x, tag.y), QPoint(10, 10));
    }

    // Zoom steps by a factor of 1.1: 1.1, then 1.21; from 1 zooming out gives 1 / 1.1 = 0.909. At
    // 15 zooming in and at 0.0105 zooming out leave the zoom as it is.
    void zoomStepsAndFitScreen() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        e.frame->Action(ID_ZOOM_IN)->trigger();
        QCOMPARE(v.m_fZoom, 1.1f);
        e.frame->Action(ID_ZOOM_IN)->trigger();
        QCOMPARE(qRound(v.m_fZoom * 100), 121);
        v.SetZoom(1.0f);
        e.frame->Action(ID_ZOOM_OUT)->trigger();
        QCOMPARE(qRound(v.m_fZoom * 1000), 909);
        v.SetZoom(15.0f);
        v.OnZoomIn();
        QCOMPARE(v.m_fZoom, 15.0f);
        v.SetZoom(0.0105f);
        v.OnZoomOut();
        QCOMPARE(v.m_fZoom, 0.0105f);

        // Fit Screen: picture and shown mat without a scroll bar; small pictures grow.
        QVERIFY(v.m_matte.IsShown());
        // For each view size Fit Screen must show picture and mat with no scroll range;
        // processEvents lets the resize reach the view first, and the state text names the failing
        // size.
        for (const QSize size : {QSize(400, 300), QSize(150, 120), QSize(700, 200)}) {
            v.resize(size);
            QCoreApplication::processEvents();
            e.frame->Action(ID_FIT_SCREEN)->trigger();
            QVERIFY(v.m_bFitScreen);
            const QString state = QStringLiteral("size %1x%2 zoom %3 viewport %4x%5")
                                      .arg(v.width())
                                      .arg(v.height())
                                      .arg(v.m_fZoom)
                                      .arg(v.viewport()->width())
                                      .arg(v.viewport()->height());
            QVERIFY2(v.horizontalScrollBar()->maximum() == 0, qPrintable(state));
            QVERIFY2(v.verticalScrollBar()->maximum() == 0, qPrintable(state));
        }
        // At 400 x 300 the fitted zoom is above 1, since picture and mat are smaller than the
        // view.
        v.resize(400, 300);
        e.frame->Action(ID_FIT_SCREEN)->trigger();
        QVERIFY(v.m_fZoom > 1.0f);
        // The toolbar's fit button now carries Real Size, checked.
        QVERIFY(e.frame->EditToolBar()->actions().contains(e.frame->Action(ID_VIEW_REAL_SIZE)));
        QVERIFY(e.frame->Action(ID_VIEW_REAL_SIZE)->isChecked());
        e.frame->Action(ID_VIEW_REAL_SIZE)->trigger();
        QCOMPARE(v.m_fZoom, 1.0f);
        QVERIFY(!v.m_bFitScreen);
        QVERIFY(e.frame->EditToolBar()->actions().contains(e.frame->Action(ID_VIEW_FIT_TO_SCREEN)));
    }

    // Real Size leaves a running folder slide show alone, Fit Screen stops it; both first grow a mat
    // that does not cover the picture to cover it, keeping its margins.
    void realSizeAndFitScreenFitTheMat_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("showRuns");
        QTest::newRow("real size") << int(ID_REAL_SIZE) << true;
        QTest::newRow("real size, toolbar") << int(ID_VIEW_REAL_SIZE) << true;
        QTest::newRow("fit screen") << int(ID_FIT_SCREEN) << false;
    }

    // The stored mat {-30, -10, 150, 80} falls short of the 200 x 100 picture on the right and
    // bottom; after either command it is {-30, -10, 200, 100}, left and top kept and right and
    // bottom grown to the picture's edges. At 200 % the displayed mat must still enclose the
    // displayed picture.
    void realSizeAndFitScreenFitTheMat() {
        QFETCH(int, command);
        const std::string path = MakeEditingPicture(kEditingTags);
        {
            CQuillNote note;
            QVERIFY(note.LoadFromFile(path, true));
            QVERIFY(note.SetMatte(-30, -10, 150, 80, true));
            QVERIFY(note.SaveToFile(path, path, false));
        }
        EditingFrame e(path);
        CQuillonEditView& v = e.v();
        QCOMPARE(v.m_matte.GetRect(), (IntRect{-30, -10, 150, 80}));
        QVERIFY(v.SetZoom(2.0f));
        // The slide show is started through the timer and the document flag; the rows expect both
        // to survive Real Size and both to stop with Fit Screen. The action is enabled by hand so
        // it runs whatever its state.
        v.SetSlideShowTimer(true);
        e.doc.m_bFolderSlideShow = true;
        e.frame->Action(command)->setEnabled(true);
        e.frame->Action(command)->trigger();
        QTEST(v.m_bSlideShow, "showRuns");
        QTEST(e.doc.m_bFolderSlideShow, "showRuns");
        QCOMPARE(e.doc.m_note.GetStoredMatte(), (RECT{-30, -10, 200, 100}));
        const QSize d = v.GetDisplayedImageSize();
        const IntRect shown = v.m_matte.GetRect();
        QVERIFY(shown.left < 0 && shown.top < 0 && shown.right >= d.width() && shown.bottom >= d.height());
        v.SetSlideShowTimer(false);
    }

    // A picture far larger than the screen, below real size after each flow: the view shows the
    // picture's own pixels, also when it turned since the last fit (a copy scaled from the picture
    // before the turn would show the old quarters). Saved and opened again in a new window, Fit to
    // Screen shows the same quarters.
    void largePictureBelowRealSizeShowsItsOwnPixels_data() {
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<QList<int>>("quarters"); // top-left, top-right, bottom-left, bottom-right
        QTest::addColumn<bool>("reopen");
        enum { R, G, B, W };
        QTest::newRow("fit") << QList<int>{ID_FIT_SCREEN} << QList<int>{R, G, B, W} << true;
        QTest::newRow("fit, zoom out") << QList<int>{ID_FIT_SCREEN, ID_ZOOM_OUT} << QList<int>{R, G, B, W}
                                       << false;
        QTest::newRow("fit, real size, fit")
            << QList<int>{ID_FIT_SCREEN, ID_REAL_SIZE, ID_FIT_SCREEN} << QList<int>{R, G, B, W} << false;
        QTest::newRow("fit, turn left, fit")
            << QList<int>{ID_FIT_SCREEN, ID_ROTATE_LEFT, ID_FIT_SCREEN} << QList<int>{G, W, R, B} << true;
        QTest::newRow("turn right, fit")
            << QList<int>{ID_ROTATE_RIGHT, ID_FIT_SCREEN} << QList<int>{B, R, W, G} << false;
        QTest::newRow("fit, turn right twice, zoom out")
            << QList<int>{ID_FIT_SCREEN, ID_ROTATE_RIGHT, ID_ROTATE_RIGHT, ID_ZOOM_OUT}
            << QList<int>{W, B, G, R} << true;
    }
    // Writes a 2400 x 2400 picture of four coloured quarters, runs the row's commands and samples
    // the rendered view in the middle of each displayed quarter.
    void largePictureBelowRealSizeShowsItsOwnPixels() {
        QFETCH(QList<int>, commands);
        QFETCH(QList<int>, quarters);
        QFETCH(bool, reopen);
        const std::string path = pvtest::MakeScratchDir("large") + "/large.jpg";
        // Square: a turn keeps the size, so only the pixels tell the turned picture apart.
        QVERIFY(platform::Image(pvtest::Quadrants(2400, 2400)).SaveJpeg(path, 95));
        const auto run = [&](EditingFrame& e, const QList<int>& ids) {
            CQuillonEditView& v = e.v();
            for (int id : ids) {
                v.RenderClient(); // each paint lets the view prepare for the next
                QVERIFY(e.enabled(id));
                e.frame->Action(id)->trigger();
                QTRY_VERIFY(!v.IsBusy());
            }
            const QImage shown = v.RenderClient();
            const QSize d = v.GetDisplayedImageSize();
            QVERIFY(d.width() < e.doc.m_image.Width());
            const QPoint origin = v.ImageOrigin() - v.ScrollPosition();
            // Quarter q takes column q % 2 and row q / 2 at a quarter or three quarters of the
            // displayed size; with 600 x 600 shown, quarter 3 lies at (450, 450) from the image
            // origin.
            for (int q = 0; q < 4; ++q) {
                const QPoint at =
                    origin + QPoint(d.width() * (1 + 2 * (q % 2)) / 4, d.height() * (1 + 2 * (q / 2)) / 4);
                const QRgb seen = shown.pixel(at);
                const QRgb want = pvtest::kQuadrantColours[quarters[q]];
                // The three channels may differ by 30 in total, leaving room for JPEG and scaling.
                QVERIFY2(std::abs(qRed(seen) - qRed(want)) + std::abs(qGreen(seen) - qGreen(want)) +
                                 std::abs(qBlue(seen) - qBlue(want)) <=
                             30,
                         qPrintable(QString("quarter %1: %2 instead of %3")
                                        .arg(q)
                                        .arg(seen & 0xFFFFFF, 6, 16)
                                        .arg(want & 0xFFFFFF, 6, 16)));
            }
        };
        {
            EditingFrame e(path);
            run(e, commands);
            // A failed check or a row without reopen ends here; otherwise the picture, possibly
            // turned, is saved and opened in a new frame, where one Fit Screen must show the same
            // quarters.
            if (QTest::currentTestFailed() || !reopen)
                return;
            QVERIFY(e.doc.OnSaveDocument(QString::fromStdString(path)));
        }
        EditingFrame again(path);
        QCOMPARE(again.doc.m_image.Width(), 2400);
        run(again, {ID_FIT_SCREEN});
        // Only this row keeps a screenshot of the reopened window.
        if (QTest::currentDataTag() == QLatin1String("fit, turn left, fit"))
            pvtest::Screenshot(again.frame.get(), "fit-turn-save-reopen.png");
    }

    // Ctrl with the keypad's + and - zooms, wherever the focus is in the editor, with NumLock on or
    // off (either way the keys come as keypad keys) and on keyboards whose plus and minus keys do
    // not say they are the keypad's.
    void zoomKeys_data() {
        // Ctrl with plus gives 110 % and with minus 91 % (1 / 1.1, rounded), with or without the
        // keypad modifier and while a tag's editor has the focus.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("percent");
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << true << false << 110;
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << true << false << 91;
        QTest::newRow("keypad + while a tag is edited") << int(Qt::Key_Plus) << true << true << 110;
        QTest::newRow("plus not marked as keypad") << int(Qt::Key_Plus) << false << false << 110;
        QTest::newRow("minus not marked as keypad") << int(Qt::Key_Minus) << false << false << 91;
    }
    void zoomKeys() {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(bool, editing);
        QFETCH(int, percent);
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        e.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.frame.get()));
        v.setFocus();
        QWidget* target = &v;
        // When editing, the key goes to whatever has the focus after OnEditTag, which must be a
        // widget other than the view.
        if (editing) {
            v.SelectBox(0);
            v.OnEditTag();
            target = QApplication::focusWidget();
            QVERIFY(target && target != &v);
        }
        QCOMPARE(v.m_fZoom, 1.0f);
        const Qt::KeyboardModifiers mods =
            Qt::ControlModifier | (keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::keyClick(target, Qt::Key(key), mods);
        QCOMPARE(qRound(v.m_fZoom * 100), percent);
    }

    // Three tags plus the caption HELLO make four boxes, the caption at 3. Case-insensitive hello
    // finds three and leaves box 2's mark 0; case-sensitive Hello finds one; the accented and CJK
    // texts match box 2; empty text returns -1 with Nothing found.
    void findInTags() {
        EditingFrame e(MakeEditingPicture(
            {{20, 20, {}, "Hello"}, {20, 40, {}, "say hELLo"}, {20, 60, {}, "Été à Tōkyō 東京タワー"}},
            "HELLO"));
        CQuillonEditView& v = e.v();
        QVERIFY(v.FindPanel());
        QCOMPARE(v.FindAllInTags(QStringLiteral("hello"), CEVFindDlg::Cycle), 0);
        QCOMPARE(v.FindPanel()->StatusText(), QStringLiteral("Found 3 occurences"));
        QVERIFY(v.m_bFindActive);
        QCOMPARE(v.m_boxes[2].m_nFindMark, 0);
        v.FindAllInTags(QStringLiteral("Hello"), CEVFindDlg::CaseSensitive);
        QCOMPARE(v.FindPanel()->StatusText(), QStringLiteral("Found 1 occurences"));
        v.FindAllInTags(QStringLiteral("éTÉ"), 0);
        QCOMPARE(v.m_boxes[2].m_nFindMark, 1);
        v.FindAllInTags(QStringLiteral("京タ"), 0);
        QCOMPARE(v.m_boxes[2].m_nFindMark, 1);
        QCOMPARE(v.FindAllInTags(QString(), 0), -1);
        QCOMPARE(v.FindPanel()->StatusText(), QStringLiteral("Nothing found"));

        // Forward without cycling stops at the last match and keeps it.
        v.FindAllInTags(QStringLiteral("hello"), 0);
        QCOMPARE(v.FindNextInTags(QStringLiteral("hello"), 0), 1);
        QCOMPARE(v.m_nFindIndex, 0);
        QCOMPARE(v.FindNextInTags(QStringLiteral("hello"), 0), 1);
        QCOMPARE(v.FindNextInTags(QStringLiteral("hello"), 0), 1);
        QCOMPARE(v.m_nFindIndex, 3);
        QCOMPARE(v.m_boxes[3].m_nFindMark, 2);
        QCOMPARE(v.m_boxes[1].m_nFindMark, 1);
        QCOMPARE(v.FindNextInTags(QStringLiteral("hello"), 0), 0);
        QCOMPARE(v.FindPanel()->StatusText(), QStringLiteral("No more matches"));
        QCOMPARE(v.m_nFindIndex, 3);
        // With cycling it wraps.
        QCOMPARE(v.FindNextInTags(QStringLiteral("hello"), CEVFindDlg::Cycle), 1);
        QCOMPARE(v.m_nFindIndex, 0);
        // Backward from no current match starts at the last box.
        v.FindAllInTags(QStringLiteral("hello"), 0);
        // Backward with no current match starts at box 3, then moves to box 1.
        QCOMPARE(v.FindNextInTags(QStringLiteral("hello"), CEVFindDlg::Backward), 1);
        QCOMPARE(v.m_nFindIndex, 3);
        // The match shows in the status line: "say hELLo" matched at 4.
        QCOMPARE(v.FindNextInTags(QStringLiteral("hello"), CEVFindDlg::Backward), 1);
        QCOMPARE(v.FindPanel()->StatusText(), QStringLiteral("say hELLo"));
        QCOMPARE(v.FindPanel()->StatusLine()->m_nMatchStart, 4);

        // Ctrl+F shows the panel with its text selected for typing.
        v.FindPanel()->hide();
        // ID_FIND_TAGS shows the panel with the whole combo text selected.
        e.frame->Action(ID_FIND_TAGS)->trigger();
        QVERIFY(v.FindPanel()->isVisible());
        QCOMPARE(v.FindPanel()->Combo()->lineEdit()->selectedText(), v.FindPanel()->Combo()->currentText());

        // A new picture resets the panel.
        QVERIFY(e.doc.OnOpenDocument(QString::fromStdString(MakeEditingPicture(kEditingTags))));
        QVERIFY(!v.m_bFindActive);
        QCOMPARE(v.m_nFindIndex, -1);
        QCOMPARE(v.FindPanel()->StatusText(), QStringLiteral("Find tags in this file"));
        QVERIFY(!v.FindPanel()->FindNextMode());
    }

    // AbbreviateStatus shortens a status text and moves the match bounds with it. The
    // 120-character text becomes .. plus its last 47 characters, so the match at 100 starts at 100
    // - 73 + 2 = 29 in the result.
    void findPanelStatusAndHistory() {
        int start = 100, end = 105;
        const QString text =
            QString(100, QLatin1Char('a')) + QStringLiteral("match") + QString(15, QLatin1Char('b'));
        const QString shown = CEVFindDlg::AbbreviateStatus(text, start, end);
        QCOMPARE(shown, QStringLiteral("..") + text.right(47));
        QCOMPARE(shown.mid(start, end - start), QStringLiteral("match"));
        // Characters, not bytes: a CJK text of 60 characters is cut at 48 characters.
        int none = -1, noneEnd = 0;
        const QString cjk = QString(60, QChar(0x6771));
        QCOMPARE(CEVFindDlg::AbbreviateStatus(cjk, none, noneEnd), QString(48, QChar(0x6771)) + "..");
        // A match at 30 to 50 in a 110-character text moves to 9, with all 20 m characters still
        // shown.
        int mid = 30, midEnd = 50;
        const QString long2 = QString(30, 'x') + QString(20, 'm') + QString(60, 'y');
        const QString cut = CEVFindDlg::AbbreviateStatus(long2, mid, midEnd);
        QCOMPARE(mid, 9);
        QCOMPARE(cut.mid(mid, midEnd - mid), QString(20, 'm'));
        // The line break is removed: b, at 3 in a\r\nbcd, is at 1 in abcd.
        int lf = 3, lfEnd = 6;
        QCOMPARE(CEVFindDlg::AbbreviateStatus(QStringLiteral("a\r\nbcd"), lf, lfEnd), QStringLiteral("abcd"));
        QCOMPARE(lf, 1);

        EditingFrame e(MakeEditingPicture(kEditingTags));
        CEVFindDlg& panel = *e.v().FindPanel();
        // Eleven searches leave kHistorySize entries, newest first; after saving, a newly built
        // panel reads the same list back.
        for (int i = 0; i < 11; ++i)
            panel.SetSearchText(QStringLiteral("word%1").arg(i), true);
        QCOMPARE(panel.History().size(), CEVFindDlg::kHistorySize);
        QCOMPARE(panel.History().first(), QStringLiteral("word10"));
        panel.LoadSaveHistory(true);
        CEVFindDlg reloaded(&e.v(), e.frame.get());
        QCOMPARE(reloaded.History(), panel.History());
        // Unchecking backward with cycling and region off turns cycling on.
        panel.OptionBox(1117)->setChecked(false);
        panel.OptionBox(1116)->setChecked(false);
        panel.OnOptionClicked(1116);
        QVERIFY(panel.OptionBox(1117)->isChecked());
        QVERIFY(panel.Flags() & CEVFindDlg::Cycle);
    }

    // Typing a search and pressing Enter tells the outcome at once, whatever the history holds.
    void findStatusAfterTheFirstEnter_data() {
        QTest::addColumn<QStringList>("history"); // searched before, the last one first
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        const QString two = QStringLiteral("Found 2 occurences");
        QTest::newRow("a new text") << QStringList{} << "hello" << two;
        QTest::newRow("a new text, nothing found") << QStringList{} << "absent"
                                                   << "Nothing found";
        QTest::newRow("after another search") << QStringList{"say"} << "hello" << two;
        QTest::newRow("an older search again") << QStringList{"say", "hello"} << "hello" << two;
        QTest::newRow("an older search in other letters") << QStringList{"say", "hello"} << "HELLO" << two;
        QTest::newRow("an older search, nothing found") << QStringList{"say", "absent"} << "absent"
                                                        << "Nothing found";
    }
    // Replays the history oldest first, then types the row's text into the focused widget and
    // presses Enter. Before each Enter the status must still be the idle text; afterwards it gives
    // the count or Nothing found, find mode and next mode follow whether anything was found, and
    // the typed text heads the history.
    void findStatusAfterTheFirstEnter() {
        QFETCH(QStringList, history);
        QFETCH(QString, typed);
        QFETCH(QString, status);
        EditingFrame e(MakeEditingPicture({{20, 20, {}, "Hello"}, {20, 40, {}, "say hELLo"}}, "caption"));
        e.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.frame.get()));
        e.frame->Action(ID_FIND_TAGS)->trigger();
        CEVFindDlg& panel = *e.v().FindPanel();
        QVERIFY(panel.isVisible());
        // The keys go where the user's keys go: to the widget with the focus.
        QTRY_VERIFY(panel.isAncestorOf(QApplication::focusWidget()));
        QWidget* keys = QApplication::focusWidget();
        auto search = [&](const QString& text) {
            panel.Combo()->lineEdit()->selectAll();
            QTest::keyClicks(keys, text);
            QCOMPARE(panel.Combo()->currentText(), text);
            QCOMPARE(panel.StatusText(), QStringLiteral("Find tags in this file"));
            QTest::keyClick(keys, Qt::Key_Return);
        };
        for (int i = int(history.size()) - 1; i >= 0; --i)
            search(history[i]);
        search(typed);
        QCOMPARE(panel.StatusText(), status);
        const bool found = status != QLatin1String("Nothing found");
        QCOMPARE(e.v().m_bFindActive, found);
        QCOMPARE(panel.FindNextMode(), found);
        QCOMPARE(panel.History().value(0), typed);
        if (!found)
            return;
        // The next Enter goes to a match and shows its text.
        QTest::keyClick(keys, Qt::Key_Return);
        const int at = e.v().m_nFindIndex;
        QVERIFY(at == 0 || at == 1);
        QCOMPARE(e.v().m_boxes[at].m_nFindMark, 2);
        QCOMPARE(panel.StatusText(), QString::fromStdString(e.v().m_boxes[at].m_strText));
    }

    // In organize mode the view takes Delete and Add but changes and asks nothing, while the
    // balloon toggle still works; it is toggled back before leaving the mode.
    void organizeModeKeepsTheHiddenTags() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        v.SelectBox(0);
        v.SetOrganizeMode(true);
        EditingPrompts prompts;
        QVERIFY(v.OnCommand(ID_DELETE_KEY));
        QVERIFY(v.OnCommand(ID_ADD_TAG));
        QCOMPARE(v.m_nBoxes, 3);
        QVERIFY(prompts.asked.isEmpty());
        const bool balloons = v.m_bBalloons;
        QVERIFY(v.OnCommand(ID_SHOW_TAGS_AS_BALLOONS));
        QCOMPARE(v.m_bBalloons, !balloons);
        v.OnShowTagsAsBalloons();
        v.SetOrganizeMode(false);
    }

    // Gathers every enabled action with a positive id from the view, the edit menus with their
    // submenus and the edit toolbar, and checks each reaches a handler of the view or the
    // document. Prompts and editing dialogs are cancelled, and a timer closes any other modal
    // widget every 50 ms so file and print dialogs don't block.
    void everyEnabledEditActionReachesAHandler() {
        EditingFrame e(MakeEditingPicture(kEditingTags));
        CQuillonEditView& v = e.v();
        EditingPrompts prompts;
        EditingDialogs dialogs([](QDialog&) { return int(IDCANCEL); });
        // File and print dialogs of the document close as soon as they show.
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start();
        v.SelectBox(0);
        v.UpdateCommandStates();
        e.doc.UpdateCommandStates();
        // Edit mode's actions: its menus (with their submenus), its toolbar and the view's keys.
        QList<QAction*> actions = v.actions();
        for (QMenu* menu : e.frame->EditMenuBar()->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                actions += a->menu() ? a->menu()->actions() : QList<QAction*>{a};
        for (QToolButton* button : e.frame->EditToolBar()->findChildren<QToolButton*>())
            if (button->defaultAction())
                actions += button->defaultAction();
        QList<int> ids;
        for (QAction* a : actions)
            if (a->data().toInt() > 0 && a->isEnabled() && !ids.contains(a->data().toInt()))
                ids << a->data().toInt();
        // More than 40 distinct ids guard against gathering too few actions.
        QVERIFY(ids.size() > 40);
        // The frame and the application object run these themselves.
        const QList<int> frameOwn = {ID_SWITCH_TO_ORGANIZE, ID_SWITCH_TO_EDIT, ID_APP_EXIT, ID_ADD_TO_ALBUM,
                                     ID_CHECK_NEW_VERSION,  ID_APP_ABOUT,      ID_FILE_OPEN};
        for (int id : ids) {
            // Frame-owned commands, File Close and Delete Image are not run here.
            if (frameOwn.contains(id) || id == ID_FILE_CLOSE || id == ID_DELETE_IMAGE)
                continue;
            // A command may have closed the picture, so a fresh one is opened before the next.
            if (!e.doc.HasPicture())
                QVERIFY(e.doc.OnOpenDocument(QString::fromStdString(MakeEditingPicture(kEditingTags))));
            // The view is asked first and the document only when the view does not take the id;
            // any turn started is awaited before the next command.
            const bool handled = v.OnCommand(id) || e.doc.OnCommand(id);
            QTRY_VERIFY(!v.IsBusy());
            QVERIFY2(handled, qPrintable(QStringLiteral("command %1").arg(id)));
        }
    }
};

// Runs the test class through the project's main macro; the moc include supplies the meta-object
// code for the Q_OBJECT class defined in this file.
PV_QTEST_MAIN(CQuillonEditViewEditingQTest)
#include "CQuillonEditViewEditingQTest.moc"
