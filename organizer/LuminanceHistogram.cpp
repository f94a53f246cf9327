/*
 * Counts the luminance of a QImage's pixels into 256 bins and turns the counts into bar rectangles
 * for drawing. Count fills bins and sets counted only for grey 8-bit and 24/32-bit RGB formats.
 * Bars reads both and draws nothing for a histogram that was not counted.
 */
#include "organizer/LuminanceHistogram.h"

#include <algorithm>
#include <cmath>

LuminanceHistogram LuminanceHistogram::Count(const QImage& picture) {
    LuminanceHistogram histogram;
    if (picture.isNull())
        return histogram;
    const int w = picture.width();
    const int h = picture.height();
    switch (picture.format()) {
    case QImage::Format_Grayscale8:
        for (int y = 0; y < h; ++y) {
            const uchar* row = picture.constScanLine(y);
            for (int x = 0; x < w; ++x)
                ++histogram.bins[row[x]];
        }
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888: {
        // RGB888 rows are three bytes per pixel, but the loop reads 32-bit QRgb words, so such a
        // picture is converted to RGB32 first. The other two formats are read as they are.
        const QImage rgb = picture.format() == QImage::Format_RGB888 ? picture.convertToFormat(QImage::Format_RGB32)
                                                                     : picture;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const float luma = 0.587f * float(qGreen(row[x])) + 0.299f * float(qRed(row[x])) +
                                   0.114f * float(qBlue(row[x]));
                // Example: pure red (255, 0, 0) gives 0.299 * 255 = 76.245, plus 0.5 is 76.745,
                // which truncates to bin 76.
                const int bin = std::clamp(int(luma + 0.5f), 0, 255);
                ++histogram.bins[size_t(bin)];
            }
        }
        break;
    }
    default:
        // Other formats leave counted false, so Bars returns nothing for them.
        return histogram;
    }
    histogram.counted = true;
    return histogram;
}

std::vector<QRect> LuminanceHistogram::Bars(const QRect& area, int paneHeight) const {
    std::vector<QRect> bars;
    const int w = area.width() / 256;
    const std::uint32_t peak = *std::max_element(bins.begin(), bins.end());
    if (!counted || w <= 0 || peak == 0)
        return bars;
    // The width left over after 256 equal bars is split evenly on both sides. Example: 600 pixels
    // give w = 2 and a left margin of 88 / 2 = 44.
    const int left = area.left() + (area.width() % 256) / 2;
    const int baseline = paneHeight - 5;
    for (int i = 0; i < 256; ++i) {
        // The largest bin reaches paneHeight - 30. Example: paneHeight 130 and a bin at half the
        // peak give 50, a bar from y 75 down to the baseline 125.
        const float scaled = float(bins[size_t(i)]) * float(paneHeight - 30) / float(peak);
        const int height = int(scaled + 0.5f);
        if (height <= 0)
            continue;
        bars.emplace_back(left + i * w, baseline - height, w, height);
    }
    return bars;
}
