#pragma once

#include "app/widgets/CRefCount.h"
#include "app/boxes/Geometry.h"
#include "app/boxes/RegionGeometry.h"

#include <QPoint>
#include <QRegion>

class AnnotationOwner;
class CAnnotationEdit;
class QPainter;

// The rectangle of the picture a tag points at, while it is edited: drawn as a frame with eight
// resize handles and a centre mark, moved and resized with the mouse. Shared by copies of its box.
class CTagRegion : public CRefCount {
public:
    CTagRegion() = default;

    void Attach(AnnotationOwner* pView, CAnnotationEdit* pBox);
    void SetPreviewOwner(AnnotationOwner* pOwner) { m_pPreviewOwner = pOwner; }
    bool SetRect(int left, int top, int width, int height);

    IntRect GetFrameRect() const { return Geometry().FrameRect(); }
    QPoint GetCenter() const { return Geometry().Center(); }
    IntRect GetCenterMarkRect() const { return Geometry().CenterMark(); }
    IntRect GetHandleRect(int handle, bool onScreen) const;
    bool GetFrameRegion(QRegion* rgn, bool onScreen) const;
    bool HitTestFrame(QPoint canvasPoint) const;

    bool BeginDrag(QPoint canvasPoint, bool* hit);
    bool Drag(QPoint clientPoint, bool* changed);
    bool EndDrag();
    bool IsActive() const { return m_bActive; }
    void SetHovered();
    void Deactivate();
    void Activate();
    bool UpdateCursor(QPoint clientPoint);
    bool Invalidate();
    void Draw(QPainter& dc, bool withCenterMark);

    RegionGeometry Geometry() const;
    QPoint Origin() const;
    QPoint Scroll() const;

    int32_t m_nHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_nTop = 0;
    int32_t m_nLeft = 0;
    bool m_bActive = false;
    bool m_bHovered = false;
    AnnotationOwner* m_pPreviewOwner = nullptr;
    AnnotationOwner* m_pView = nullptr;
    bool m_bMoving = false;
    QPoint m_ptGrab;
    int32_t m_nHandle = 0;
    CAnnotationEdit* m_pBox = nullptr;

private:
    bool TryCenterMark(QPoint p, bool* hit);
    bool TryHandles(QPoint p);
    void StartMove(QPoint grab);
    void MoveTo(QPoint mouse);
    void ResizeTo(QPoint mouse);
};
