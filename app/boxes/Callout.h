#pragma once

#include "app/boxes/Geometry.h"

#include <QPolygon>
#include <QRegion>
#include <optional>

// Sides of a box a callout leaves from: odd sides give vertical pointers, even ones horizontal.
enum CalloutSide : int { SideTop = 1, SideRight = 2, SideBottom = 3, SideLeft = 4 };

// P lies above the line through A and B (screen y grows downward); on a vertical line: on the segment.
bool IsAboveLine(QPoint p, QPoint a, QPoint b);

// Middle of the frame's side that faces the target, judged by the frame's diagonals.
QPoint CalloutAnchorPoint(const IntRect& frame, QPoint target, int* side);

// The plain triangle pointer of a balloon: tip at the target, base on the box's side.
QPolygon CalloutTriangle(QPoint target, QPoint anchor, int side, int cx, int cy);

// The zigzag band pointer of a balloon (2N + 1 points).
QPolygon CalloutZigzag(QPoint target, QPoint anchor, int side, int cx, int cy);
int ZigzagSegments(QPoint target, QPoint anchor, int side);

// The arrow head at the tip T of the line from A; none when A equals T.
std::optional<QPolygon> CalloutArrowHead(QPoint anchor, QPoint tip);

// The screen area a callout covers. Target and anchor are canvas points; scroll moves a view's band
// to client coordinates.
QRegion CalloutArea(QPoint target, QPoint anchor, QPoint scroll, bool previewOwner, bool balloon, int cx,
                    int cy);

// The bounding rectangle of the callout line grown by 5, in client coordinates.
IntRect CalloutBoundsRect(QPoint target, QPoint anchor, QPoint scroll);
