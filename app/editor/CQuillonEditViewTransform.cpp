// Turning the picture, the size it is saved with, and fitting it to the window.

#include "app/editor/CQuillonEditView.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CResizeDlg.h"
#include "app/editor/EditViewGeometry.h"
#include "app/editor/WorkerWait.h"
#include "app/shell/CMainFrame.h"
#include "app/widgets/DialogResults.h"
#include "platform/ThreadHandover.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>

#include <cmath>
#include <thread>

namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

void CQuillonEditView::OnRotate(bool left) {
    CommandPrologue();
    if (!HasPicture() || m_bBusy)
        return;
    CommitTagsToNote();
    m_bBusy = true;
    auto blocker = std::make_shared<InputBlocker>();
    const platform::Image source = m_pDoc->m_image;
    const qint64 key = source.Pixels().cacheKey();
    QPointer<CQuillonEditView> self(this);
    std::thread([self, source, left, key, blocker] {
        platform::Image turned = source.Rotated(left ? -1 : 1);
        platform::PostTo(qApp, [self, turned = std::move(turned), left, key, blocker]() mutable {
            if (!self)
                return;
            self->m_bBusy = false;
            // Another picture may have been opened meanwhile: the turn belongs to the old one.
            if (self->HasPicture() && self->m_pDoc->m_image.Pixels().cacheKey() == key)
                self->ApplyRotation(left, std::move(turned));
        });
    }).detach();
}

void CQuillonEditView::ApplyRotation(bool left, platform::Image turned) {
    if (turned.IsNull())
        return;
    m_pDoc->m_image = std::move(turned);
    std::swap(m_pDoc->m_nOutWidth, m_pDoc->m_nOutHeight);
    CQuillNote& note = m_pDoc->m_note;
    if (left)
        note.RotateLeft();
    else
        note.RotateRight();
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->m_bPixelsChanged = true;
    // The turned picture, mat and boxes at the zoom the view had.
    ApplyZoom(m_fZoom, false);
}

void CQuillonEditView::OnResizeImage() {
    CommandPrologue();
    WaitCursor wait;
    CommitTagsToNote();
    if (!HasPicture())
        return;
    CResizeDlg dialog(window());
    dialog.m_nCurWidth = m_pDoc->m_nOutWidth;
    dialog.m_nCurHeight = m_pDoc->m_nOutHeight;
    // The mat as the merged picture has it, in picture pixels at any zoom.
    const IntRect mat = MatteInPicturePixels();
    dialog.m_nMatteWidth = mat.Width();
    dialog.m_nMatteHeight = mat.Height();
    QApplication::restoreOverrideCursor();
    const int answer = RunDialog(dialog);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (answer != IDOK)
        return;
    if (dialog.m_nNewWidth != m_pDoc->m_nOutWidth || dialog.m_nNewHeight != m_pDoc->m_nOutHeight ||
        dialog.m_nQuality != m_pDoc->m_nJpegQuality)
        SetDocumentModified();
    // Only the output changes: the pixels are scaled when the picture is saved.
    m_pDoc->m_nOutWidth = dialog.m_nNewWidth;
    m_pDoc->m_nOutHeight = dialog.m_nNewHeight;
    m_pDoc->m_nJpegQuality = dialog.m_nQuality;
    UpdateStatusText();
}

// Fits the picture, with its mat while that is shown, into the window without a scroll bar.
void CQuillonEditView::OnFitScreen() {
    CommandPrologue();
    SaveWindowPlacement();
    if (!HasPicture())
        return;
    WaitCursor wait;
    // The mat is measured at real size, where its rectangle is the note's own; it covers the
    // whole picture first.
    CommitTagsToNote();
    m_pDoc->m_note.FitMatteToImage();
    ApplyZoom(1.0f, false);
    const int w = m_pDoc->m_image.Width();
    const int h = m_pDoc->m_image.Height();
    // The whole area without scroll bars.
    const QSize area = contentsRect().size();
    if (w <= 0 || h <= 0 || area.isEmpty())
        return;
    double cw = w, ch = h, band = 0;
    if (m_matte.IsShown()) {
        // The mat in picture pixels: the larger overhang on each axis counts twice (the canvas is
        // symmetric), and its handle band is not scaled.
        const IntRect mat = m_matte.GetRect();
        const double z = m_fZoom;
        const double ox = std::max({0.0, -mat.left / z, mat.right / z - w});
        const double oy = std::max({0.0, -mat.top / z, mat.bottom / z - h});
        cw += 2 * ox;
        ch += 2 * oy;
        band = 2 * kMatteBand;
    }
    SetZoom(FitZoom(area, cw, ch, band));
    // Truncation of the mat and picture sizes may still leave a pixel over: step down until none.
    for (int i = 0; i < 20 && (horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0);
         ++i) {
        if (!SetZoom(m_fZoom * 0.99f))
            break;
    }
    m_bFitScreen = true;
    UpdateCommandStates();
}
