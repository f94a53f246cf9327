/*
 * Keeps a tag's rectangle over the picture and lets the mouse move it, or resize it by one of
 * eight handles, on a view or on a preview owner. Coordinates are stored relative to the owner's
 * image origin; a view also scrolls, so screen points are turned into canvas points by adding its
 * scroll position, while a preview has none. A drag runs BeginDrag, then Drag for each mouse move,
 * then EndDrag, with the hovered, active and moving flags, the handle number and the grab offset
 * carrying the state between those calls.
 */
#include "app/boxes/CTagRegion.h"

#include "app/boxes/AnnotationOwner.h"
#include "app/boxes/Colors.h"
#include "app/boxes/GdiDraw.h"

#include <QPainter>

namespace {
const QColor kMarkColor = ColorRefToQColor(0xFFFF00);
}

void CTagRegion::Attach(AnnotationOwner* pView, CAnnotationEdit* pBox) {
    m_pView = pView;
    m_pBox = pBox;
}

bool CTagRegion::SetRect(int left, int top, int width, int height) {
    m_nLeft = left;
    m_nTop = top;
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

// The view's origin wins over the preview owner's; with neither attached the region sits at the
// canvas origin.
QPoint CTagRegion::Origin() const {
    if (m_pView)
        return m_pView->ImageOrigin();
    if (m_pPreviewOwner)
        return m_pPreviewOwner->ImageOrigin();
    return {};
}

QPoint CTagRegion::Scroll() const {
    return m_pView ? m_pView->ScrollPosition() : QPoint();
}

RegionGeometry CTagRegion::Geometry() const {
    return {Origin(), m_nLeft, m_nTop, m_nWidth, m_nHeight};
}

IntRect CTagRegion::GetHandleRect(int handle, bool onScreen) const {
    const IntRect r = Geometry().Handle(handle);
    if (r.IsEmpty() || !onScreen || !m_pView)
        return r;
    return r.Offset(-Scroll());
}

bool CTagRegion::GetFrameRegion(QRegion* rgn, bool onScreen) const {
    if (!rgn)
        return false;
    *rgn = Geometry().FrameRing();
    if (onScreen && m_pView)
        rgn->translate(-Scroll());
    return true;
}

bool CTagRegion::HitTestFrame(QPoint canvasPoint) const {
    return Geometry().RingContains(canvasPoint);
}

void CTagRegion::StartMove(QPoint grab) {
    m_bHovered = m_bActive = m_bMoving = true;
    m_ptGrab = grab;
}

bool CTagRegion::TryCenterMark(QPoint p, bool* hit) {
    if (!Geometry().CenterMark().Contains(p))
        return false;
    const QPoint topLeft(m_nLeft, m_nTop);
    // The grab offset is taken from a canvas point, but MoveTo later gets screen points: with
    // scroll S, dragging the same point on screen, p - S, gives p - S - Origin - grab - S, which
    // is the unchanged top-left, hence the doubled scroll here.
    StartMove(m_pView ? p - topLeft - 2 * Scroll() - Origin() : p - topLeft - Origin());
    *hit = true;
    Invalidate();
    return true;
}

bool CTagRegion::TryHandles(QPoint p) {
    const int handle = Geometry().HandleAt(p);
    if (handle == 0)
        return false;
    m_nHandle = handle;
    // Stores where inside the handle the press landed, plus the scroll, which ResizeTo subtracts
    // again.
    m_ptGrab = p - Geometry().Handle(handle).TopLeft() + Scroll();
    m_bMoving = false;
    return true;
}

// Returns false only without a place to report a hit, or when every region is shown and the press
// misses both the frame and the centre mark.
bool CTagRegion::BeginDrag(QPoint p, bool* hit) {
    if (!hit)
        return false;
    const QPoint topLeft(m_nLeft, m_nTop);
    if (m_pView && m_pView->ShowAllRegions()) {
        if (HitTestFrame(p)) {
            StartMove(p - 2 * Scroll() - Origin() - topLeft);
            *hit = true;
            Invalidate();
            // A press on a handle inside the frame turns the move just started into a resize,
            // since TryHandles clears m_bMoving.
            TryHandles(p);
            return true;
        }
        if (TryCenterMark(p, hit))
            return true;
        if (m_bActive || m_bMoving) {
            m_bHovered = m_bActive = m_bMoving = false;
            Invalidate();
        }
        return false;
    }
    if (m_pView) {
        if (TryCenterMark(p, hit))
            return true;
        if (m_pView->ShowRegions() && m_bHovered && m_bActive && HitTestFrame(p)) {
            *hit = true;
            if (TryHandles(p))
                return true;
            m_bMoving = true;
            m_ptGrab = p - 2 * Scroll() - Origin() - topLeft;
        }
        return true;
    }
    if (m_pPreviewOwner) {
        // In a preview the centre-mark result is not used; a press on the frame still decides the
        // drag.
        TryCenterMark(p, hit);
        if (HitTestFrame(p)) {
            *hit = true;
            m_bHovered = m_bActive = m_bMoving = true;
            if (TryHandles(p))
                return true;
            m_bMoving = true;
            m_ptGrab = p - Origin() - topLeft;
        }
        return true;
    }
    return true;
}

void CTagRegion::MoveTo(QPoint q) {
    const QPoint origin = Origin();
    const QPoint topLeft = q - origin - m_ptGrab - Scroll();
    m_nLeft = topLeft.x();
    m_nTop = topLeft.y();
    // Keep the region reachable when it was dragged past the canvas origin.
    if (m_nLeft + m_nWidth < -origin.x())
        m_nLeft = m_nWidth - origin.x();
    if (m_nTop + m_nHeight < -origin.y())
        m_nTop = m_nHeight - origin.y();
}

void CTagRegion::ResizeTo(QPoint q) {
    const QPoint m = q + Scroll() - Origin();
    const QPoint g = m_ptGrab - Scroll();
    const int h = m_nHandle;
    // Handles 1, 5 and 7 move the left edge, 3, 6 and 8 the right, 2, 5 and 6 the top, and 4, 7
    // and 8 the bottom; moving the left or top edge changes the width or height by the same amount
    // so the opposite edge stays put.
    if (h == 1 || h == 5 || h == 7) {
        const int left = m.x() - g.x() + 8;
        m_nWidth += m_nLeft - left;
        m_nLeft = left;
    }
    if (h == 3 || h == 6 || h == 8)
        m_nWidth = m.x() - g.x() - m_nLeft;
    if (h == 2 || h == 5 || h == 6) {
        const int top = m.y() - g.y() + 8;
        m_nHeight += m_nTop - top;
        m_nTop = top;
    }
    if (h == 4 || h == 7 || h == 8)
        m_nHeight = m.y() - g.y() - m_nTop;
    // Dragging an edge past the opposite one leaves a zero size rather than a negative one.
    m_nWidth = std::max(m_nWidth, 0);
    m_nHeight = std::max(m_nHeight, 0);
}

bool CTagRegion::Drag(QPoint q, bool* changed) {
    if (!(m_bHovered && m_bActive))
        return true;
    // Fails only when neither a view nor a preview owner is attached.
    if (!UpdateCursor(q))
        return false;
    if (!m_bMoving && m_nHandle == 0)
        return true;
    // Invalidating before and after the change repaints both the old and the new frame.
    Invalidate();
    if (changed)
        *changed = true;
    if (m_bMoving)
        MoveTo(q);
    else
        ResizeTo(q);
    return Invalidate();
}

bool CTagRegion::EndDrag() {
    if (m_bHovered && m_bActive) {
        m_bMoving = false;
        m_nHandle = 0;
    }
    return true;
}

void CTagRegion::SetHovered() {
    if (m_bHovered)
        return;
    m_bHovered = true;
    Invalidate();
}

void CTagRegion::Deactivate() {
    if (!m_bHovered)
        return;
    m_bHovered = m_bActive = m_bMoving = false;
    m_nHandle = 0;
    Invalidate();
}

void CTagRegion::Activate() {
    m_bHovered = m_bActive = true;
    if (m_pView)
        m_pView->SetDocumentModified();
    Invalidate();
}

bool CTagRegion::UpdateCursor(QPoint q) {
    // Without a view of its own, a preview's region sets the cursor through its preview owner.
    AnnotationOwner* owner = m_pView ? m_pView : m_pPreviewOwner;
    if (!owner)
        return false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_bMoving) {
        shape = Qt::SizeAllCursor;
    } else if (m_nHandle != 0) {
        shape = HandleCursor(m_nHandle);
    } else {
        const QPoint canvas = q + Scroll();
        const int handle = Geometry().HandleAt(canvas);
        if (handle != 0)
            shape = HandleCursor(handle);
        else if (HitTestFrame(canvas))
            shape = Qt::SizeAllCursor;
    }
    owner->SetViewCursor(shape);
    return true;
}

bool CTagRegion::Invalidate() {
    AnnotationOwner* owner = m_pView ? m_pView : m_pPreviewOwner;
    if (!owner)
        return true;
    QRegion ring;
    GetFrameRegion(&ring, true);
    QRegion mark(GetCenterMarkRect().ToQRect());
    if (m_pView)
        mark.translate(-Scroll());
    owner->InvalidateArea(ring);
    owner->InvalidateArea(mark);
    return true;
}

void CTagRegion::Draw(QPainter& dc, bool withCenterMark) {
    const RegionGeometry g = Geometry();
    if (withCenterMark)
        dc.fillRect(g.CenterMark().ToQRect(), kMarkColor);
    // Without a view, during a presentation, or with all regions shown, the frame is drawn even
    // when not hovered or not active.
    const bool forced = !m_pView || m_pView->PresentationRunning() || m_pView->ShowAllRegions();
    if (m_pView && !m_pView->ShowRegions() && !forced)
        return;
    if (!m_bHovered && !forced)
        return;
    const QRegion ring = g.FrameRing();
    if (!m_bActive && !forced) {
        // A hovered but inactive region shows only an inverted ring, without handles.
        InvertRegion(dc, ring);
        return;
    }
    FillRegion(dc, ring, SelectionPatternBrush());
    if (m_bActive)
        for (int n = 1; n <= 8; ++n)
            dc.fillRect(g.Handle(n).ToQRect(), kMarkColor);
}
