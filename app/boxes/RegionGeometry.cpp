#include "app/boxes/RegionGeometry.h"

QRegion RegionGeometry::FrameRing() const {
    return QRegion(FrameRect().ToQRect()).subtracted(QRegion(Inner().ToQRect()));
}

QPoint RegionGeometry::Center() const {
    const IntRect f = FrameRect();
    return {(f.left + f.right) / 2, (f.top + f.bottom) / 2};
}

IntRect RegionGeometry::CenterMark() const {
    const QPoint c = Center();
    return {c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4};
}

IntRect RegionGeometry::Handle(int n) const {
    const int l = origin.x() + left;
    const int t = origin.y() + top;
    const int w = width;
    const int h = height;
    int x, y;
    switch (n) {
    case 1:
        x = l - 8, y = t + (h - 8) / 2;
        break;
    case 2:
        x = l + (w - 8) / 2, y = t - 8;
        break;
    case 3:
        x = l + w, y = t + (h - 8) / 2;
        break;
    case 4:
        x = l + (w - 8) / 2, y = t + h;
        break;
    case 5:
        x = l - 8, y = t - 8;
        break;
    case 6:
        x = l + w, y = t - 8;
        break;
    case 7:
        x = l - 8, y = t + h;
        break;
    case 8:
        x = l + w, y = t + h;
        break;
    default:
        return {};
    }
    return IntRect::FromSize(x, y, 8, 8);
}

int RegionGeometry::HandleAt(QPoint p) const {
    for (int n = 1; n <= 8; ++n)
        if (Handle(n).Contains(p))
            return n;
    return 0;
}

Qt::CursorShape HandleCursor(int handle) {
    switch (handle) {
    case 1:
    case 3:
        return Qt::SizeHorCursor;
    case 2:
    case 4:
        return Qt::SizeVerCursor;
    case 5:
    case 8:
        return Qt::SizeFDiagCursor;
    case 6:
    case 7:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}
