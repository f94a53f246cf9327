#pragma once

// A picture of four flat quadrants (red, green, blue, white from the top left, row by row), so its
// colours survive JPEG compression and any reduction well enough to compare.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRgb>

namespace pvtest {

inline constexpr QRgb kQuadrantColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

inline QImage Quadrants(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(kQuadrantColours[0]));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(kQuadrantColours[1]));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(kQuadrantColours[2]));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(kQuadrantColours[3]));
    return img;
}

} // namespace pvtest
