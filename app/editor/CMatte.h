#pragma once

#include "annotation/GdiRecords.h"
#include "app/boxes/Geometry.h"

#include <QPoint>
#include <QRegion>
#include <Qt>

class AnnotationOwner;
class QPainter;

// The mat: a coloured margin around the picture, inside an 8-pixel band with eight resize handles.
// Positions are display units relative to the picture's top-left corner; the owner view gives the
// picture's canvas origin and the scroll position. The mat always contains the picture bounds.
class CMatte {
public:
    CMatte();
    virtual ~CMatte() = default;

    void SetOwner(AnnotationOwner* owner) { m_pOwner = owner; }

    IntRect GetRect() const { return {m_nLeft, m_nTop, m_nLeft + m_nWidth, m_nTop + m_nHeight}; }
    void SetRect(int left, int top, int right, int bottom);
    void SetImageBounds(int left, int top, int width, int height);
    IntRect GetImageBounds() const {
        return IntRect::FromSize(m_nImgLeft, m_nImgTop, m_nImgWidth, m_nImgHeight);
    }
    // Canvas coordinates.
    IntRect GetCanvasRect() const;
    IntRect GetOuterRect() const;
    // Handle 1 to 8 (left, top, right, bottom, then the corners clockwise from top-left); false and
    // the rectangle untouched for any other number.
    bool GetHandleRect(int handle, bool client, IntRect* out) const;

    bool IsShown() const { return m_bShown; }
    void Show();
    void Hide();
    bool IsDragging() const { return m_bMoving || m_nHandle != 0; }

    // Painter in canvas coordinates.
    void Draw(QPainter& dc) const;

    // Starts a move or resize when the canvas point lies in the band; sets handled then.
    void OnButtonDown(QPoint canvasPoint, bool* handled);
    // Continues a drag to the client point; sets changed when the mat moved.
    void OnMouseMove(QPoint clientPoint, bool* changed);
    void EndDrag();
    void UpdateCursor(QPoint clientPoint);
    bool PointInBand(QPoint canvasPoint) const;
    // The handle under a canvas point, 0 for none.
    int HandleAt(QPoint canvasPoint) const;

    COLORREF m_crColor = 0xFFFFFF;

private:
    void MoveTo(QPoint canvasPoint);
    void ResizeTo(QPoint canvasPoint);
    void InvalidateAll();
    QPoint Origin() const;
    QPoint Scroll() const;

    int32_t m_nHeight = 0;
    int32_t m_nWidth = 0;
    int32_t m_nTop = 0;
    int32_t m_nLeft = 0;
    int32_t m_nImgHeight = 0;
    int32_t m_nImgWidth = 0;
    int32_t m_nImgTop = 0;
    int32_t m_nImgLeft = 0;
    AnnotationOwner* m_pOwner = nullptr;
    bool m_bShown = false;
    bool m_bMoving = false;
    QPoint m_ptGrab;
    int32_t m_nHandle = 0;
};

// Handle cursors by handle number (1 to 8).
Qt::CursorShape MatteHandleCursor(int handle);

// The mat rectangle after dragging an edge or corner handle to (px, py) (display units), each axis
// kept only while the mat still contains the bounds.
IntRect ResizeMatte(const IntRect& matte, const IntRect& bounds, int handle, int px, int py);
// The mat moved to (left, top), pushed back so it still contains the bounds.
IntRect MoveMatte(const IntRect& matte, const IntRect& bounds, int left, int top);
