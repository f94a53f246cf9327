#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The grid's geometry as pure functions: cell sizes by thumbnail size, the layout of a client
// width, cell rectangles, the hit test, keyboard movement and where a thumbnail is drawn.

struct ThumbGeometry {
    int size = 64;
    int gap = 10;
    int inset = 5;
    int border = 2;
    int labelHeight = 20;
    int cellWidth = 74;
    int cellHeight = 86;

    // Rounded to 32, 48, 64, 96 or 128.
    static int RoundSize(int size);
    // The table's geometry of a rounded size.
    static ThumbGeometry ForSize(int roundedSize);
};

struct ThumbLayout {
    int columns = 0;
    int rows = 0;
    int leftOffset = 0;
    int contentHeight = 0;
};

constexpr int kThumbTopOffset = 2;

ThumbLayout ComputeLayout(int clientWidth, int itemCount, const ThumbGeometry& g);
// Cell i's rectangle with the content scrolled by scrollRows rows.
QRect CellRect(int index, const ThumbLayout& l, const ThumbGeometry& g, int scrollRows);
// The item under the point, or -1.
int HitTest(QPoint point, int itemCount, const ThumbLayout& l, const ThumbGeometry& g, int scrollRows);

// Keyboard movement from current among count items (count > 0, columns > 0); wraps as the grid does.
int MoveLeft(int current, int count);
int MoveRight(int current, int count);
int MoveUp(int current, int count, int columns);
int MoveDown(int current, int count, int columns);

// Where a finished thumbnail of the given size is drawn in the S x S box at origin; an empty
// rectangle when it cannot be drawn.
QRect ThumbDrawRect(QSize picture, int boxSize, QPoint origin);
// Where the presentation picture goes in a client of the given size.
QRect PresentationRect(QSize picture, QSize client);
