// Mat commands of the editor view and the check that every output runs first: are all tags inside
// the mat, and is the picture shown at real size.

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/DialogResults.h"

#include <cmath>

namespace {

constexpr std::uint32_t kZoomWarning = 2;
constexpr std::uint32_t kTagsOutside = 4;

// The box as merged output sees it: a balloon reaches a quarter of its size beyond the box.
IntRect OutputRect(const CAnnotationEdit& box, bool balloons, QPoint origin, bool lessOne) {
    IntRect r = box.GetFrameRect();
    if (balloons) {
        const int dx = r.Width() / 4 - (lessOne ? 1 : 0);
        const int dy = r.Height() / 4 - (lessOne ? 1 : 0);
        r = r.Inflated(dx, dy);
    }
    return r.Offset(-origin);
}

bool Inside(const IntRect& r, const IntRect& mat) {
    return r.left >= mat.left && r.top >= mat.top && r.right <= mat.right && r.bottom <= mat.bottom;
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

void CQuillonEditView::OnAutoResizeMatte() {
    CommandPrologue();
    if (!HasPicture())
        return;
    const QSize d = GetDisplayedImageSize();
    IntRect fit{0, 0, d.width(), d.height()};
    for (const CAnnotationEdit& box : m_boxes) {
        const IntRect r = OutputRect(box, m_bBalloons, m_ptImageOrigin, true);
        fit = {std::min(fit.left, r.left), std::min(fit.top, r.top), std::max(fit.right, r.right),
               std::max(fit.bottom, r.bottom)};
    }
    m_matte.SetRect(fit.left, fit.top, fit.right, fit.bottom);
    m_pDoc->m_note.SetMatte(fit.left, fit.top, fit.right, fit.bottom, false);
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
    const IntRect mat = m_matte.GetRect();
    bool asked = false;
    int batch = 0;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        if (m_boxes[i].EndInPlaceEdit())
            CommitBoxToNote(i);
        if (Inside(OutputRect(m_boxes[i], m_bBalloons, m_ptImageOrigin, false), mat))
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
