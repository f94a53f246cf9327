#pragma once

#include "app/boxes/Geometry.h"

#include <QBrush>
#include <QColor>
#include <QPolygon>
#include <QRegion>

class QPainter;

// Drawing that lands on the same pixels as the classic rectangle and ellipse calls, whose right and
// bottom edges are outside the shape. All of it draws with antialiasing off.

// The red-on-yellow stripes of selected boxes and shown regions (7 by 7, red where (x + y) % 3 == 0).
QBrush SelectionPatternBrush();
// Border and fill with the painter's own pen and brush.
void DrawRectangle(QPainter& p, const IntRect& r);
void DrawEllipse(QPainter& p, const IntRect& r);
// A 1-pixel border inside the rectangle.
void FrameRectangle(QPainter& p, const IntRect& r, const QColor& color);
void FillRegion(QPainter& p, const QRegion& region, const QBrush& brush);
// Inverts the pixels of a region (raster targets): doing it twice restores them.
void InvertRegion(QPainter& p, const QRegion& region);
void FillPolygon(QPainter& p, const QPolygon& polygon, const QBrush& brush, Qt::FillRule rule);
