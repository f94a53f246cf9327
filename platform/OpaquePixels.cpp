/*
 * Flattens an image onto white as RGB32, converting directly when it has no alpha.
 */
#include "platform/OpaquePixels.h"

namespace platform {

QImage OpaqueRgb32(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    const QImage premul = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < flat.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(premul.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < flat.width(); ++x) {
            const int a = qAlpha(src[x]);
            // Over white with premultiplied channels, c + 255 - a: premultiplied red 100 at alpha
            // 128 gives 227. Since c never exceeds a, the sum stays within 255.
            dst[x] = qRgb(qRed(src[x]) + 255 - a, qGreen(src[x]) + 255 - a, qBlue(src[x]) + 255 - a);
        }
    }
    return flat;
}

} // namespace platform
