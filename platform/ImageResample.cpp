// Separable bicubic resampling. Source rows are filtered horizontally on demand into a small ring
// of float rows, then each output row is a weighted sum of the ring, so memory stays a few rows
// whatever the picture size. Reductions beyond 2:1 first halve with a 2x2 box filter, which keeps
// the kernel short without aliasing.

#include "platform/Image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {
namespace {

// Catmull-Rom cubic: weight 1 at distance 0, 0 at distances 1 and 2 and beyond, so an unscaled
// sample passes through unchanged; at distance 0.5 it gives 1.5·0.125 − 2.5·0.25 + 1 = 0.5625, and
// between 1 and 2 the lobe is negative, which makes edges ring.
float CatmullRom(float x) {
    x = std::fabs(x);
    if (x < 1.0f)
        return 1.5f * x * x * x - 2.5f * x * x + 1.0f;
    if (x < 2.0f)
        return -0.5f * x * x * x + 2.5f * x * x - 4.0f * x + 2.0f;
    return 0.0f;
}

// Taps of one output coordinate: source indexes first..first+weights.size()-1 (clamped at use).
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

// When shrinking, the kernel is widened by the scale so each output pixel averages every source
// pixel it covers; when enlarging, stretch stays 1. Example: 100 to 50 gives scale 2, support 4;
// output 0 has centre 0.5, taps −3..4 (eight weights), the negative indexes being clamped later.
std::vector<Taps> MakeTaps(int sourceLength, int targetLength) {
    const float scale = static_cast<float>(sourceLength) / static_cast<float>(targetLength);
    const float stretch = std::max(scale, 1.0f);
    const float support = 2.0f * stretch;
    std::vector<Taps> all(static_cast<std::size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i) {
        // Maps output pixel centres onto source pixel centres, so both images' edges line up
        // rather than their first samples.
        const float center = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        const int first = static_cast<int>(std::floor(center - support)) + 1;
        const int last = static_cast<int>(std::floor(center + support));
        Taps& t = all[static_cast<std::size_t>(i)];
        t.first = first;
        float sum = 0.0f;
        for (int s = first; s <= last; ++s) {
            const float w = CatmullRom((static_cast<float>(s) - center) / stretch);
            t.weights.push_back(w);
            sum += w;
        }
        // Weights are normalised to sum to 1 so a flat colour stays exactly that colour, including
        // near edges where clamped taps repeat a pixel.
        if (sum != 0.0f)
            for (float& w : t.weights)
                w /= sum;
    }
    return all;
}

// Out-of-range taps repeat the edge pixel; length must be at least 1.
int ClampIndex(int i, int length) {
    return std::clamp(i, 0, length - 1);
}

// Halves both sides (rounding up) by averaging 2x2 blocks.
QImage HalveBox(const QImage& src) {
    // An odd last column or row is averaged with itself through the min() clamps below.
    const int w = (src.width() + 1) / 2, h = (src.height() + 1) / 2;
    QImage dst(w, h, src.format());
    for (int y = 0; y < h; ++y) {
        const auto* r0 = reinterpret_cast<const QRgb*>(src.constScanLine(std::min(2 * y, src.height() - 1)));
        const auto* r1 =
            reinterpret_cast<const QRgb*>(src.constScanLine(std::min(2 * y + 1, src.height() - 1)));
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, src.width() - 1);
            const QRgb a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
            // The +2 rounds the four-sample mean to nearest instead of down.
            out[x] = qRgba((qRed(a) + qRed(b) + qRed(c) + qRed(d) + 2) / 4,
                           (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d) + 2) / 4,
                           (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d) + 2) / 4,
                           (qAlpha(a) + qAlpha(b) + qAlpha(c) + qAlpha(d) + 2) / 4);
        }
    }
    return dst;
}

// Writes four floats per entry of taps into out, left unclamped, so ringing can give values below
// 0 or above 255 until ToByte.
void FilterRow(const QRgb* src, int sourceWidth, const std::vector<Taps>& taps, float* out) {
    for (const Taps& t : taps) {
        float r = 0, g = 0, b = 0, a = 0;
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const QRgb p = src[ClampIndex(t.first + static_cast<int>(k), sourceWidth)];
            const float w = t.weights[k];
            r += w * qRed(p);
            g += w * qGreen(p);
            b += w * qBlue(p);
            a += w * qAlpha(p);
        }
        *out++ = r;
        *out++ = g;
        *out++ = b;
        *out++ = a;
    }
}

int ToByte(float v) {
    return static_cast<int>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

QImage ResampleDirect(const QImage& src, int width, int height) {
    const std::vector<Taps> across = MakeTaps(src.width(), width);
    const std::vector<Taps> down = MakeTaps(src.height(), height);
    // The ring holds as many horizontally filtered rows as the longest vertical tap list. One
    // output row's taps cover consecutive source rows, so slot sy % ringSize never collides inside
    // one sum, and rows shared with the next output row are reused instead of filtered again.
    std::size_t ringSize = 1;
    for (const Taps& t : down)
        ringSize = std::max(ringSize, t.weights.size());
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    std::vector<float> ring(ringSize * rowFloats);
    // Tags which source row each slot currently holds; −1 marks an empty slot.
    std::vector<int> ringRow(ringSize, -1);

    // Only the premultiplied format carries alpha here; otherwise alpha is written as 255.
    const bool alpha = src.format() == QImage::Format_ARGB32_Premultiplied;
    QImage dst(width, height, src.format());
    std::vector<float> acc(rowFloats);
    for (int y = 0; y < height; ++y) {
        const Taps& t = down[static_cast<std::size_t>(y)];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const int sy = ClampIndex(t.first + static_cast<int>(k), src.height());
            const std::size_t slot = static_cast<std::size_t>(sy) % ringSize;
            float* row = ring.data() + slot * rowFloats;
            if (ringRow[slot] != sy) {
                FilterRow(reinterpret_cast<const QRgb*>(src.constScanLine(sy)), src.width(), across, row);
                ringRow[slot] = sy;
            }
            const float w = t.weights[k];
            for (std::size_t i = 0; i < rowFloats; ++i)
                acc[i] += w * row[i];
        }
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float* p = acc.data() + static_cast<std::size_t>(x) * 4;
            const int a = alpha ? ToByte(p[3]) : 255;
            // premultiplied colour may not exceed its alpha after ringing of the kernel
            out[x] =
                qRgba(std::min(ToByte(p[0]), a), std::min(ToByte(p[1]), a), std::min(ToByte(p[2]), a), a);
        }
    }
    return dst;
}

} // namespace

// Returns a null image for a null source or a non-positive size. Alpha images are resampled
// premultiplied so transparent pixels do not bleed their colour into neighbours.
QImage ResampleBicubic(const QImage& source, int width, int height) {
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    QImage work = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
    // Halving continues only while both sides are at least four times the target. Example:
    // 1000×800 to 100×100 halves to 500×400, then 250×200, and the cubic pass does the remaining
    // 2.5:1 and 2:1.
    while (work.width() >= 4 * width && work.height() >= 4 * height)
        work = HalveBox(work);
    return ResampleDirect(work, width, height);
}

} // namespace platform
