#include "app/boxes/GdiDraw.h"

#include <QImage>
#include <QPainter>

QBrush SelectionPatternBrush() {
    static const QImage pattern = [] {
        QImage img(7, 7, QImage::Format_RGB32);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                img.setPixel(x, y, (x + y) % 3 == 0 ? qRgb(255, 0, 0) : qRgb(255, 255, 0));
        return img;
    }();
    return QBrush(pattern);
}

namespace {

// A painter's outline covers one pixel more to the right and below than the rectangle it is given.
QRect OutlineRect(const IntRect& r) {
    return QRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

} // namespace

void DrawRectangle(QPainter& p, const IntRect& r) {
    if (r.IsEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (p.pen().style() == Qt::NoPen) {
        p.fillRect(r.ToQRect(), p.brush());
    } else {
        p.drawRect(OutlineRect(r));
    }
    p.restore();
}

void DrawEllipse(QPainter& p, const IntRect& r) {
    if (r.IsEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawEllipse(OutlineRect(r));
    p.restore();
}

void FrameRectangle(QPainter& p, const IntRect& r, const QColor& color) {
    if (r.IsEmpty())
        return;
    const int w = r.Width();
    const int h = r.Height();
    p.fillRect(QRect(r.left, r.top, w, 1), color);
    p.fillRect(QRect(r.left, r.bottom - 1, w, 1), color);
    p.fillRect(QRect(r.left, r.top, 1, h), color);
    p.fillRect(QRect(r.right - 1, r.top, 1, h), color);
}

void FillRegion(QPainter& p, const QRegion& region, const QBrush& brush) {
    for (const QRect& r : region)
        p.fillRect(r, brush);
}

void InvertRegion(QPainter& p, const QRegion& region) {
    p.save();
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const QRect& r : region)
        p.fillRect(r, Qt::black);
    p.restore();
}

void FillPolygon(QPainter& p, const QPolygon& polygon, const QBrush& brush, Qt::FillRule rule) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPolygon(polygon, rule);
    p.restore();
}
