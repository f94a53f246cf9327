/*
 * Computes the thumbnail grid's cell sizes, column layout, hit testing, keyboard moves and the
 * rectangles where thumbnails and full pictures are drawn. ForSize feeds ComputeLayout, and both
 * results feed CellRect and HitTest.
 */
#include "organizer/ThumbGeometry.h"

#include <algorithm>

// Rounds up to the next of the five supported sizes; anything above 96 becomes 128.
int ThumbGeometry::RoundSize(int size) {
    if (size <= 32)
        return 32;
    if (size <= 48)
        return 48;
    if (size <= 64)
        return 64;
    if (size <= 96)
        return 96;
    return 128;
}

ThumbGeometry ThumbGeometry::ForSize(int s) {
    struct Row {
        int size, inset, border, label, gap;
    };
    static const Row rows[] = {
        {32, 2, 1, 16, 4}, {48, 2, 1, 18, 4}, {64, 4, 2, 21, 8}, {96, 4, 2, 22, 8}, {128, 5, 2, 22, 10},
    };
    const int rounded = RoundSize(s);
    for (const Row& r : rows)
        if (r.size == rounded)
            return {r.size, r.gap, r.inset, r.border, r.label, r.size + r.gap, r.size + r.label};
    return {};
}

ThumbLayout ComputeLayout(int clientWidth, int itemCount, const ThumbGeometry& g) {
    ThumbLayout l;
    if (g.cellWidth <= 0 || clientWidth <= 0)
        return l;
    l.columns = clientWidth / g.cellWidth;
    if (l.columns == 0)
        return l;
    l.leftOffset = (clientWidth % g.cellWidth) / 2;
    // Even with no items there is one row.
    l.rows = itemCount < l.columns ? 1 : (itemCount + l.columns - 1) / l.columns;
    l.contentHeight = l.rows * g.cellHeight;
    return l;
}

QRect CellRect(int index, const ThumbLayout& l, const ThumbGeometry& g, int scrollRows) {
    if (l.columns <= 0 || index < 0)
        return {};
    const int left = (index % l.columns) * g.cellWidth + l.leftOffset;
    const int top = (index / l.columns) * g.cellHeight + kThumbTopOffset - scrollRows * g.cellHeight;
    return {left, top, g.cellWidth, g.cellHeight};
}

int HitTest(QPoint p, int itemCount, const ThumbLayout& l, const ThumbGeometry& g, int scrollRows) {
    if (l.columns <= 0 || g.cellHeight <= 0)
        return -1;
    const int yOffset = -scrollRows * g.cellHeight;
    if (!(p.y() > yOffset && p.y() < yOffset + l.contentHeight))
        return -1;
    // Cells of scrolled-off rows are skipped, starting at scrollRows * columns.
    const int first = std::max(0, -yOffset * l.columns / g.cellHeight);
    for (int i = first; i < itemCount; ++i) {
        const QRect r = CellRect(i, l, g, scrollRows);
        // Cells are in row order, so once a cell starts below the point no later one can hold it.
        if (r.top() > p.y())
            break;
        if (p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() &&
            p.y() < r.top() + r.height())
            return i;
    }
    return -1;
}

int MoveLeft(int current, int count) {
    // Wraps from the first item to the last.
    return current - 1 < 0 ? count - 1 : current - 1;
}

int MoveRight(int current, int count) {
    return current + 1 >= count ? 0 : current + 1;
}

int MoveUp(int current, int count, int columns) {
    const int column = current % columns;
    if (current - columns >= 0)
        return current - columns;
    // Example: 10 items in 4 columns, item 1 moves up to 9 (min of 9 and 9). Item 3 moves to 9
    // too, since its column has no cell in the last row.
    int lastRow = count / columns;
    if (count % columns == 0)
        --lastRow;
    return std::min(lastRow * columns + column, count - 1);
}

int MoveDown(int current, int count, int columns) {
    const int column = current % columns;
    // Example with 10 items in 4 columns: item 8 is in the last row, so it moves to column 0. Item
    // 9 is the last and moves to column 1, and item 6 moves to 9.
    if (count <= columns || current == count - 1 || current / columns == count / columns)
        return column;
    return std::min(current + columns, count - 1);
}

QRect ThumbDrawRect(QSize picture, int s, QPoint o) {
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return {};
    // A picture that fits is drawn at its own size: a wide one is centred vertically, any other
    // horizontally.
    if (w <= s && h <= s) {
        if (w > h)
            return {o.x(), o.y() + (s - h) / 2, w, h};
        return {o.x() + (s - w) / 2, o.y(), w, h};
    }
    const float r = float(w) / float(h);
    // Ratios between 0.9 and 1.1 fill the square.
    if (r > 0.9f && r < 1.1f)
        return {o.x(), o.y(), s, s};
    if (r > 1.0f) {
        // Example: a 200 x 100 picture with s = 64 gives a height of 32 at y offset 16.
        const int dh = int(float(s) / r + 0.5f);
        return {o.x(), o.y() + std::max(0, (s - dh) / 2), s, dh};
    }
    const int dw = int(r * float(s) + 0.5f);
    return {o.x() + std::max(0, (s - dw) / 2), o.y(), dw, s};
}

QRect PresentationRect(QSize picture, QSize client) {
    const int w = picture.width();
    const int h = picture.height();
    const int W = client.width();
    const int H = client.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return {};
    // Smaller pictures are centred at their own size.
    if (w < W && h < H)
        return {(W - w) / 2, (H - h) / 2, w, h};
    const float r = float(w) / float(h);
    int dw = W;
    int dh = int(float(W) / r + 0.5f);
    // Fit to the width first, but fall back to the height for upright pictures or when the height
    // would overflow. Example: 1600 x 1200 in 800 x 800 gives {0, 100, 800, 600}, and 600 x 1200
    // gives {200, 0, 400, 800}.
    if (r <= 1.0f || dh > H) {
        dh = H;
        dw = int(float(H) * r + 0.5f);
        if (dw > W) {
            dw = W;
            dh = int(float(W) / r + 0.5f);
        }
    }
    return {std::max(0, (W - dw) / 2), std::max(0, (H - dh) / 2), dw, dh};
}
