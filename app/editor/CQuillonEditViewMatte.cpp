// Mat commands of the editor view and the check that every output runs first: are all tags inside
// the mat, and is the picture shown at real size.

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/DialogResults.h"

#include <QRectF>

#include <cmath>

namespace {

constexpr std::uint32_t kZoomWarning = 2;
constexpr std::uint32_t kTagsOutside = 4;

// The size a box is saved with, in picture pixels: the note's width and height of it, else its
// measured text and border.
QSizeF SavedBoxSize(CQuillonEditView& view, int index) {
    const CAnnotationEdit& box = view.m_boxes[index];
    CQuillNote& note = view.GetDocument()->m_note;
    int32_t w = 0, h = 0;
    if (CaptionInfo caption; box.m_bCaption && note.GetCaption(caption)) {
        w = caption.width;
        h = caption.height;
    } else if (TagInfo tag; !box.m_bCaption && note.GetTag(view.BoxToTagIndex(index), tag)) {
        w = tag.width;
        h = tag.height;
    }
    return QSizeF(w > 0 ? w : box.m_cx + 2, h > 0 ? h : box.m_cy + 2);
}

// A box's top-left corner in picture pixels as it is saved: the note's number for it while the box
// stands where the note has it (exact at any zoom; a box at the picture's edge is inside it), else
// its place at the zoom.
QPointF SavedBoxPlace(CQuillonEditView& view, int index) {
    const CAnnotationEdit& box = view.m_boxes[index];
    CQuillNote& note = view.GetDocument()->m_note;
    int32_t x = 0, y = 0;
    if (CaptionInfo caption; box.m_bCaption) {
        if (note.GetCaption(caption) && caption.x == box.m_x && caption.y == box.m_y &&
            note.GetStoredCaptionPos(x, y))
            return QPointF(x, y);
    } else if (TagInfo tag; note.GetTag(view.BoxToTagIndex(index), tag) && tag.x == box.m_x &&
                            tag.y == box.m_y && note.GetStoredTagPos(view.BoxToTagIndex(index), x, y)) {
        return QPointF(x, y);
    }
    return QPointF(box.m_x / double(view.m_fZoom), box.m_y / double(view.m_fZoom));
}

// A box in picture pixels: its place and its size; a balloon reaches a quarter of the size beyond
// the box on every side.
QRectF BoxInPicture(QPointF place, QSizeF size, bool balloons) {
    const double w = size.width();
    const double h = size.height();
    QRectF r(place, QSizeF(w, h));
    if (balloons)
        r.adjust(-w / 4, -h / 4, w / 4, h / 4);
    return r;
}

bool Inside(const QRectF& r, const RECT& mat) {
    return r.left() >= mat.left && r.top() >= mat.top && r.right() <= mat.right && r.bottom() <= mat.bottom;
}

struct MessageBits {
    std::uint32_t flags = 0;
    std::uint32_t defaults = 0;
};

MessageBits& FallbackBits() {
    static MessageBits bits;
    return bits;
}

std::uint32_t& Flags() {
    if (CQuillonEditApp* app = AfxGetApp())
        return app->m_nMessageFlags;
    return FallbackBits().flags;
}

std::uint32_t& Defaults() {
    if (CQuillonEditApp* app = AfxGetApp())
        return app->m_nMessageDefaults;
    return FallbackBits().defaults;
}

// Asks once; the "don't show again" answer is remembered in the bit. Yes is IDOK, No IDNO_MESSAGEBOX.
int AskRemembered(QWidget* owner, int kind, std::uint32_t bit) {
    CDlgMessageBox box(owner);
    box.m_nKind = kind;
    const int answer = CQuillonEditView::RunDialog(box);
    if (answer != IDCANCEL && box.m_bDontShow) {
        Flags() |= bit;
        if (answer == IDOK)
            Defaults() |= bit;
        else
            Defaults() &= ~bit;
    }
    return answer;
}

} // namespace

void CQuillonEditView::OnResetMatte() {
    CommandPrologue();
    if (!HasPicture())
        return;
    int dw = 0, dh = 0;
    m_pDoc->m_note.GetDisplaySize(dw, dh);
    m_matte.SetRect(0, 0, dw, dh);
    m_pDoc->m_note.SetMatte(0, 0, dw, dh, false);
    SetDocumentModified();
    RecalcLayout();
    UpdateBalloonTips();
    viewport()->update();
}

// In picture pixels, so the check below finds every box inside afterwards at any zoom. Below real
// size the boxes look larger against the picture; the mat covers them as they look.
void CQuillonEditView::OnAutoResizeMatte() {
    CommandPrologue();
    if (!HasPicture())
        return;
    CQuillNote& note = m_pDoc->m_note;
    QRectF fit(0, 0, m_pDoc->m_image.Width(), m_pDoc->m_image.Height());
    const double extent = 1.0 / std::min(m_fZoom, 1.0f);
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        const CAnnotationEdit& box = m_boxes[i];
        const QSizeF saved = SavedBoxSize(*this, i);
        const QSizeF shown((box.m_cx + 2) * extent, (box.m_cy + 2) * extent);
        fit = fit.united(BoxInPicture(SavedBoxPlace(*this, i), saved.expandedTo(shown), m_bBalloons));
    }
    note.SetMatte(static_cast<int32_t>(std::floor(fit.left())), static_cast<int32_t>(std::floor(fit.top())),
                  static_cast<int32_t>(std::ceil(fit.right())), static_cast<int32_t>(std::ceil(fit.bottom())),
                  true);
    const RECT m = note.GetMatte();
    m_matte.SetRect(m.left, m.top, m.right, m.bottom);
    SetDocumentModified();
    RecalcLayout();
    UpdateBalloonTips();
    viewport()->update();
}

bool CQuillonEditView::CheckTagsInsideMatte(MatteCheck caller) {
    if (!m_pDoc)
        return false;
    // The zoom matters only where tags are drawn into pixels; a saved annotation does not depend on it.
    if (caller == MatteCheck::Output && std::fabs(m_fZoom - 1.0f) > 0.01f && !m_boxes.empty()) {
        if ((Flags() & kZoomWarning) == 0) {
            if (AskRemembered(window(), CDlgMessageBox::ZoomedImage, kZoomWarning) != IDOK)
                return false;
        } else if ((Defaults() & kZoomWarning) == 0) {
            return false;
        }
    }
    // Boxes and mat in picture pixels, boxes at the size they are saved with: the answer does not
    // depend on the zoom, nor on rounding to it.
    CommitTagsToNote();
    const RECT mat = m_pDoc->m_note.GetStoredMatte();
    bool asked = false;
    int batch = 0;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        if (m_boxes[i].EndInPlaceEdit())
            CommitBoxToNote(i);
        if (Inside(BoxInPicture(SavedBoxPlace(*this, i), SavedBoxSize(*this, i), m_bBalloons), mat))
            continue;
        if (!asked) {
            batch = m_pDoc->AskBatchAnswer(2);
            asked = true;
        }
        if (batch == 1) {
            OnAutoResizeMatte();
            continue;
        }
        if (batch == 2)
            continue;
        if (batch == -1)
            return false;
        if ((Flags() & kTagsOutside) == 0) {
            const int answer = AskRemembered(window(), CDlgMessageBox::TagsOutsideMat, kTagsOutside);
            if (answer == IDCANCEL)
                return false;
            if (answer == IDOK)
                OnAutoResizeMatte();
            return true;
        }
        if (Defaults() & kTagsOutside) {
            OnAutoResizeMatte();
            return true;
        }
    }
    return true;
}
