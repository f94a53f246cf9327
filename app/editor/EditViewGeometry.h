#pragma once

#include "app/boxes/Geometry.h"

#include <QSize>
#include <QString>

// Pure geometry of the editor view: display sizes, the canvas around picture and mat, the grid, zoom
// bounds and where a printed page puts the mat.

constexpr float kMinZoom = 0.01f;
constexpr float kMaxZoom = 16.0f;
// The band around the mat that carries its resize handles.
constexpr int kMatteBand = 8;

// The picture's size at the zoom, each side truncated toward zero.
QSize DisplayedImageSize(int width, int height, float zoom);

// The zoom at which a canvas of `width` x `height` picture pixels, plus `band` display pixels on
// each axis, just fits `area`, clamped to the zoom bounds.
float FitZoom(QSize area, double width, double height, double band);

// A zoom the view accepts.
bool IsZoomInRange(double zoom);
// Real size for the status text and the Real Size check mark.
bool IsRealSize(double zoom);

// Canvas size before the window is taken into account: the displayed picture, widened symmetrically
// by the larger overhang of the mat (plus its handle band) on each axis when the mat is shown.
QSize CanvasForPicture(QSize display, const IntRect& matte, bool matteShown);
// The canvas at least as large as the window's visible part (client size plus scroll position).
QSize CanvasAtLeast(QSize canvas, QSize client, QPoint scroll);
// The picture centred on the canvas, halves rounded toward zero.
QPoint CenteredOrigin(QSize canvas, QSize image);

// Grid line spacing in display pixels; 0 when no grid is drawn (step below 10, larger than both
// picture sides, or vanishing at the zoom).
int GridSpacing(int step, float zoom, int width, int height);
// Dashed lines for wide grids, solid ones for dense grids.
inline bool GridDashed(int spacing) {
    return spacing > 50;
}

// Where a printed page puts the mat: offsets centre a mat smaller than the page; a larger mat is
// shrunk by 1 / ratio to fit.
struct PrintPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double ratio = 1.0;
};
PrintPlacement PlaceOnPage(int matteWidth, int matteHeight, int pageWidth, int pageHeight);

// The status line's zoom text, "Zoom: 121%".
QString ZoomStatusText(double zoom);

// The part of the picture a client area shows: the displayed rectangle clipped to the visible canvas,
// relative to the picture. Empty when nothing of the picture is visible.
IntRect VisiblePicturePart(QPoint origin, QSize display, const IntRect& visibleCanvas);
