// The editing commands' dispatch, their enabled states, the keys the view binds, and the runner of
// the commands' modal dialogs.

#include "app/editor/CQuillonEditView.h"

#include "app/boxes/CTagRegion.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CEVFindDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"

#include <QAction>
#include <QDialog>
#include <QToolBar>

#include <algorithm>

namespace {

CQuillonEditView::DialogRunner& Runner() {
    static CQuillonEditView::DialogRunner runner;
    return runner;
}

struct KeyCommand {
    int id;
    std::vector<QKeySequence> keys;
};

// Commands that no menu shows: bound to keys while the view (or its in-place editor) has the focus,
// or offered by the context menu only.
const std::vector<KeyCommand>& ViewCommands() {
    static const std::vector<KeyCommand> commands = {
        {ID_INSERT_TAG, {QKeySequence(Qt::Key_Insert)}},
        {ID_NEXT_TAG, {QKeySequence(Qt::CTRL | Qt::Key_Tab)}},
        {ID_PREV_TAG,
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}},
        {ID_MOVE_TAG_UP, {QKeySequence(Qt::Key_Up)}},
        {ID_MOVE_TAG_DOWN, {QKeySequence(Qt::Key_Down)}},
        {ID_MOVE_TAG_LEFT, {QKeySequence(Qt::Key_Left)}},
        {ID_MOVE_TAG_RIGHT, {QKeySequence(Qt::Key_Right)}},
        {ID_EDIT_TAG, {QKeySequence(Qt::Key_F2)}},
        {ID_CANCEL_EDIT, {QKeySequence(Qt::Key_Escape)}},
        {ID_END_EDIT,
         {QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_Return),
          QKeySequence(Qt::CTRL | Qt::Key_Enter)}},
        {ID_VIEW_REAL_SIZE, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0)}},
        {ID_COPY_TAG, {}},
        {ID_PASTE_TAG, {}},
        {ID_DELETE_TAG, {}},
        {ID_DELETE_KEY_QUIET, {}},
        {ID_SET_CAPTION_TIP, {}},
        {ID_DELETE_CALLOUT, {}},
        {ID_CREATE_CALLOUT, {}},
        {ID_ACTIVATE_REGION, {}},
        {ID_SNAP_TAG, {}},
        {ID_SNAP_REGION, {}},
        {ID_SHOW_HIDE_OBJECTS, {}},
        {ID_STOP_SHOWS, {}},
        {ID_FIT_OR_REAL_SIZE, {}},
        {ID_CUSTOMIZE_TAGS_PRESENTATION, {}},
        {ID_ADD_TAG_TO_PRESENTATION_STEP, {}},
        {ID_INNER_DATA, {}},
    };
    return commands;
}

} // namespace

void CQuillonEditView::SetDialogRunner(DialogRunner runner) {
    Runner() = std::move(runner);
}

int CQuillonEditView::RunDialog(QDialog& dialog) {
    if (!Runner())
        return dialog.exec();
    // The dialog shows (and fills its controls) as it would modally; the runner answers it.
    dialog.show();
    const int answer = Runner()(dialog);
    dialog.hide();
    return answer;
}

// Adds one QAction per ViewCommands entry, skipping any id for which the frame already has an
// action, so a command a menu already owns keeps that action and its keys. Each new action fires
// OnCommand(id) through frame->RunCommand.
void CQuillonEditView::InstallEditingActions(CMainFrame* frame) {
    for (const KeyCommand& command : ViewCommands()) {
        if (frame->Action(command.id))
            continue;
        // The text is the string table entry up to its first tab, so an entry such as "Insert
        // Tag\tIns" becomes "Insert Tag".
        auto* action = new QAction(LoadString(unsigned(command.id)).section(QLatin1Char('\t'), 0, 0), this);
        action->setData(command.id);
        action->setShortcuts(QList<QKeySequence>(command.keys.begin(), command.keys.end()));
        // WidgetWithChildrenShortcut makes the keys fire only while this view or one of its
        // children has the focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The id is copied into a local so the lambda captures a plain int instead of a reference
        // into the loop.
        const int id = command.id;
        connect(action, &QAction::triggered, this,
                [this, frame, id] { frame->RunCommand([this, id] { OnCommand(id); }); });
        addAction(action);
        frame->AddViewAction(id, action);
    }
    // The find panel is created after the actions, and UpdateEditingCommandStates enables
    // ID_FIND_TAGS only once m_pFindPanel exists.
    CreateFindPanel();
}

// Returns true when the id belongs to the editor and false for anything else, so the caller can
// route other ids elsewhere. Only a handled command reaches UpdateCommandStates at the end.
bool CQuillonEditView::OnEditingCommand(int id) {
    // In organize mode the editor is hidden: of its commands only the balloon style (shared with
    // the organizer's previews) applies; keys such as Delete must not reach hidden tags.
    if (m_bOrganizeMode && id != ID_SHOW_TAGS_AS_BALLOONS)
        return IsEditingCommand(id);
    switch (id) {
    // The menu's Add Tag and the Insert key's command share one handler.
    case ID_ADD_TAG:
    case ID_INSERT_TAG:
        OnAddTag();
        break;
    case ID_PASTE_TAG:
        OnPasteTag();
        break;
    case ID_COPY_TAG:
        OnCopyTag();
        break;
    // The flag is the only difference between ID_DELETE_KEY (true) and ID_DELETE_KEY_QUIET
    // (false).
    case ID_DELETE_KEY:
        OnDeleteKey(true);
        break;
    case ID_DELETE_KEY_QUIET:
        OnDeleteKey(false);
        break;
    case ID_DELETE_TAG:
        OnDeleteTag();
        break;
    case ID_DELETE_ALL:
        OnDeleteAll();
        break;
    case ID_NEXT_TAG:
        OnNextTag();
        break;
    case ID_PREV_TAG:
        OnPrevTag();
        break;
    case ID_MOVE_TAG_UP:
        OnMoveTag(Qt::Key_Up);
        break;
    case ID_MOVE_TAG_DOWN:
        OnMoveTag(Qt::Key_Down);
        break;
    case ID_MOVE_TAG_LEFT:
        OnMoveTag(Qt::Key_Left);
        break;
    case ID_MOVE_TAG_RIGHT:
        OnMoveTag(Qt::Key_Right);
        break;
    case ID_EDIT_TAG:
        OnEditTag();
        break;
    case ID_CANCEL_EDIT:
        // Esc also ends the shows before it reaches the editor.
        StopSlideShow();
        StopTagPresentation();
        OnCancelEdit();
        break;
    case ID_END_EDIT:
        OnEndEdit();
        break;
    case ID_SHOW_CAPTION:
    case ID_SET_CAPTION_TIP:
    case ID_SET_CAPTION:
        OnShowCaption();
        break;
    case ID_CREATE_CALLOUT:
        OnCreateCallout();
        break;
    case ID_ACTIVATE_REGION:
        OnActivateRegion();
        break;
    case ID_DELETE_CALLOUT:
        OnDeleteCallout();
        break;
    case ID_SNAP_TAG:
        OnSnapTagToGrid();
        break;
    case ID_SNAP_REGION:
        OnSnapRegionToGrid();
        break;
    case ID_SHOW_TAGS:
        OnShowTags();
        break;
    case ID_SHOW_REGIONS:
        OnShowRegions();
        break;
    case ID_SHOW_ALL_REGIONS:
        OnShowAllRegions();
        break;
    case ID_SHOW_HIDE:
    case ID_SHOW_HIDE_OBJECTS:
        OnShowHideAll();
        break;
    case ID_SHOW_TAGS_AS_BALLOONS:
        OnShowTagsAsBalloons();
        break;
    case ID_TAG_COLOR:
    case ID_TAG_TEXT_COLOR:
    case ID_CAPTION_COLOR:
    case ID_CAPTION_TEXT_COLOR:
    case ID_CALLOUT_COLOR:
        OnPickColor(id);
        break;
    case ID_SHOW_TIPS:
        OnShowTips();
        break;
    case ID_STOP_SHOWS:
        // This command has no handler of its own; only CommandPrologue runs before the states
        // refresh.
        CommandPrologue();
        break;
    case ID_RESET_MATTE:
        OnResetMatte();
        break;
    case ID_AUTO_RESIZE_MATTE:
        OnAutoResizeMatte();
        break;
    case ID_ROTATE_LEFT:
    case ID_ROTATE_RIGHT:
        // The flag is true only for ID_ROTATE_LEFT, so ID_ROTATE_RIGHT passes false.
        OnRotate(id == ID_ROTATE_LEFT);
        break;
    case ID_RESIZE_IMAGE:
        OnResizeImage();
        break;
    case ID_FIT_OR_REAL_SIZE:
        OnFitScreen();
        break;
    case ID_FIND_TAGS:
        OnFindTags();
        break;
    default:
        return false;
    }
    UpdateCommandStates();
    return true;
}

// Holds the same 44 ids as the switch in OnEditingCommand except ID_SHOW_TAGS_AS_BALLOONS, which
// organize mode dispatches before asking here. An id added to the switch but not here is reported
// as not the editor's while organize mode is on.
bool CQuillonEditView::IsEditingCommand(int id) {
    static const int kIds[] = {
        ID_ADD_TAG,        ID_INSERT_TAG,         ID_PASTE_TAG,         ID_COPY_TAG,
        ID_DELETE_KEY,     ID_DELETE_KEY_QUIET,   ID_DELETE_TAG,        ID_DELETE_ALL,
        ID_NEXT_TAG,       ID_PREV_TAG,           ID_MOVE_TAG_UP,       ID_MOVE_TAG_DOWN,
        ID_MOVE_TAG_LEFT,  ID_MOVE_TAG_RIGHT,     ID_EDIT_TAG,          ID_CANCEL_EDIT,
        ID_END_EDIT,       ID_SHOW_CAPTION,       ID_SET_CAPTION_TIP,   ID_SET_CAPTION,
        ID_CREATE_CALLOUT, ID_ACTIVATE_REGION,    ID_DELETE_CALLOUT,    ID_SNAP_TAG,
        ID_SNAP_REGION,    ID_SHOW_TAGS,          ID_SHOW_REGIONS,      ID_SHOW_ALL_REGIONS,
        ID_SHOW_HIDE,      ID_SHOW_HIDE_OBJECTS,  ID_TAG_COLOR,         ID_TAG_TEXT_COLOR,
        ID_CAPTION_COLOR,  ID_CAPTION_TEXT_COLOR, ID_CALLOUT_COLOR,     ID_SHOW_TIPS,
        ID_STOP_SHOWS,     ID_RESET_MATTE,        ID_AUTO_RESIZE_MATTE, ID_ROTATE_LEFT,
        ID_ROTATE_RIGHT,   ID_RESIZE_IMAGE,       ID_FIT_OR_REAL_SIZE,  ID_FIND_TAGS,
    };
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Does nothing without a frame. The set lambda skips ids that have no action, so commands missing
// from the frame are ignored.
void CQuillonEditView::UpdateEditingCommandStates() {
    CMainFrame* frame = Frame();
    if (!frame)
        return;
    const bool picture = HasPicture();
    auto set = [frame](int id, bool enabled) {
        if (QAction* a = frame->Action(id))
            a->setEnabled(enabled);
    };
    // Every one of these is enabled exactly when a picture is loaded.
    for (int id :
         {ID_INSERT_TAG, ID_NEXT_TAG, ID_PREV_TAG, ID_MOVE_TAG_UP, ID_MOVE_TAG_DOWN, ID_MOVE_TAG_LEFT,
          ID_MOVE_TAG_RIGHT, ID_EDIT_TAG, ID_CANCEL_EDIT, ID_END_EDIT, ID_DELETE_TAG, ID_DELETE_KEY_QUIET,
          ID_SHOW_HIDE_OBJECTS, ID_STOP_SHOWS, ID_FIT_OR_REAL_SIZE})
        set(id, picture);
    set(ID_COPY_TAG, picture && SelectedValid());
    set(ID_PASTE_TAG, picture && !m_strCopiedTag.isEmpty());
    // A caption box never counts as a selected tag. m_boxes is indexed only after SelectedValid()
    // passes, because && stops at the first false.
    const bool tagSelected = picture && SelectedValid() && !m_boxes[m_nSelected].m_bCaption;
    // hasRegion is false whenever tagSelected is false. For example, a selected tag with a region
    // disables Create Callout and enables Activate Region and Delete Callout; a tag without one
    // does the reverse.
    const bool hasRegion = tagSelected && m_boxes[m_nSelected].GetRegion();
    set(ID_CREATE_CALLOUT, tagSelected && !hasRegion);
    set(ID_ACTIVATE_REGION, hasRegion);
    set(ID_DELETE_CALLOUT, hasRegion);
    set(ID_SNAP_TAG, picture && SelectedValid() && SnapStep() > 0);
    set(ID_SNAP_REGION, hasRegion && SnapStep() > 0);
    set(ID_FIND_TAGS, picture && m_pFindPanel);
    // The fit button is brought in line with m_bFitScreen on every refresh.
    SetFitScreenButton(m_bFitScreen);
}

// The toolbar's fit button: after Fit Screen it carries Real Size, checked; otherwise Fit Screen.
void CQuillonEditView::SetFitScreenButton(bool fitted) {
    CMainFrame* frame = Frame();
    QToolBar* bar = frame ? frame->EditToolBar() : nullptr;
    QAction* fit = frame ? frame->Action(ID_VIEW_FIT_TO_SCREEN) : nullptr;
    QAction* real = frame ? frame->Action(ID_VIEW_REAL_SIZE) : nullptr;
    // Without the toolbar or either action there is nothing to swap.
    if (!bar || !fit || !real)
        return;
    // With fitted true, Real Size is shown and checked and Fit Screen is hidden; with false, Fit
    // Screen is shown unchecked.
    QAction* shown = fitted ? real : fit;
    QAction* other = fitted ? fit : real;
    shown->setCheckable(true);
    shown->setChecked(fitted);
    // The swap happens only while the other action is on the bar. The shown one is inserted in
    // front of it before it is removed, so the button keeps its place. If the other action is
    // absent, only the check state changes.
    if (bar->actions().contains(other)) {
        bar->insertAction(other, shown);
        bar->removeAction(other);
    }
}
