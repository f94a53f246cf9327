#pragma once

#include <QPoint>
#include <QRect>

// A rectangle as the drawing code thinks of it: left and top inside, right and bottom just outside.
// Keeps edge arithmetic exact where QRect's inclusive right()/bottom() would be off by one.
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(QPoint p) const {
        return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
    constexpr IntRect Inflated(int dx, int dy) const {
        return {left - dx, top - dy, right + dx, bottom + dy};
    }
    constexpr IntRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    constexpr IntRect Offset(QPoint d) const { return Offset(d.x(), d.y()); }
    constexpr QPoint TopLeft() const { return {left, top}; }
    constexpr bool operator==(const IntRect&) const = default;

    // The same pixels as a QRect (fills and outlines drawn with antialiasing off).
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static IntRect FromQRect(const QRect& r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    static constexpr IntRect FromSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
};
