/*
 * Tests the editor view's geometry helpers and the mat's handles in table-driven cases, each named
 * with SCOPED_TRACE so a failing row shows its case. The helpers size the canvas around the
 * picture and its mat, centre the picture, and truncate the displayed size. Zoom is bounded,
 * fitted to the window and shown as text, and grid spacing, print placement and the visible part
 * of the picture are computed too. The mat tests check that resizing or moving the mat never lets
 * it cut into the picture, and where each handle sits on the band.
 */
#include "app/editor/EditViewGeometry.h"
#include "app/editor/CMatte.h"

#include <gtest/gtest.h>

namespace {

// One row: the displayed picture size, the mat rectangle in picture coordinates, whether the mat
// is shown, and the expected canvas size and picture origin.
struct CanvasCase {
    const char* name;
    QSize display;
    IntRect matte;
    bool shown;
    QSize canvas;
    QPoint origin;
};

TEST(EditViewGeometry, CanvasLeavesRoomForTheMatAndCentresThePicture) {
    const CanvasCase cases[] = {
        // 30 left of the picture and 10 beyond its right edge: the larger overhang plus the band, twice.
        {"mat 30/10", {200, 100}, {-30, 0, 210, 100}, true, {200 + 2 * 38, 100 + 2 * 8}, {38, 8}},
        {"mat hidden", {200, 100}, {-30, 0, 210, 100}, false, {200, 100}, {0, 0}},
        {"mat on the picture", {200, 100}, {0, 0, 200, 100}, true, {216, 116}, {8, 8}},
        {"mat below only", {200, 100}, {0, 0, 200, 160}, true, {216, 100 + 2 * 68}, {8, 68}},
    };
    // The band is 8, as the mat-on-the-picture row shows alone; in the below-only row the 60-pixel
    // overhang plus 8 gives 68 on both top and bottom.
    for (const CanvasCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize canvas = CanvasForPicture(c.display, c.matte, c.shown);
        EXPECT_EQ(canvas, c.canvas);
        EXPECT_EQ(CenteredOrigin(canvas, c.display), c.origin);
    }
}

TEST(EditViewGeometry, CanvasGrowsToTheWindowAndTheScrolledPart) {
    EXPECT_EQ(CanvasAtLeast({200, 100}, {400, 300}, {0, 0}), QSize(400, 300));
    EXPECT_EQ(CanvasAtLeast({900, 700}, {400, 300}, {0, 0}), QSize(900, 700));
    // The third argument is the scrolled part: 600 scrolled plus a 400-wide window makes the
    // canvas at least 1000 wide.
    EXPECT_EQ(CanvasAtLeast({900, 700}, {400, 300}, {600, 0}), QSize(1000, 700));
    // A picture smaller than the window sits in its middle.
    EXPECT_EQ(CenteredOrigin({400, 300}, {200, 100}), QPoint(100, 100));
    // Odd leftovers truncate: (401 - 200) / 2 gives 100.
    EXPECT_EQ(CenteredOrigin({401, 301}, {200, 100}), QPoint(100, 100));
}

TEST(EditViewGeometry, DisplayedSizeIsTruncated) {
    EXPECT_EQ(DisplayedImageSize(200, 100, 0.5f), QSize(100, 50));
    // 333 * 0.1 = 33.3 and 101 * 0.1 = 10.1 truncate to 33 and 10.
    EXPECT_EQ(DisplayedImageSize(333, 101, 0.1f), QSize(33, 10));
    EXPECT_EQ(DisplayedImageSize(3, 3, 1.5f), QSize(4, 4));
    // An empty side empties both: 0 x 100 at zoom 2 gives 0 x 0, not 0 x 200.
    EXPECT_EQ(DisplayedImageSize(0, 100, 2.0f), QSize(0, 0));
}

TEST(EditViewGeometry, ZoomBounds) {
    const struct {
        double zoom;
        bool inRange;
        // The range is 0.01 to 16 inclusive; real size is within about 1% of 1, so 0.991 and 1.009
        // count but 1.011 does not.
        bool realSize;
    } cases[] = {
        {0.0099, false, false}, {0.01, true, false},  {1.0, true, true},   {1.009, true, true},
        {0.991, true, true},    {1.011, true, false}, {16.0, true, false}, {16.01, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(IsZoomInRange(c.zoom), c.inRange);
        EXPECT_EQ(IsRealSize(c.zoom), c.realSize);
    }
    // Zooming in from the top or out from the bottom leaves the range.
    EXPECT_FALSE(IsZoomInRange(kMaxZoom * 1.1f));
    EXPECT_FALSE(IsZoomInRange(kMinZoom / 1.1f));
}

TEST(EditViewGeometry, FitZoomTakesTheTighterAxisWithinTheBounds) {
    const struct {
        QSize area;
        double width, height, band;
        float zoom;
    } cases[] = {
        {{1920, 1080}, 6000, 4000, 0, 0.27f},    // the height decides
        {{1920, 1080}, 4000, 1000, 0, 0.48f},    // the width decides
        {{1000, 700}, 500, 350, 0, 2.0f},        // enlarged
        {{1016, 716}, 500, 350, 16, 2.0f},       // the band is left over on each axis
        {{1920, 1080}, 10, 10, 0, kMaxZoom},     // tiny picture: the largest zoom
        {{100, 100}, 1000000, 10, 0, kMinZoom},  // endless strip: the smallest zoom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The band is taken off once per axis: (1016 - 16) / 500 and (716 - 16) / 350 both give
        // 2.0. For 6000 x 4000 in 1920 x 1080, 0.32 and 0.27 give the smaller, 0.27.
        EXPECT_FLOAT_EQ(FitZoom(c.area, c.width, c.height, c.band), c.zoom);
    }
}

TEST(EditViewGeometry, ZoomStatusTruncatesThePercentage) {
    EXPECT_EQ(ZoomStatusText(1.21f), QStringLiteral("Zoom: 121%"));
    EXPECT_EQ(ZoomStatusText(0.5f), QStringLiteral("Zoom: 50%"));
    // The percentage has at least two digits, so 5% shows as "05%".
    EXPECT_EQ(ZoomStatusText(0.05f), QStringLiteral("Zoom: 05%"));
}

TEST(EditViewGeometry, GridSpacing) {
    const struct {
        int step;
        float zoom;
        int w, h;
        int spacing;
        bool dashed;
    } cases[] = {
        {100, 0.5f, 200, 100, 50, false}, {100, 1.0f, 200, 100, 100, true}, {9, 1.0f, 200, 100, 0, false},
        {100, 1.0f, 60, 40, 0, false},    {100, 1.0f, 60, 400, 100, true},  {10, 0.05f, 200, 100, 0, false},
    };
    // Spacing is step times zoom, 100 * 0.5 = 50. It is zero when that comes to 9 or 0.5, or when
    // it exceeds both sides of a 60 x 40 picture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const int g = GridSpacing(c.step, c.zoom, c.w, c.h);
        EXPECT_EQ(g, c.spacing);
        // Dashing is only asked of a grid that is drawn.
        if (g > 0) {
            EXPECT_EQ(GridDashed(g), c.dashed);
        }
    }
}

TEST(EditViewGeometry, PrintedMatIsCentredOrShrunk) {
    const struct {
        int mw, mh, pw, ph;
        PrintPlacement expected;
    } cases[] = {
        {2000, 500, 1000, 1500, {0, 500, 1000, 250, 2.0}},
        {400, 300, 1000, 1500, {300, 600, 400, 300, 1.0}},
        {1000, 3000, 1000, 1500, {0, 0, 500, 1500, 2.0}},
    };
    // A mat that fits is centred at ratio 1: 400 x 300 on 1000 x 1500 lands at (300, 600). Larger
    // mats are divided by the ratio, 2.0 in both other rows.
    for (const auto& c : cases) {
        const PrintPlacement p = PlaceOnPage(c.mw, c.mh, c.pw, c.ph);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
        EXPECT_DOUBLE_EQ(p.ratio, c.expected.ratio);
    }
}

TEST(EditViewGeometry, VisiblePartOfThePicture) {
    // Picture 1000 x 800 at (50, 40); the window shows canvas (300, 200)-(700, 500).
    EXPECT_EQ(VisiblePicturePart({50, 40}, {1000, 800}, {300, 200, 700, 500}), (IntRect{250, 160, 650, 460}));
    // The window's canvas rectangle less the origin (50, 40) gives (-50, -40)-(50, 60), clipped to
    // the picture at 0.
    EXPECT_EQ(VisiblePicturePart({50, 40}, {1000, 800}, {0, 0, 100, 100}), (IntRect{0, 0, 50, 60}));
    EXPECT_TRUE(VisiblePicturePart({50, 40}, {100, 80}, {500, 500, 900, 900}).IsEmpty());
}

// Mat (-20, -20)-(220, 120) around the picture (0, 0)-(200, 100).
constexpr IntRect kMat{-20, -20, 220, 120};
// The mat leaves a 20-pixel band on every side of the picture.
constexpr IntRect kPicture{0, 0, 200, 100};

TEST(MatteGeometry, ResizeKeepsThePictureInside) {
    const struct {
        const char* name;
        int handle;
        int px, py;
        IntRect expected;
    } cases[] = {
        {"left edge outwards", 1, -50, 0, {-50, -20, 220, 120}},
        {"left edge onto the picture edge", 1, 0, 0, {0, -20, 220, 120}},
        {"left edge past the picture edge stops", 1, 10, 0, kMat},
        {"right edge past the picture edge stops", 3, 150, 0, kMat},
        {"bottom edge outwards", 4, 0, 300, {-20, -20, 220, 300}},
        {"top edge past the picture stops", 2, 0, 5, kMat},
        {"corner: horizontal refused, vertical taken", 5, 30, -60, {-20, -60, 220, 120}},
        {"corner: both taken", 8, 260, 150, {-20, -20, 260, 150}},
        {"corner: both refused", 8, 100, 50, kMat},
        {"no handle", 0, 500, 500, kMat},
    };
    // Handles 1 to 4 are the left, top, right and bottom edges, and 5 and 8 the top-left and
    // bottom-right corners. A corner checks each axis alone, so one may be refused while the other
    // is taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResizeMatte(kMat, kPicture, c.handle, c.px, c.py), c.expected);
    }
}

TEST(MatteGeometry, MoveStopsAtThePictureEdges) {
    const struct {
        const char* name;
        int left, top;
        IntRect expected;
    } cases[] = {
        {"small move", -10, -30, {-10, -30, 230, 110}},
        {"leftwards until the right edge meets the picture", -100, -20, {-40, -20, 200, 120}},
        {"rightwards until the left edge meets the picture", 30, -20, {0, -20, 240, 120}},
        {"down until the top edge meets the picture", -20, 10, {-20, 0, 220, 140}},
    };
    // Left and top are the new top-left and the 240 x 140 size is kept. It is clamped so the mat
    // still covers the picture: left -100 stops at -40, where the right edge reaches 200.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoveMatte(kMat, kPicture, c.left, c.top), c.expected);
    }
}

TEST(MatteGeometry, HandlesSitInTheBand) {
    CMatte matte;
    matte.SetRect(-20, -20, 220, 120);
    IntRect r;
    const struct {
        int handle;
        IntRect rect;
    } cases[] = {
        {1, {-28, 46, -20, 54}},   {2, {96, -28, 104, -20}},  {3, {220, 46, 228, 54}},
        {4, {96, 120, 104, 128}},  {5, {-28, -28, -20, -20}}, {6, {220, -28, 228, -20}},
        {7, {-28, 120, -20, 128}}, {8, {220, 120, 228, 128}},
    };
    // Each handle is an 8 x 8 square just outside the mat, centred on an edge or corner; handle 1
    // spans y 46 to 54 around the mat's middle row, 50. HandleAt on a square's top-left gives that
    // handle back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        ASSERT_TRUE(matte.GetHandleRect(c.handle, false, &r));
        EXPECT_EQ(r, c.rect);
        EXPECT_EQ(matte.HandleAt(r.TopLeft()), c.handle);
    }
    r = {1, 2, 3, 4};
    // An unknown handle fails and leaves the output rectangle as it was.
    EXPECT_FALSE(matte.GetHandleRect(9, false, &r));
    EXPECT_EQ(r, (IntRect{1, 2, 3, 4}));
    EXPECT_TRUE(matte.PointInBand({-25, 0}));
    // The band is the 8 pixels outside the mat edge at -20: -25 is in it, while -15 lies inside
    // the mat and -29 beyond the band.
    EXPECT_FALSE(matte.PointInBand({-15, 0}));
    EXPECT_FALSE(matte.PointInBand({-29, 0}));
}

} // namespace
