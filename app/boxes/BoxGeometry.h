#pragma once

#include "app/boxes/Geometry.h"

// Where the parts of a tag or caption box lie, in canvas coordinates (display units plus origin).
struct BoxGeometry {
    QPoint origin; // canvas position of the picture's top-left corner
    int x = 0;     // text area, relative to the picture
    int y = 0;
    int cx = 0; // measured text width and height
    int cy = 0;
    bool balloon = false;

    IntRect TextArea() const { return IntRect::FromSize(origin.x() + x, origin.y() + y, cx, cy); }
    IntRect BoxRect() const { return TextArea().Inflated(1, 1); }
    IntRect FrameRect() const { return TextArea().Inflated(3, 3); }
    IntRect OuterRect() const;
    IntRect BalloonRect() const;
    IntRect BalloonEllipse() const;
    // The selection halo drawn around a selected balloon.
    IntRect BalloonHalo() const { return BalloonEllipse().Inflated(4, 4); }
    IntRect AnchorSquare() const;
};

// Grows a rectangle by 23 % of its own width and height (each rounded toward zero).
IntRect GrowByBalloonMargin(const IntRect& r);

// The box's hit test: the frame rectangle, and for a balloon also the ellipse around it.
bool HitTestBox(const IntRect& frame, bool balloon, QPoint p);
