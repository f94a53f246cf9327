#include "app/boxes/BoxGeometry.h"

IntRect BoxGeometry::OuterRect() const {
    const IntRect frame = FrameRect();
    if (!balloon)
        return frame;
    return frame.Inflated(frame.Width() / 4 - 1, frame.Height() / 4 - 1);
}

IntRect BoxGeometry::BalloonRect() const {
    const IntRect text = TextArea();
    return balloon ? text.Inflated(cx / 4, cy / 4) : text;
}

IntRect GrowByBalloonMargin(const IntRect& r) {
    return r.Inflated(r.Width() * 23 / 100, r.Height() * 23 / 100);
}

IntRect BoxGeometry::BalloonEllipse() const {
    return GrowByBalloonMargin(BoxRect());
}

IntRect BoxGeometry::AnchorSquare() const {
    const int ax = origin.x() + x;
    const int ay = origin.y() + y;
    return {ax - 4, ay - 4, ax + 4, ay + 4};
}

bool HitTestBox(const IntRect& frame, bool balloon, QPoint p) {
    if (frame.Contains(p))
        return true;
    if (!balloon)
        return false;
    const int a = frame.Width() / 4;
    const int b = frame.Height() / 4;
    if (a <= 3 || b <= 3)
        return false;
    const IntRect grown = frame.Inflated(a - 4, b - 4);
    if (!grown.Contains(p))
        return false;
    const float cx = static_cast<float>((grown.left + grown.right) / 2);
    const float cy = static_cast<float>((grown.top + grown.bottom) / 2);
    const float rx = static_cast<float>(grown.Width() / 2);
    const float ry = static_cast<float>(grown.Height() / 2);
    const float dx = (static_cast<float>(p.x()) - cx) / rx;
    const float dy = (static_cast<float>(p.y()) - cy) / ry;
    return dx * dx + dy * dy < 1.0f;
}
