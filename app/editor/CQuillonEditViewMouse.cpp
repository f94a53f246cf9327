// Mouse input of the editor view: which object a click reaches (regions, the mat, anchor squares,
// boxes, links), the second click that opens the editor, and the context menu.

#include "app/editor/CQuillonEditView.h"

#include "app/boxes/CTagRegion.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CEVFindDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

// A region made from an anchor square is kAnchorRegionSize wide and high and centred on the box's
// point, so kAnchorRegionHalf must stay half of kAnchorRegionSize.
constexpr int kAnchorRegionHalf = 40;
constexpr int kAnchorRegionSize = 80;

} // namespace

// The tests run in a fixed order, and each one that takes the click returns: regions, then the
// mat, then the anchor squares of boxes without a region, then the boxes. A region's handle
// therefore wins over the mat, and the mat wins over a box under it.
void CQuillonEditView::OnLButtonDown(QPoint client) {
    if (m_bFindActive)
        ClearFindMarks(true);
    CommandPrologue();
    if (m_pFindPanel)
        m_pFindPanel->SetPanelMode(0);
    // Every hit test below uses canvas coordinates; only the caller's point is in client
    // coordinates.
    const QPoint canvas = ClientToCanvas(client);
    const int n = static_cast<int>(m_boxes.size());

    if (m_bShowTags) {
        bool anyHit = false;
        // The last box in m_boxes is tried first. A region counts as hit only when BeginDrag
        // returns true and also sets hit.
        for (int i = n - 1; i >= 0; --i) {
            CTagRegion* region = m_boxes[i].GetRegion();
            bool hit = false;
            if (!region || !region->BeginDrag(canvas, &hit) || !hit)
                continue;
            // With only some regions shown, the first region hit takes the click alone. With all
            // regions shown, every region under the point gets BeginDrag before the return.
            if (!m_bShowAllRegions)
                return;
            anyHit = true;
        }
        if (anyHit)
            return;
    }

    bool handled = false;
    // The mat sees the click only when no region took it.
    m_matte.OnButtonDown(canvas, &handled);
    if (handled)
        return;

    if (m_bShowTags) {
        for (int i = n - 1; i >= 0; --i) {
            CAnnotationEdit& box = m_boxes[i];
            // Only a non-caption box that has no region yet can turn its anchor square into a
            // region. The new region starts being dragged at once. For example, a box at (100, 50)
            // gets the region (60, 10, 80, 80).
            if (box.m_bCaption || box.GetRegion() || !box.HitTestAnchor(canvas))
                continue;
            CTagRegion* region = box.CreateRegion();
            region->SetRect(box.m_x - kAnchorRegionHalf, box.m_y - kAnchorRegionHalf, kAnchorRegionSize,
                            kAnchorRegionSize);
            bool hit = false;
            region->BeginDrag(canvas, &hit);
            // Creating the region changes the document, so it is marked modified even if the mouse
            // never moves.
            SetDocumentModified();
            UpdateBalloonTips();
            viewport()->update();
            return;
        }
    }

    // A click that reaches this point deactivates every region, including when it then lands on a
    // box.
    for (CAnnotationEdit& box : m_boxes)
        if (CTagRegion* region = box.GetRegion())
            region->Deactivate();

    const int index = HitBox(canvas, true);
    // A click on empty canvas clears the selection and ends any open edits.
    if (index < 0) {
        SelectBox(-1);
        EndOpenEdits(true);
        return;
    }
    CAnnotationEdit& box = m_boxes[index];
    const int link = box.HitTestLink(canvas);
    // A click on a link opens it and does not start a drag or change the selection.
    if (link >= 0) {
        box.OpenLink(link);
        return;
    }
    // The offset keeps the box in the same place relative to the cursor while it is dragged. A
    // click at (130, 70) on a box at (100, 50) gives (30, 20). OnLButtonUp reads m_nDragBox and
    // m_bBoxMoved.
    m_nDragBox = index;
    m_ptDragOffset = canvas - QPoint(box.m_x, box.m_y);
    m_bBoxMoved = false;
    // Only the previous selection is dropped here. The clicked box is selected in OnLButtonUp, so
    // that OnLButtonUp can tell a first click from a second one.
    if (SelectedValid() && m_nSelected != index) {
        // The other box's typed text is kept: a click never drops what was typed.
        if (m_boxes[m_nSelected].EndInPlaceEdit()) {
            // The note is committed and the box remeasured only when EndInPlaceEdit reports true.
            CommitBoxToNote(m_nSelected);
            RemeasureBox(m_nSelected);
        }
        m_boxes[m_nSelected].SetSelected(false);
        InvalidateBox(m_nSelected);
        m_nSelected = -1;
    }
}

void CQuillonEditView::OnLButtonUp(QPoint client) {
    // While a presentation runs, a button release changes nothing.
    if (m_bPresentation)
        return;
    const QPoint canvas = ClientToCanvas(client);
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        CTagRegion* region = m_boxes[i].GetRegion();
        // A region that is being moved, or resized through a handle (m_nHandle other than 0), ends
        // its drag here. Its box is committed only when EndDrag returns true.
        if (region && (region->m_bMoving || region->m_nHandle != 0) && region->EndDrag())
            CommitBoxToNote(i);
    }
    // IsDragging is read before EndDrag, so the answer describes the drag that is ending now.
    const bool matDragged = m_matte.IsDragging();
    m_matte.EndDrag();
    if (matDragged) {
        CommitTagsToNote();
        UpdateBalloonTips();
    }

    const int dragged = m_nDragBox;
    m_nDragBox = -1;
    // The drag index and the moved flag are both reset before anything else, so the next click
    // starts from a clean state.
    const bool moved = std::exchange(m_bBoxMoved, false);
    bool wasSelected = false;
    // The index is checked against the current number of boxes before it is used.
    if (dragged >= 0 && dragged < static_cast<int>(m_boxes.size())) {
        // A click that did not move the box changes nothing in the note.
        if (moved)
            CommitBoxToNote(dragged);
        wasSelected = dragged == m_nSelected;
        if (!wasSelected)
            SelectBox(dragged);
    }
    viewport()->update();
    // The editor opens only on a second click: a box was pressed, it did not move, and it was
    // already selected before this click. A first click only selects the box.
    if (moved || dragged < 0 || !wasSelected)
        return;
    // The release point must still lie over the selected box for the editor to open.
    if (SelectedValid() && m_boxes[m_nSelected].HitTest(canvas)) {
        EndOpenEdits(true);
        OnEditTag();
    }
}

void CQuillonEditView::OnEditorButtonUp(Qt::KeyboardModifiers, QPoint point) {
    // The modifiers are ignored, and the point goes straight to OnLButtonUp as a client point.
    OnLButtonUp(point);
}

// ---- context menu

std::unique_ptr<QMenu> CQuillonEditView::BuildContextMenu(QPoint client) {
    // The menu is parented to the view and owned by the returned pointer, so it is freed when the
    // caller drops that pointer.
    auto menu = std::make_unique<QMenu>(this);
    CMainFrame* frame = Frame();
    const QPoint canvas = ClientToCanvas(client);
    // The clicked box is selected before the commands' states are read: its commands act on it.
    const int hit = m_bShowTags ? HitBox(canvas, true) : -1;
    if (hit >= 0)
        SelectBox(hit);
    // Command states are refreshed after the selection changes, so the items' enabled states refer
    // to the clicked box.
    UpdateCommandStates();
    if (m_pDoc)
        m_pDoc->UpdateCommandStates();
    // Each item copies the enabled state of the frame's action with the same id and triggers that
    // action. When there is no frame or no such action, the item is enabled and calls
    // OnCommand(id) instead. Passing checked false leaves the item not checkable.
    auto add = [&](QMenu* into, int id, unsigned text, bool checked = false) {
        QAction* item = into->addAction(LoadString(text));
        item->setData(id);
        QAction* command = frame ? frame->Action(id) : nullptr;
        item->setEnabled(!command || command->isEnabled());
        if (checked) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        connect(item, &QAction::triggered, this, [this, id, command] {
            if (command)
                command->trigger();
            else
                OnCommand(id);
        });
    };
    // Separators carry data 0 and the colours submenu's action carries -1, so they never match a
    // command id.
    auto separator = [&] { menu->addSeparator()->setData(0); };

    const bool hasTags = HasTags();
    // Only a non-caption box whose region has a non-zero width and height counts as having a
    // region.
    const bool hasRegions = std::any_of(m_boxes.begin(), m_boxes.end(), [](const CAnnotationEdit& b) {
        const CTagRegion* r = b.GetRegion();
        return !b.m_bCaption && r && r->m_nWidth != 0 && r->m_nHeight != 0;
    });
    // The colours submenu and the fonts-and-colours item appear only when the caption, the mat or
    // the tags are shown.
    const bool anyShown = m_bShowCaption || m_matte.IsShown() || m_bShowTags;
    auto imageItems = [&] {
        add(menu.get(), ID_EDIT_COPY_IMAGE, IDS_CTX_COPY_IMAGE);
        add(menu.get(), ID_EDIT_PASTE_IMAGE, IDS_CTX_PASTE_IMAGE);
        add(menu.get(), ID_CLEAR_CLIPBOARD, IDS_CTX_CLEAR_CLIPBOARD);
        add(menu.get(), ID_DELETE_IMAGE, IDS_CTX_DELETE_IMAGE);
        separator();
    };
    auto captionItem = [&] {
        add(menu.get(), ID_SHOW_CAPTION, m_bShowCaption ? IDS_CTX_HIDE_CAPTION : IDS_CTX_SHOW_CAPTION);
    };
    auto matteItem = [&] {
        add(menu.get(), ID_SHOW_MATTE, m_matte.IsShown() ? IDS_CTX_HIDE_MATTE : IDS_CTX_SHOW_MATTE);
    };

    if (m_bShowTags) {
        // The click point is stored relative to m_ptImageOrigin. A click at canvas (300, 200) with
        // the origin at (20, 10) stores (280, 190).
        m_ptNewTag = canvas - m_ptImageOrigin;
        // A click on empty canvas gets the picture menu; a click on a box gets that box's menu.
        if (hit < 0) {
            add(menu.get(), ID_ADD_TAG, IDS_CTX_ADD_TAG);
            if (!m_strCopiedTag.isEmpty())
                add(menu.get(), ID_PASTE_TAG, IDS_CTX_PASTE_TAG);
            separator();
            imageItems();
            if (hasTags) {
                add(menu.get(), ID_SHOW_TAGS, IDS_CTX_HIDE_TAGS);
                add(menu.get(), ID_SHOW_TAGS_AS_BALLOONS, IDS_CTX_BALLOONS, m_bBalloons);
            }
            captionItem();
            if (hasRegions) {
                // Until all regions are shown, the menu offers both the show/hide regions toggle
                // and show all regions. Once all are shown, it offers only hide all regions.
                if (!m_bShowAllRegions) {
                    add(menu.get(), ID_SHOW_REGIONS,
                        m_bShowRegions ? IDS_CTX_HIDE_REGIONS : IDS_CTX_SHOW_REGIONS);
                    add(menu.get(), ID_SHOW_ALL_REGIONS, IDS_CTX_SHOW_ALL_REGIONS);
                } else {
                    add(menu.get(), ID_SHOW_ALL_REGIONS, IDS_CTX_HIDE_ALL_REGIONS);
                }
            }
            matteItem();
            // Reset and auto-resize are offered only when the click falls inside the shown mat's
            // band.
            if (m_matte.IsShown() && m_matte.PointInBand(canvas)) {
                add(menu.get(), ID_RESET_MATTE, IDS_CTX_RESET_MATTE);
                add(menu.get(), ID_AUTO_RESIZE_MATTE, IDS_CTX_AUTO_RESIZE_MATTE);
                separator();
            }
            if (!m_boxes.empty())
                add(menu.get(), ID_CUSTOMIZE_TAGS_PRESENTATION, IDS_CTX_CUSTOMIZE_PRESENTATION);
        } else {
            const CAnnotationEdit& box = m_boxes[hit];
            // A caption can only be deleted or edited; it has no copy or callout items.
            if (box.m_bCaption) {
                add(menu.get(), ID_DELETE_KEY, IDS_CTX_DELETE_CAPTION);
                add(menu.get(), ID_EDIT_TAG, IDS_CTX_EDIT_CAPTION);
            } else {
                add(menu.get(), ID_DELETE_KEY, IDS_CTX_DELETE_TAG);
                add(menu.get(), ID_EDIT_TAG, IDS_CTX_EDIT_TAG);
                add(menu.get(), ID_COPY_TAG, IDS_CTX_COPY_TAG);
                // A box without a region can get a callout. A box with one can have it deleted,
                // and activated only while regions are shown.
                if (!box.GetRegion()) {
                    add(menu.get(), ID_CREATE_CALLOUT, IDS_CTX_CREATE_CALLOUT);
                } else {
                    if (m_bShowRegions || m_bShowAllRegions)
                        add(menu.get(), ID_ACTIVATE_REGION, IDS_CTX_ACTIVATE_REGION);
                    add(menu.get(), ID_DELETE_CALLOUT, IDS_CTX_DELETE_CALLOUT);
                }
            }
            if (m_bShowGrid) {
                separator();
                add(menu.get(), ID_SNAP_TAG, IDS_CTX_SNAP_TAG);
                if (m_bShowRegions || m_bShowAllRegions)
                    add(menu.get(), ID_SNAP_REGION, IDS_CTX_SNAP_REGION);
            }
            // Adding to a step needs at least two steps, the same rule UpdateDialogCommandStates
            // uses.
            if (m_steps.size() > 1)
                add(menu.get(), ID_ADD_TAG_TO_PRESENTATION_STEP, IDS_CTX_ADD_TO_STEP);
            separator();
            add(menu.get(), ID_CUSTOMIZE_TAGS_PRESENTATION, IDS_CTX_CUSTOMIZE_PRESENTATION);
        }
    } else {
        // With tags hidden there are no box items, and the tags item shows them again.
        imageItems();
        if (hasTags)
            add(menu.get(), ID_SHOW_TAGS, IDS_CTX_SHOW_TAGS);
        captionItem();
        matteItem();
    }

    if (anyShown) {
        separator();
        QMenu* colors = menu->addMenu(LoadString(IDS_MENU_COLORS));
        colors->menuAction()->setData(-1);
        for (const auto& [id, text] : std::initializer_list<std::pair<int, unsigned>>{
                 {ID_TAG_COLOR, IDS_CMD_TAG_COLOR},
                 {ID_TAG_TEXT_COLOR, IDS_CMD_TAG_TEXT_COLOR},
                 {ID_CAPTION_COLOR, IDS_CMD_CAPTION_COLOR},
                 {ID_CAPTION_TEXT_COLOR, IDS_CMD_CAPTION_TEXT_COLOR},
                 {ID_CALLOUT_COLOR, IDS_CMD_CALLOUT_COLOR}})
            add(colors, id, text);
        add(menu.get(), ID_CUSTOMIZE_FONTS_COLORS, IDS_CTX_CUSTOMIZE_FONTS_COLORS);
    }
    // Saving a template needs tags, but applying one is always offered.
    if (hasTags)
        add(menu.get(), ID_SAVE_TEMPLATE, IDS_CTX_SAVE_TEMPLATE);
    add(menu.get(), ID_APPLY_TEMPLATE, IDS_CTX_APPLY_TEMPLATE);
    return menu;
}

void CQuillonEditView::OnContextMenu(QPoint client, QPoint global) {
    if (m_bFindActive)
        ClearFindMarks(true);
    CommandPrologue();
    // The find marks and the prologue run even when there is no picture and no menu follows.
    if (!HasPicture())
        return;
    std::unique_ptr<QMenu> menu = BuildContextMenu(client);
    // exec blocks until the menu closes; the menu is freed when this function returns.
    menu->exec(global);
}

void CQuillonEditView::contextMenuEvent(QContextMenuEvent* e) {
    // The event position is mapped into the viewport, which is the client space the mouse handlers
    // use.
    const QPoint client = viewport()->mapFrom(this, e->pos());
    OnContextMenu(client, e->globalPos());
}
