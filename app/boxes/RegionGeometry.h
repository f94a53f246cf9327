#pragma once

#include "app/boxes/Geometry.h"

#include <QRegion>
#include <Qt>

// Where the parts of a tag region lie, in canvas coordinates: the rectangle is in display units and
// the origin is the picture's top-left corner on the canvas.
struct RegionGeometry {
    QPoint origin;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    IntRect Inner() const { return IntRect::FromSize(origin.x() + left, origin.y() + top, width, height); }
    IntRect FrameRect() const { return Inner().Inflated(8, 8); }
    QRegion FrameRing() const;
    bool RingContains(QPoint p) const { return FrameRect().Contains(p) && !Inner().Contains(p); }
    QPoint Center() const;
    IntRect CenterMark() const;
    // Handles 1 to 8 (left, top, right, bottom edge; then the corners); empty for other numbers.
    IntRect Handle(int n) const;
    // The first handle (1 to 8) that contains the point, or 0.
    int HandleAt(QPoint p) const;
};

Qt::CursorShape HandleCursor(int handle);
