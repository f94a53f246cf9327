/*
 * Stateless helpers that turn picture sizes, zoom, the mat rectangle and the scroll position into
 * display and canvas sizes, offsets, a print placement and status text.
 */
#include "app/editor/EditViewGeometry.h"

#include "app/shell/StringTable.h"

#include <algorithm>
#include <cmath>

QSize DisplayedImageSize(int width, int height, float zoom) {
    if (width <= 0 || height <= 0)
        return {0, 0};
    // Truncation means 801 pixels at zoom 0.5 display as 400.
    return {static_cast<int>(static_cast<float>(width) * zoom),
            static_cast<int>(static_cast<float>(height) * zoom)};
}

float FitZoom(QSize area, double width, double height, double band) {
    // An area of 1000 x 700, a canvas of 2000 x 1000 and a band of 16 give min(984 / 2000, 684 /
    // 1000) = 0.492.
    const auto zoom = static_cast<float>(std::min((area.width() - band) / width, (area.height() - band) / height));
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

bool IsZoomInRange(double zoom) {
    return zoom >= kMinZoom && zoom <= kMaxZoom;
}

bool IsRealSize(double zoom) {
    return std::fabs(zoom - 1.0) < 0.01;
}

QSize CanvasForPicture(QSize display, const IntRect& matte, bool matteShown) {
    if (!matteShown)
        return display;
    // A display 400 wide with the mat from -20 to 430 is inflated to -28..438. The larger overhang
    // is max(28, 38) = 38, so the canvas is 400 + 76 = 476 wide.
    const IntRect m = matte.Inflated(kMatteBand, kMatteBand);
    const int dw = display.width();
    const int dh = display.height();
    return {dw + 2 * std::max(-m.left, m.right - dw), dh + 2 * std::max(-m.top, m.bottom - dh)};
}

QSize CanvasAtLeast(QSize canvas, QSize client, QPoint scroll) {
    return {std::max(canvas.width(), client.width() + scroll.x()),
            std::max(canvas.height(), client.height() + scroll.y())};
}

QPoint CenteredOrigin(QSize canvas, QSize image) {
    return {(canvas.width() - image.width()) / 2, (canvas.height() - image.height()) / 2};
}

int GridSpacing(int step, float zoom, int width, int height) {
    // A step of 50 at zoom 0.1 gives 5 display pixels.
    if (step < 10 || (step > width && step > height))
        return 0;
    return static_cast<int>(static_cast<float>(step) * zoom);
}

PrintPlacement PlaceOnPage(int matteWidth, int matteHeight, int pageWidth, int pageHeight) {
    PrintPlacement p;
    p.x = matteWidth < pageWidth ? (pageWidth - matteWidth) / 2 : 0;
    p.y = matteHeight < pageHeight ? (pageHeight - matteHeight) / 2 : 0;
    // A 2000 x 1000 mat on a 1000 x 800 page gets no centring offsets and ratio max(2, 1.25) = 2,
    // so it prints at 1000 x 500. A zero page side leaves the ratio at 1.
    if ((matteWidth > pageWidth || matteHeight > pageHeight) && pageWidth > 0 && pageHeight > 0)
        p.ratio = std::max(static_cast<double>(matteWidth) / pageWidth,
                           static_cast<double>(matteHeight) / pageHeight);
    p.width = static_cast<int>(matteWidth / p.ratio);
    p.height = static_cast<int>(matteHeight / p.ratio);
    return p;
}

QString ZoomStatusText(double zoom) {
    // Truncates, so zoom 1.219 shows 121.
    return FormatString(IDS_ZOOM_STATUS, static_cast<int>(zoom * 100.0));
}

IntRect VisiblePicturePart(QPoint origin, QSize display, const IntRect& visibleCanvas) {
    const IntRect pic = IntRect::FromSize(origin.x(), origin.y(), display.width(), display.height());
    IntRect r{std::max(pic.left, visibleCanvas.left), std::max(pic.top, visibleCanvas.top),
              std::min(pic.right, visibleCanvas.right), std::min(pic.bottom, visibleCanvas.bottom)};
    if (r.IsEmpty())
        return {};
    return r.Offset(-origin.x(), -origin.y());
}
