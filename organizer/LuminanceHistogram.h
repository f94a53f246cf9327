#pragma once

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

// The information pane's histogram: the luminance of every pixel of the preview picture counted in
// 256 bins, and the bars that show the counts.
struct LuminanceHistogram {
    std::array<std::uint32_t, 256> bins{};
    bool counted = false; // only 8-bit (grey) and 24-bit (colour) pictures are counted

    // Counts every pixel once: a grey picture by its value, a colour one by
    // trunc(float(0.587 g + 0.299 r + 0.114 b) + 0.5).
    static LuminanceHistogram Count(const QImage& picture);

    // The bars in an area from the pane's height paneHeight: bar i at
    // left + (width mod 256) / 2 + i * w, w = width / 256, rising from y = paneHeight - 5 by
    // trunc(count * (paneHeight - 30) / peak + 0.5). Nothing when w or the peak is 0; a bar of no
    // height is left out.
    std::vector<QRect> Bars(const QRect& area, int paneHeight) const;
};
