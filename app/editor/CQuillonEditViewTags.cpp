// Tag editing commands of the editor view: add, copy and paste, delete, select, nudge, edit in place,
// the caption toggle, callouts and snapping to the grid.

#include "app/editor/CQuillonEditView.h"

#include "app/boxes/CTagRegion.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/EditViewGeometry.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"

#include <QKeyEvent>

namespace {

// The diagonal step, in view pixels, between places tried for a new tag.
constexpr int kNewTagStep = 10;
constexpr int kCalloutOffset = 10;
constexpr int kCalloutSize = 70;
// How far a new caption is set from the top-left of the visible area.
constexpr int kCaptionOffset = 7;

} // namespace

// ---- adding

bool CQuillonEditView::AskShowTags() {
    // Returns true when tags are shown. Otherwise it asks, and a Yes turns them on.
    if (m_bShowTags)
        return true;
    if (ShowPrompt(this, LoadString(IDS_HIDDEN_TAGS), LoadString(IDS_HIDDEN_TAGS_CAPTION),
                   PromptButtons::YesNo) != IDYES)
        return false;
    OnShowTags();
    return true;
}

void CQuillonEditView::OnAddTag() {
    CommandPrologue();
    if (!HasPicture() || !AskShowTags())
        return;
    QPoint at = m_ptNewTag;
    // An x of -1 means no place was chosen, so the tag goes 10 px into the visible area. Each time
    // a box sits exactly there, the place moves 10 px on and the scan restarts. With boxes at
    // (10,10) and (20,20) and no scroll, the tag lands at (30,30).
    if (at.x() == -1) {
        at = ScrollPosition() + QPoint(kNewTagStep, kNewTagStep);
        for (size_t i = 0; i < m_boxes.size(); ++i) {
            if (m_boxes[i].m_x == at.x() && m_boxes[i].m_y == at.y()) {
                at += QPoint(kNewTagStep, kNewTagStep);
                // ++i wraps this value to 0, so the scan starts again from the first box.
                i = static_cast<size_t>(-1);
            }
        }
    }
    AddTagAt(at.x(), at.y(), nullptr);
    // The chosen place is used once, then cleared.
    m_ptNewTag = QPoint(-1, -1);
}

// The box is built and measured before the note sees the tag, so the tag's size is the box's size
// plus 2. The box joins m_boxes only after the note accepts the tag.
bool CQuillonEditView::AddTagAt(int x, int y, const QString* text) {
    if (!HasPicture())
        return false;
    TagInfo tag;
    tag.x = x;
    tag.y = y;
    tag.text = (text ? *text : LoadString(IDS_NEW_TAG_TEXT)).toStdString();
    CAnnotationEdit box;
    box.InitFromTag(&tag, this);
    tag.width = box.m_cx + 2;
    tag.height = box.m_cy + 2;
    int iw = 0, ih = 0;
    m_pDoc->m_note.GetImageSize(iw, ih);
    // A note that has no image size yet takes the picture's.
    if (iw == 0 || ih == 0)
        m_pDoc->m_note.SetImageSize(m_pDoc->m_image.Width(), m_pDoc->m_image.Height());
    // A refused tag leaves the note as it was: the user is told, and nothing is marked changed.
    if (!AddTagToNote(tag))
        return false;
    SetDocumentModified();
    m_boxes.push_back(box);
    AfterBoxesChanged();
    SelectBox(m_nBoxes - 1);
    OnEditTag();
    if (m_pFindPanel)
        ShowFindPanel(1);
    return true;
}

// Must follow any change to m_boxes before m_nBoxes is used, as in SelectBox(m_nBoxes - 1) after
// adding a box.
void CQuillonEditView::AfterBoxesChanged() {
    m_nBoxes = static_cast<int>(m_boxes.size());
    AttachBoxRegions();
    UpdateBalloonTips();
    UpdateStatusText();
}

// ---- copy and paste

void CQuillonEditView::OnCopyTag() {
    CommandPrologue();
    if (SelectedValid())
        m_strCopiedTag = QString::fromStdString(m_boxes[m_nSelected].m_strText);
}

void CQuillonEditView::OnPasteTag() {
    CommandPrologue();
    // Pasting needs copied text and a chosen place. When both coordinates are -1, nothing happens.
    if (m_strCopiedTag.isEmpty() || (m_ptNewTag.x() == -1 && m_ptNewTag.y() == -1))
        return;
    const QString text = m_strCopiedTag;
    AddTagAt(m_ptNewTag.x(), m_ptNewTag.y(), &text);
}

// ---- deleting

void CQuillonEditView::OnDeleteKey(bool updateFindPanel) {
    // While a box is being edited, Delete goes to its editor rather than deleting the tag.
    if (SelectedValid() && m_boxes[m_nSelected].IsEditing()) {
        m_boxes[m_nSelected].SendKeyToEditor(Qt::Key_Delete);
        if (updateFindPanel)
            ShowFindPanelIfTags();
        return;
    }
    OnDeleteTag();
}

void CQuillonEditView::OnDeleteTag() {
    CommandPrologue();
    auto nothingSelected = [this] {
        ShowPrompt(this, LoadString(IDS_NO_TAG_SELECTED), LoadString(IDS_NO_TAG_SELECTED_CAPTION),
                   PromptButtons::Ok);
    };
    if (!SelectedValid() || !m_pDoc)
        return nothingSelected();
    const bool caption = m_boxes[m_nSelected].m_bCaption;
    // A tag can only be deleted with tags shown, and a hidden caption counts as nothing selected.
    if (!caption && !AskShowTags())
        return;
    if (caption && !m_bShowCaption)
        return nothingSelected();
    CAnnotationEdit& box = m_boxes[m_nSelected];
    box.CancelInPlaceEdit();
    // The old area is invalidated while the box still exists.
    InvalidateBox(m_nSelected);
    if (caption) {
        // The toggle is turned off before the caption is cleared and put back if the note refuses,
        // so a refusal changes nothing.
        const bool shown = m_bShowCaption;
        m_bShowCaption = false;
        if (!m_pDoc->m_note.SetCaption(CaptionInfo{})) {
            m_bShowCaption = shown;
            return;
        }
    } else if (!m_pDoc->m_note.RemoveTag(BoxToTagIndex(m_nSelected))) {
        return;
    }
    m_boxes.erase(m_boxes.begin() + m_nSelected);
    SetDocumentModified();
    // The same index stays selected, or the previous one when the last box went. With 3 boxes,
    // deleting index 2 selects 1; deleting the only box selects -1.
    const int selected = m_nSelected == static_cast<int>(m_boxes.size()) ? m_nSelected - 1 : m_nSelected;
    // Cleared before the recount, so nothing refers to the erased index.
    m_nSelected = -1;
    AfterBoxesChanged();
    SelectBox(selected);
    ShowFindPanelIfTags();
    ClearPresentationSteps();
    viewport()->update();
}

void CQuillonEditView::OnDeleteAll() {
    CommandPrologue();
    if (!HasPicture())
        return;
    if (ShowPrompt(window(), LoadString(IDS_DELETE_ALL), LoadString(IDS_DELETE_ALL_CAPTION),
                   PromptButtons::YesNo) != IDYES)
        return;
    // The caption toggle is saved so that RestoreCaptionState can bring it back.
    m_bShowCaptionBeforeDeleteAll = m_bShowCaption;
    m_pDoc->m_note.Clear();
    ClearPresentationSteps();
    // The boxes are rebuilt from the emptied note.
    LoadTagsFromNote();
    SetDocumentModified();
    ShowFindPanelIfTags();
    UpdateStatusText();
    viewport()->update();
}

void CQuillonEditView::RestoreCaptionState() {
    m_bShowCaption = m_bShowCaptionBeforeDeleteAll;
}

// ---- selecting and moving

void CQuillonEditView::OnNextTag() {
    CommandPrologue();
    const int n = static_cast<int>(m_boxes.size());
    if (n == 0)
        return;
    // Wraps from the last box to the first, and starts at the first when none is selected.
    const int next = m_nSelected < 0 || m_nSelected + 1 >= n ? 0 : m_nSelected + 1;
    SelectBox(next);
}

void CQuillonEditView::OnPrevTag() {
    CommandPrologue();
    const int n = static_cast<int>(m_boxes.size());
    if (n == 0)
        return;
    // Wraps from the first box to the last, and starts at the last when none is selected.
    const int prev = m_nSelected < 0 || m_nSelected - 1 < 0 ? n - 1 : m_nSelected - 1;
    SelectBox(prev);
}

void CQuillonEditView::OnMoveTag(int key) {
    CommandPrologue();
    if (!SelectedValid())
        return;
    if (m_boxes[m_nSelected].IsEditing()) {
        m_boxes[m_nSelected].SendKeyToEditor(key);
        return;
    }
    // Any key other than Up, Down or Left moves the box right by one.
    const QPoint step = key == Qt::Key_Up     ? QPoint(0, -1)
                        : key == Qt::Key_Down ? QPoint(0, 1)
                        : key == Qt::Key_Left ? QPoint(-1, 0)
                                              : QPoint(1, 0);
    MoveSelectedBox(step.x(), step.y());
    CommitBoxToNote(m_nSelected);
}

// ---- editing in place

void CQuillonEditView::OnEditTag() {
    if (!SelectedValid() || !IsBoxShown(m_nSelected))
        return;
    CAnnotationEdit& box = m_boxes[m_nSelected];
    box.BeginInPlaceEdit(ScrollPosition());
    // The box's rectangle is in content coordinates; subtracting the scroll position puts it in
    // viewport coordinates.
    viewport()->update(box.GetOuterRect().Offset(-ScrollPosition()).ToQRect());
}

void CQuillonEditView::OnCancelEdit() {
    if (!SelectedValid())
        return;
    CAnnotationEdit& box = m_boxes[m_nSelected];
    const bool editing = box.IsEditing();
    box.CancelInPlaceEdit();
    viewport()->update(box.GetOuterRect().Offset(-ScrollPosition()).ToQRect());
    // The closed editor had the keyboard: the view takes it back so that its keys keep working.
    if (editing)
        setFocus();
}

void CQuillonEditView::OnEndEdit() {
    if (!SelectedValid())
        return;
    CAnnotationEdit& box = m_boxes[m_nSelected];
    // The note is updated and the box remeasured only when the edit actually ends with a change.
    if (box.EndInPlaceEdit()) {
        CommitBoxToNote(m_nSelected);
        RemeasureBox(m_nSelected);
        setFocus();
    }
    viewport()->update(box.GetOuterRect().Offset(-ScrollPosition()).ToQRect());
}

// ---- the caption

void CQuillonEditView::OnShowCaption() {
    // When a caption box already exists, the toggle only ends its edit and repaints it. A new
    // caption is created only when none exists and the toggle turns on.
    CommandPrologue();
    m_bShowCaption = !m_bShowCaption;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        if (!m_boxes[i].m_bCaption)
            continue;
        if (m_boxes[i].EndInPlaceEdit()) {
            CommitBoxToNote(i);
            RemeasureBox(i);
        }
        InvalidateBox(i);
        viewport()->update();
        return;
    }
    if (!m_bShowCaption || !HasPicture())
        return;
    const QPoint s = ScrollPosition();
    // Starts as a 1 by 1 caption whose text matches the templates' "no caption" text, then is
    // edited in place at once.
    CaptionInfo caption{s.x() + kCaptionOffset, s.y() + kCaptionOffset, 1, 1, "Caption: None"};
    // A caption the note refuses keeps its place in the packet; the picture gets no caption, so
    // the note and the toggle go back to what they were and nothing counts as changed.
    const CQuillNote before = m_pDoc->m_note;
    NoteStatus status = NoteStatus::Ok;
    if (!m_pDoc->m_note.SetCaption(caption, &status)) {
        m_pDoc->m_note = before;
        m_bShowCaption = false;
        WarnIfPacketTooLarge(status);
        return;
    }
    SetDocumentModified();
    CAnnotationEdit box;
    box.InitFromCaption(&caption, this);
    m_boxes.push_back(box);
    AfterBoxesChanged();
    SelectBox(m_nBoxes - 1);
    OnEditTag();
    if (m_pFindPanel)
        ShowFindPanel(1);
}

// ---- callouts

void CQuillonEditView::OnCreateCallout() {
    CommandPrologue();
    if (!SelectedValid() || m_boxes[m_nSelected].m_bCaption)
        return;
    // The callout starts 10 px into the visible area as a 70 by 70 square and is written to the
    // note before it is activated.
    CTagRegion* region = m_boxes[m_nSelected].CreateRegion();
    const QPoint s = ScrollPosition();
    region->SetRect(s.x() + kCalloutOffset, s.y() + kCalloutOffset, kCalloutSize, kCalloutSize);
    CommitBoxToNote(m_nSelected);
    region->Activate();
    UpdateBalloonTips();
    viewport()->update();
}

void CQuillonEditView::OnActivateRegion() {
    CommandPrologue();
    if (!SelectedValid())
        return;
    if (CTagRegion* region = m_boxes[m_nSelected].GetRegion())
        region->Activate();
    viewport()->update();
}

void CQuillonEditView::OnDeleteCallout() {
    CommandPrologue();
    if (!SelectedValid() || !m_boxes[m_nSelected].GetRegion())
        return;
    m_boxes[m_nSelected].ReleaseRegion();
    CommitBoxToNote(m_nSelected);
    UpdateBalloonTips();
    viewport()->update();
}

// ---- snapping

int CQuillonEditView::SnapStep() const {
    // Returns 0 when the grid is hidden or its step is under 10. A step of 20 at zoom 1.5 gives
    // 30, and the result is never below 1.
    if (!m_bShowGrid || m_nGridStep < 10)
        return 0;
    // The grid as drawn: its lines lie step times the zoom apart.
    return std::max(1, static_cast<int>(m_nGridStep * m_fZoom));
}

namespace {

// Rounds c to the nearest multiple of g, halves up. With g=30, 44 gives 30 and 45 gives 60.
int Snap(int c, int g) {
    return g * ((c + g / 2) / g);
}

} // namespace

void CQuillonEditView::OnSnapTagToGrid() {
    CommandPrologue();
    const int g = SnapStep();
    if (!SelectedValid() || g == 0)
        return;
    CAnnotationEdit& box = m_boxes[m_nSelected];
    const int x = Snap(box.m_x, g), y = Snap(box.m_y, g);
    // A box already on the grid is neither marked moved nor written to the note.
    if (x == box.m_x && y == box.m_y)
        return;
    // Both the old place and the new one are repainted.
    InvalidateBox(m_nSelected);
    box.MoveTo(x, y);
    InvalidateBox(m_nSelected);
    m_bBoxMoved = true;
    CommitBoxToNote(m_nSelected);
}

void CQuillonEditView::OnSnapRegionToGrid() {
    CommandPrologue();
    const int g = SnapStep();
    if (!SelectedValid() || g == 0)
        return;
    CTagRegion* region = m_boxes[m_nSelected].GetRegion();
    if (!region)
        return;
    // Only the top-left corner is snapped; the region keeps its size.
    const int left = Snap(region->m_nLeft, g), top = Snap(region->m_nTop, g);
    if (left == region->m_nLeft && top == region->m_nTop)
        return;
    region->Invalidate();
    region->SetRect(left, top, region->m_nWidth, region->m_nHeight);
    region->Invalidate();
    viewport()->update();
    m_bBoxMoved = true;
    CommitBoxToNote(m_nSelected);
}
