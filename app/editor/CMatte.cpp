#include "app/editor/CMatte.h"

#include "app/boxes/AnnotationOwner.h"
#include "app/boxes/Colors.h"
#include "app/boxes/RegionGeometry.h"
#include "app/shell/Settings.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kHandle = 8;
constexpr COLORREF kBandColor = 0xFF96BE;
constexpr COLORREF kHandleColor = 0xFFFF00;

bool MovesLeft(int h) {
    return h == 1 || h == 5 || h == 7;
}
bool MovesRight(int h) {
    return h == 3 || h == 6 || h == 8;
}
bool MovesTop(int h) {
    return h == 2 || h == 5 || h == 6;
}
bool MovesBottom(int h) {
    return h == 4 || h == 7 || h == 8;
}

} // namespace

Qt::CursorShape MatteHandleCursor(int handle) {
    // the mat's handles are numbered like a region's
    return HandleCursor(handle);
}

IntRect ResizeMatte(const IntRect& m, const IntRect& b, int handle, int px, int py) {
    IntRect r = m;
    if (MovesLeft(handle) && px <= b.left && m.right >= b.right)
        r.left = px;
    if (MovesRight(handle) && m.left <= b.left && px >= b.right)
        r.right = px;
    if (MovesTop(handle) && py <= b.top && m.bottom >= b.bottom)
        r.top = py;
    if (MovesBottom(handle) && m.top <= b.top && py >= b.bottom)
        r.bottom = py;
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

IntRect MoveMatte(const IntRect& m, const IntRect& b, int left, int top) {
    const int w = m.Width();
    const int h = m.Height();
    left = std::min(left, b.left);
    if (left + w < b.right)
        left = b.right - w;
    top = std::min(top, b.top);
    if (top + h < b.bottom)
        top = b.bottom - h;
    return IntRect::FromSize(left, top, w, h);
}

CMatte::CMatte() : m_bShown(ReadSettingDword(setting::Matte) != 0) {}

void CMatte::SetRect(int left, int top, int right, int bottom) {
    m_nLeft = left;
    m_nTop = top;
    m_nWidth = right - left;
    m_nHeight = bottom - top;
}

void CMatte::SetImageBounds(int left, int top, int width, int height) {
    m_nImgLeft = left;
    m_nImgTop = top;
    m_nImgWidth = width;
    m_nImgHeight = height;
}

QPoint CMatte::Origin() const {
    return m_pOwner ? m_pOwner->ImageOrigin() : QPoint();
}

QPoint CMatte::Scroll() const {
    return m_pOwner ? m_pOwner->ScrollPosition() : QPoint();
}

IntRect CMatte::GetCanvasRect() const {
    return GetRect().Offset(Origin());
}

IntRect CMatte::GetOuterRect() const {
    return GetCanvasRect().Inflated(kHandle, kHandle);
}

bool CMatte::GetHandleRect(int handle, bool client, IntRect* out) const {
    if (!out || handle < 1 || handle > 8)
        return false;
    const IntRect c = GetCanvasRect();
    const int x = c.left, y = c.top, w = m_nWidth, h = m_nHeight;
    QPoint p;
    switch (handle) {
    case 1:
        p = {x - kHandle, y + (h - kHandle) / 2};
        break;
    case 2:
        p = {x + (w - kHandle) / 2, y - kHandle};
        break;
    case 3:
        p = {x + w, y + (h - kHandle) / 2};
        break;
    case 4:
        p = {x + (w - kHandle) / 2, y + h};
        break;
    case 5:
        p = {x - kHandle, y - kHandle};
        break;
    case 6:
        p = {x + w, y - kHandle};
        break;
    case 7:
        p = {x - kHandle, y + h};
        break;
    default:
        p = {x + w, y + h};
        break;
    }
    if (client)
        p -= Scroll();
    *out = IntRect::FromSize(p.x(), p.y(), kHandle, kHandle);
    return true;
}

void CMatte::InvalidateAll() {
    if (m_pOwner)
        m_pOwner->InvalidateArea(QRegion());
}

void CMatte::Show() {
    if (m_bShown)
        return;
    m_bShown = true;
    WriteSettingDword(setting::Matte, 1);
    InvalidateAll();
}

void CMatte::Hide() {
    if (!m_bShown)
        return;
    EndDrag();
    m_bShown = false;
    WriteSettingDword(setting::Matte, 0);
    InvalidateAll();
}

void CMatte::Draw(QPainter& dc) const {
    if (!m_bShown)
        return;
    const IntRect mat = GetCanvasRect();
    const QRegion band = QRegion(GetOuterRect().ToQRect()).subtracted(QRegion(mat.ToQRect()));
    const QRegion area =
        QRegion(mat.ToQRect()).subtracted(QRegion(GetImageBounds().Offset(Origin()).ToQRect()));
    dc.save();
    dc.setClipRegion(band, Qt::IntersectClip);
    dc.fillRect(GetOuterRect().ToQRect(), ColorRefToQColor(kBandColor));
    dc.restore();
    for (int n = 1; n <= 8; ++n) {
        IntRect r;
        GetHandleRect(n, false, &r);
        dc.fillRect(r.ToQRect(), ColorRefToQColor(kHandleColor));
    }
    dc.save();
    dc.setClipRegion(area, Qt::IntersectClip);
    dc.fillRect(mat.ToQRect(), ColorRefToQColor(m_crColor));
    dc.restore();
}

bool CMatte::PointInBand(QPoint p) const {
    return GetOuterRect().Contains(p) && !GetCanvasRect().Contains(p);
}

int CMatte::HandleAt(QPoint p) const {
    for (int n = 1; n <= 8; ++n) {
        IntRect r;
        GetHandleRect(n, false, &r);
        if (r.Contains(p))
            return n;
    }
    return 0;
}

// The grab offset is kept as the pointer's distance from the point it drags (the mat's top-left
// corner for a move, the dragged edges for a resize), so the mat follows the pointer exactly.
void CMatte::OnButtonDown(QPoint p, bool* handled) {
    if (!handled || *handled || !m_bShown || !PointInBand(p))
        return;
    *handled = true;
    const IntRect c = GetCanvasRect();
    if (const int h = HandleAt(p)) {
        m_nHandle = h;
        m_bMoving = false;
        const int ex = MovesLeft(h) ? c.left : c.right;
        const int ey = MovesTop(h) ? c.top : c.bottom;
        m_ptGrab = p - QPoint(ex, ey);
    } else {
        m_bMoving = true;
        m_ptGrab = p - c.TopLeft();
    }
}

void CMatte::OnMouseMove(QPoint clientPoint, bool* changed) {
    if (!m_bShown)
        return;
    UpdateCursor(clientPoint);
    if (!IsDragging())
        return;
    if (changed)
        *changed = true;
    if (m_pOwner)
        m_pOwner->SetDocumentModified();
    const QPoint canvas = clientPoint + Scroll();
    if (m_bMoving)
        MoveTo(canvas);
    else
        ResizeTo(canvas);
    InvalidateAll();
}

void CMatte::MoveTo(QPoint canvas) {
    const QPoint topLeft = canvas - m_ptGrab - Origin();
    const IntRect r = MoveMatte(GetRect(), GetImageBounds(), topLeft.x(), topLeft.y());
    SetRect(r.left, r.top, r.right, r.bottom);
}

void CMatte::ResizeTo(QPoint canvas) {
    const QPoint edge = canvas - m_ptGrab - Origin();
    const IntRect r = ResizeMatte(GetRect(), GetImageBounds(), m_nHandle, edge.x(), edge.y());
    SetRect(r.left, r.top, r.right, r.bottom);
}

void CMatte::EndDrag() {
    if (!m_bShown)
        return;
    m_bMoving = false;
    m_nHandle = 0;
}

void CMatte::UpdateCursor(QPoint clientPoint) {
    if (!m_pOwner)
        return;
    const QPoint p = clientPoint + Scroll();
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_bMoving)
        shape = Qt::SizeAllCursor;
    else if (m_nHandle)
        shape = MatteHandleCursor(m_nHandle);
    else if (const int h = HandleAt(p))
        shape = MatteHandleCursor(h);
    else if (PointInBand(p))
        shape = Qt::SizeAllCursor;
    m_pOwner->SetViewCursor(shape);
}
