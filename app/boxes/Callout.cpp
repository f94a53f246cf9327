#include "app/boxes/Callout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

bool IsAboveLine(QPoint p, QPoint a, QPoint b) {
    if (a.x() != b.x()) {
        const double k = static_cast<double>(a.y() - b.y()) / static_cast<double>(a.x() - b.x());
        return p.y() < a.y() + k * (p.x() - a.x());
    }
    const int lo = std::min(a.y(), b.y());
    const int hi = std::max(a.y(), b.y());
    return p.x() == a.x() && p.y() >= lo && p.y() <= hi;
}

QPoint CalloutAnchorPoint(const IntRect& frame, QPoint target, int* side) {
    IntRect r = frame;
    if (r.Width() > 5 && r.Height() > 5)
        r = r.Inflated(-1, -1);
    const bool up = IsAboveLine(target, {r.left, r.top}, {r.right, r.bottom});
    const bool left = IsAboveLine(target, {r.left, r.bottom}, {r.right, r.top});
    int s;
    QPoint anchor;
    if (up && left) {
        s = SideTop;
        anchor = {(r.left + r.right) / 2, r.top};
    } else if (up) {
        s = SideRight;
        anchor = {r.right, (r.top + r.bottom) / 2};
    } else if (left) {
        s = SideLeft;
        anchor = {r.left, (r.top + r.bottom) / 2};
    } else {
        s = SideBottom;
        anchor = {(r.left + r.right) / 2, r.bottom};
    }
    if (side)
        *side = s;
    return anchor;
}

namespace {

bool IsVertical(int side) {
    return side % 2 == 1;
}

// Half the pointer's base: a quarter of the box's extent along the side, capped, never 0.
int HalfBase(int extent, int cap, int capFrom, int whenZero) {
    if (extent >= capFrom)
        return cap;
    const int q = extent / 4;
    return q == 0 ? whenZero : q;
}

// Builds a point from coordinates along and across the pointer's axis.
QPoint AxisPoint(bool vertical, int along, int across) {
    return vertical ? QPoint(across, along) : QPoint(along, across);
}

} // namespace

QPolygon CalloutTriangle(QPoint target, QPoint anchor, int side, int cx, int cy) {
    if (IsVertical(side)) {
        const int d = HalfBase(cx, 20, 80, 4);
        return QPolygon({target, QPoint(anchor.x() - d, anchor.y()), QPoint(anchor.x() + d, anchor.y())});
    }
    const int d = HalfBase(cy, 10, 40, 2);
    return QPolygon({target, QPoint(anchor.x(), anchor.y() - d), QPoint(anchor.x(), anchor.y() + d)});
}

int ZigzagSegments(QPoint target, QPoint anchor, int side) {
    if (!IsVertical(side))
        return 10;
    const int d = std::abs(anchor.y() - target.y());
    if (d < 30)
        return 1;
    if (d < 50)
        return 3;
    if (d < 150)
        return 10;
    if (d < 250)
        return 15;
    return 20;
}

QPolygon CalloutZigzag(QPoint target, QPoint anchor, int side, int cx, int cy) {
    const bool vertical = IsVertical(side);
    const int n = ZigzagSegments(target, anchor, side);
    const int hb = HalfBase(vertical ? cx : cy, 20, 80, 4);
    std::vector<QPoint> p(2 * static_cast<size_t>(n) + 1);
    p[0] = target;
    const int tAlong = vertical ? target.y() : target.x();
    const int tAcross = vertical ? target.x() : target.y();
    const int aAlong = vertical ? anchor.y() : anchor.x();
    const int aAcross = vertical ? anchor.x() : anchor.y();
    p[n] = AxisPoint(vertical, aAlong, aAcross - hb);
    p[n + 1] = AxisPoint(vertical, aAlong, aAcross + hb);
    if (n > 1) {
        const int g = std::max(hb / n, 2);
        const int h = std::max(g / 2, 1);
        const int step = (aAlong - tAlong) / n;
        const int w = std::abs(step) / 2;
        const int q = (aAcross - tAcross) / n;
        for (int i = 1; i < n; ++i) {
            const int along = tAlong + i * step;
            const int across = tAcross + i * q;
            const int half = std::min(i * g, hb);
            int wobble = i * h;
            if (wobble > w)
                wobble = w == 0 ? 1 : w;
            const int signedWobble = i % 2 == 1 ? -wobble : wobble;
            p[i] = AxisPoint(vertical, along, across - half + signedWobble);
            p[2 * n + 1 - i] = AxisPoint(vertical, along, across + half + signedWobble);
        }
    }
    return QPolygon(QList<QPoint>(p.begin(), p.end()));
}

std::optional<QPolygon> CalloutArrowHead(QPoint anchor, QPoint tip) {
    if (anchor == tip)
        return std::nullopt;
    auto vertical = [&] {
        const int by = tip.y() < anchor.y() ? tip.y() + 8 : tip.y() - 8;
        return QPolygon({tip, QPoint(tip.x() - 3, by), QPoint(tip.x() + 3, by)});
    };
    auto horizontal = [&] {
        const int bx = tip.x() < anchor.x() ? tip.x() + 8 : tip.x() - 8;
        return QPolygon({tip, QPoint(bx, tip.y() - 3), QPoint(bx, tip.y() + 3)});
    };
    if (anchor.x() == tip.x())
        return vertical();
    if (anchor.y() == tip.y())
        return horizontal();
    const double dx = anchor.x() - tip.x();
    const double dy = anchor.y() - tip.y();
    const double len = std::sqrt(dx * dx + dy * dy);
    const double bx = tip.x() + 8.0 * dx / len;
    const double by = tip.y() + 8.0 * dy / len;
    if (by == static_cast<double>(tip.y()))
        return horizontal();
    const double px = -dy / len * 3.0;
    const double py = dx / len * 3.0;
    return QPolygon({tip, QPoint(static_cast<int>(bx + px), static_cast<int>(by + py)),
                     QPoint(static_cast<int>(bx - px), static_cast<int>(by - py))});
}

namespace {

QPolygon PreviewBalloonQuad(QPoint t, QPoint a, int l) {
    const bool left = t.x() < a.x();
    const bool above = t.y() < a.y();
    const int ax = a.x();
    const int ay = a.y();
    if (left && above)
        return QPolygon({t, {ax - l, ay + l}, {ax + l, ay + l}, {ax + l, ay - l}});
    if (left)
        return QPolygon({t, {ax - l, ay - l}, {ax + l, ay - l}, {ax + l, ay + l}});
    if (above)
        return QPolygon({t, {ax - l, ay - l}, {ax - l, ay + l}, {ax + l, ay + l}});
    return QPolygon({t, {ax - l, ay + l}, {ax - l, ay - l}, {ax + l, ay - l}});
}

QPolygon LineBand(QPoint t, QPoint a) {
    const int tx = t.x(), ty = t.y(), ax = a.x(), ay = a.y();
    if (tx < ax && ty < ay)
        return QPolygon({{tx - 6, ty}, {tx, ty - 6}, {ax + 6, ay}, {ax, ay + 6}});
    if (tx < ax)
        return QPolygon({{tx - 6, ty}, {tx, ty + 6}, {ax + 6, ay}, {ax, ay - 6}});
    if (ty < ay)
        return QPolygon({{tx, ty - 6}, {tx + 6, ty}, {ax, ay + 6}, {ax - 6, ay}});
    return QPolygon({{ax - 6, ay}, {ax, ay - 6}, {tx + 6, ty}, {tx, ty + 6}});
}

} // namespace

QRegion CalloutArea(QPoint target, QPoint anchor, QPoint scroll, bool previewOwner, bool balloon, int cx,
                    int cy) {
    QPolygon quad;
    if (previewOwner && balloon) {
        quad = PreviewBalloonQuad(target, anchor, std::max(cx, cy) / 3 + 10);
    } else {
        target -= scroll;
        anchor -= scroll;
        quad = LineBand(target, anchor);
    }
    QRegion area(quad, Qt::WindingFill);
    area += IntRect{anchor.x() - 4, anchor.y() - 4, anchor.x() + 4, anchor.y() + 4}.ToQRect();
    if (previewOwner)
        area += IntRect{target.x() - 10, target.y() - 10, target.x() + 10, target.y() + 10}.ToQRect();
    return area;
}

IntRect CalloutBoundsRect(QPoint target, QPoint anchor, QPoint scroll) {
    const IntRect r{std::min(anchor.x(), target.x()), std::min(anchor.y(), target.y()),
                    std::max(anchor.x(), target.x()), std::max(anchor.y(), target.y())};
    return r.Inflated(5, 5).Offset(-scroll);
}
