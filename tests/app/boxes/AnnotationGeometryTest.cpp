/*
 * Checks the pure geometry behind annotation boxes, callouts and tag regions using hand-worked
 * pixel values, with no drawing. BoxGeometry turns an image origin, a tag offset and a measured
 * text size into nested rectangles. HitTestBox, CalloutAnchorPoint, the zigzag, triangle and arrow
 * builders and CalloutArea then work from such rectangles and points. RegionGeometry derives a
 * region's frame, centre and eight handles. IntRect values are written as left, top, right,
 * bottom, with right and bottom exclusive, as the edge cases below show.
 */
#include "app/boxes/BoxGeometry.h"
#include "app/boxes/Callout.h"
#include "app/boxes/RegionGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies a polygon's vertices into a vector so EXPECT_EQ compares whole vertex sequences in order
// and prints them on failure.
std::vector<QPoint> Points(const QPolygon& p) {
    return std::vector<QPoint>(p.begin(), p.end());
}

// Origin (100,50) plus offset (10,20) puts the text area's top-left at (110,70), and the 23 by 16
// size puts its far corner at (133,86). The box border is that area grown by 1 and the frame grown
// by 3. The anchor square is 8 by 8, centred on (110,70).
TEST(BoxGeometryTest, RectanglesOfAOneLineTag) {
    // A text 12 px wide in a 14 px font measures 23 by 16.
    BoxGeometry g{{100, 50}, 10, 20, 23, 16, false};
    EXPECT_EQ(g.TextArea(), (IntRect{110, 70, 133, 86}));
    EXPECT_EQ(g.BoxRect(), (IntRect{109, 69, 134, 87}));
    EXPECT_EQ(g.FrameRect(), (IntRect{107, 67, 136, 89}));
    EXPECT_EQ(g.OuterRect(), g.FrameRect());
    EXPECT_EQ(g.BalloonRect(), g.TextArea());
    EXPECT_EQ(g.AnchorSquare(), (IntRect{106, 66, 114, 74}));

    // Turning the balloon on changes only the balloon-derived rectangles. The balloon rect is the
    // text area grown 5 across and 4 down, e.g. 110 − 5 = 105 and 86 + 4 = 90. The ellipse is 1
    // larger, the halo is 4 larger than the ellipse, and the outer rect widens past the frame.
    g.balloon = true;
    EXPECT_EQ(g.OuterRect(), (IntRect{101, 63, 142, 93}));
    EXPECT_EQ(g.BalloonRect(), (IntRect{105, 66, 138, 90}));
    EXPECT_EQ(g.BalloonEllipse(), (IntRect{104, 65, 139, 91}));
    EXPECT_EQ(g.BalloonHalo(), (IntRect{100, 61, 143, 95}));
}

// One hit-test case. The name becomes the test name suffix, frame is the tag's frame rect and hit
// is the expected result of HitTestBox.
struct HitCase {
    const char* name;
    IntRect frame;
    bool balloon;
    QPoint point;
    bool hit;
};

class HitTestBoxTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTestBoxTest, FrameAndBalloon) {
    const HitCase& c = GetParam();
    EXPECT_EQ(HitTestBox(c.frame, c.balloon, c.point), c.hit);
}

constexpr IntRect kFrame{0, 0, 100, 60}; // balloon test area (-21,-11)-(121,71), centre (50,30), radii 71, 41

// Worked ellipse cases: (105,65) gives (55/71)² + (35/41)² ≈ 1.33 > 1, so it misses even though it
// lies inside the grown rectangle. (50,-11) lies exactly on the ellipse (41/41) and misses, so the
// test is strict. The frame corner (0,0) is also outside the ellipse (≈ 1.03) but hits because it
// is inside the frame. Frames narrower or flatter than 16 px use the frame alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestBoxTest,
    ::testing::Values(HitCase{"RectInside", kFrame, false, {50, 30}, true},
                      HitCase{"RectLastPixel", kFrame, false, {99, 59}, true},
                      HitCase{"RectRightEdgeExcluded", kFrame, false, {100, 30}, false},
                      HitCase{"BalloonBeyondRightEdge", kFrame, true, {100, 30}, true},
                      HitCase{"BalloonFrameCornerAlwaysHits", kFrame, true, {0, 0}, true},
                      HitCase{"BalloonOutsideEllipse", kFrame, true, {105, 65}, false},
                      HitCase{"BalloonNearGrownEdge", kFrame, true, {120, 30}, true},
                      HitCase{"BalloonPastGrownRect", kFrame, true, {121, 30}, false},
                      HitCase{"BalloonAbove", kFrame, true, {50, -10}, true},
                      HitCase{"BalloonOnEllipseIsOutside", kFrame, true, {50, -11}, false},
                      HitCase{"Narrow15UsesFrameOnly", {0, 0, 15, 60}, true, {7, -5}, false},
                      HitCase{"Narrow15Inside", {0, 0, 15, 60}, true, {14, 30}, true},
                      HitCase{"Width16ReachesAbove", {0, 0, 16, 60}, true, {8, -5}, true},
                      HitCase{"Flat15UsesFrameOnly", {0, 0, 100, 15}, true, {105, 7}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a vertical line, "above" means on the segment itself. Both endpoints count whichever is
// passed first, while a point past the end or one pixel to the side does not.
TEST(CalloutTest, IsAboveVerticalLineMeansOnTheSegment) {
    const QPoint a{5, 10}, b{5, 0};
    EXPECT_TRUE(IsAboveLine({5, 10}, a, b));
    EXPECT_TRUE(IsAboveLine({5, 0}, b, a));
    EXPECT_FALSE(IsAboveLine({5, 11}, a, b));
    EXPECT_FALSE(IsAboveLine({4, 5}, a, b));
}

// side is the expected out value of CalloutAnchorPoint and anchor the point it returns.
struct AnchorCase {
    const char* name;
    IntRect frame;
    QPoint target;
    int side;
    QPoint anchor;
};

class CalloutAnchorTest : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(CalloutAnchorTest, SideFacingTheTarget) {
    const AnchorCase& c = GetParam();
    int side = 0;
    EXPECT_EQ(CalloutAnchorPoint(c.frame, c.target, &side), c.anchor);
    EXPECT_EQ(side, c.side);
}

// The anchor is the middle of the side facing the target, one pixel inside the frame. For
// {0,0,100,60} the top anchor is (50,1) and the right one is (99,30), because right is exclusive.
// A 5-px-wide frame keeps its top edge, giving (2,0) with 2 = 5/2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalloutAnchorTest,
    ::testing::Values(AnchorCase{"Above", kFrame, {50, -100}, SideTop, {50, 1}},
                      AnchorCase{"Right", kFrame, {300, 30}, SideRight, {99, 30}},
                      AnchorCase{"Left", kFrame, {-200, 30}, SideLeft, {1, 30}},
                      AnchorCase{"Below", kFrame, {50, 200}, SideBottom, {50, 59}},
                      // On a diagonal counts as not above it.
                      AnchorCase{
                          "OnMainDiagonalBelowRight", {0, 0, 102, 102}, {201, 201}, SideBottom, {51, 101}},
                      AnchorCase{"OnMainDiagonalUpLeft", {0, 0, 102, 102}, {-99, -99}, SideLeft, {1, 51}},
                      AnchorCase{"OnOtherDiagonal", {0, 0, 102, 102}, {201, -99}, SideRight, {101, 51}},
                      AnchorCase{"SmallFrameNotShrunk", {0, 0, 5, 40}, {2, -50}, SideTop, {2, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Top and bottom anchors take the segment count from the vertical gap: under 30 gives 1, under 50
// gives 3, under 150 gives 10, under 250 gives 15, otherwise 20. Left and right anchors give 10
// for every gap here. A zigzag has 2·segments + 1 vertices.
TEST(CalloutTest, ZigzagSegmentsByDistance) {
    const struct {
        int distance;
        int segments;
    } cases[] = {{0, 1},    {29, 1},   {30, 3},   {49, 3},   {50, 10},
                 {149, 10}, {150, 15}, {249, 15}, {250, 20}, {999, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(ZigzagSegments({0, 0}, {7, c.distance}, SideTop), c.segments);
        EXPECT_EQ(ZigzagSegments({0, c.distance}, {7, 0}, SideBottom), c.segments);
        EXPECT_EQ(ZigzagSegments({0, 0}, {c.distance, 0}, SideLeft), 10);
        EXPECT_EQ(ZigzagSegments({0, 0}, {7, c.distance}, SideRight), 10);
        EXPECT_EQ(CalloutZigzag({0, 0}, {7, c.distance}, SideTop, 40, 16).size(), 2 * c.segments + 1);
    }
}

TEST(CalloutTest, VerticalZigzagVertices) {
    // 100 px below the region: 10 segments, half base 10, level width 2, wobble up to 5.
    const std::vector<QPoint> expected = {{100, 0},  {97, 10},  {98, 20},  {91, 30},  {96, 40},  {85, 50},
                                          {95, 60},  {85, 70},  {95, 80},  {85, 90},  {90, 100}, {110, 100},
                                          {105, 90}, {115, 80}, {105, 70}, {115, 60}, {105, 50}, {112, 40},
                                          {103, 30}, {106, 20}, {101, 10}};
    // The vertices start at the target (100,0) and run down the left edge to the base corner
    // (90,100). They then cross to (110,100) and climb the right edge, one vertex per 10-px
    // segment on each side.
    EXPECT_EQ(Points(CalloutZigzag({100, 0}, {100, 100}, SideTop, 40, 16)), expected);
}

TEST(CalloutTest, HorizontalZigzagStartsAtTarget) {
    // A left anchor runs the zigzag along x. Ten segments give 21 vertices: the tip first, the
    // base corners (100,46) and (100,54) at indices 10 and 11, and the far side returning so the
    // last vertex sits back near the tip.
    const auto p = Points(CalloutZigzag({0, 50}, {100, 50}, SideLeft, 200, 16));
    ASSERT_EQ(p.size(), 21u);
    EXPECT_EQ(p[0], QPoint(0, 50));
    EXPECT_EQ(p[1], QPoint(10, 47));
    EXPECT_EQ(p[20], QPoint(10, 51));
    EXPECT_EQ(p[2], QPoint(20, 48));
    EXPECT_EQ(p[10], QPoint(100, 46));
    EXPECT_EQ(p[11], QPoint(100, 54));
}

// A 20-px gap gives one segment, so the zigzag reduces to exactly the triangle. With a zero-sized
// box the half base takes its floor of 4.
TEST(CalloutTest, ShortZigzagIsTheTriangle) {
    const std::vector<QPoint> expected = {{100, 80}, {96, 100}, {104, 100}};
    EXPECT_EQ(Points(CalloutZigzag({100, 80}, {100, 100}, SideTop, 0, 0)), expected);
    EXPECT_EQ(Points(CalloutTriangle({100, 80}, {100, 100}, SideTop, 0, 0)), expected);
}

// Half base traced from the cases: top and bottom use cx/4 with a floor of 4 (3→4, 79→19, 80→20),
// while left and right use cy/4 with a floor of 2 (3→2, 39→9, 40→10). Odd sides are checked as top
// or bottom, with a horizontal base.
TEST(CalloutTest, TriangleHalfBase) {
    const struct {
        int side, cx, cy, half;
    } cases[] = {{SideTop, 3, 99, 4},  {SideTop, 79, 0, 19},  {SideBottom, 80, 0, 20},
                 {SideLeft, 99, 3, 2}, {SideRight, 0, 39, 9}, {SideRight, 0, 40, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx * 1000 + c.cy);
        const auto p = Points(CalloutTriangle({0, 0}, {50, 50}, c.side, c.cx, c.cy));
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[0], QPoint(0, 0));
        if (c.side % 2 == 1) {
            EXPECT_EQ(p[1], QPoint(50 - c.half, 50));
            EXPECT_EQ(p[2], QPoint(50 + c.half, 50));
        } else {
            EXPECT_EQ(p[1], QPoint(50, 50 - c.half));
            EXPECT_EQ(p[2], QPoint(50, 50 + c.half));
        }
    }
}

// The head sits on the tip, with its base centre 8 px back toward the anchor and its corners 3 px
// to each side. For example, tip (10,0) reached from below gives (7,8) and (13,8). Equal anchor
// and tip have no direction, so no head is returned.
TEST(CalloutTest, ArrowHeads) {
    const struct {
        QPoint anchor, tip;
        std::vector<QPoint> expected;
    } cases[] = {
        {{10, 100}, {10, 0}, {{10, 0}, {7, 8}, {13, 8}}},
        {{10, 0}, {10, 100}, {{10, 100}, {7, 92}, {13, 92}}},
        {{100, 5}, {0, 5}, {{0, 5}, {8, 2}, {8, 8}}},
        {{0, 5}, {100, 5}, {{100, 5}, {92, 2}, {92, 8}}},
        // Base 8 back along the line at (4.8, 6.4), corners 3 to each side, truncated toward zero.
        {{60, 80}, {0, 0}, {{0, 0}, {2, 8}, {7, 4}}},
        {{-60, -80}, {0, 0}, {{0, 0}, {-2, -8}, {-7, -4}}},
    };
    for (const auto& c : cases) {
        const auto head = CalloutArrowHead(c.anchor, c.tip);
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(Points(*head), c.expected);
    }
    EXPECT_FALSE(CalloutArrowHead({3, 4}, {3, 4}).has_value());
}

// The first point is the target and the second the anchor. The area is a band along the line plus
// a square at the anchor end. A scroll of (10,10) shifts everything back by 10, so the square
// centred on (90,90) holds (92,92) but no longer (103,103).
TEST(CalloutTest, AreaOfALineIsABandAroundIt) {
    const QRegion area = CalloutArea({0, 0}, {100, 100}, {0, 0}, false, false, 30, 16);
    EXPECT_TRUE(area.contains(QPoint(50, 50)));
    EXPECT_FALSE(area.contains(QPoint(50, 70)));
    EXPECT_TRUE(area.contains(QPoint(103, 103))); // anchor square
    EXPECT_FALSE(area.contains(QPoint(-5, -5)));
    const QRegion scrolled = CalloutArea({0, 0}, {100, 100}, {10, 10}, false, false, 30, 16);
    EXPECT_TRUE(scrolled.contains(QPoint(40, 40)));
    EXPECT_TRUE(scrolled.contains(QPoint(92, 92)));
    EXPECT_FALSE(scrolled.contains(QPoint(103, 103)));
}

// With both flags set and a larger last argument, the area holds (125,125) beyond the anchor end
// and also covers a square around the target.
TEST(CalloutTest, AreaOfAPreviewBalloonCoversTheFarSquare) {
    const QRegion area = CalloutArea({0, 0}, {100, 100}, {0, 0}, true, true, 30, 60);
    EXPECT_TRUE(area.contains(QPoint(50, 50)));
    EXPECT_TRUE(area.contains(QPoint(125, 125)));
    EXPECT_TRUE(area.contains(QPoint(-5, -5))); // the target square
    EXPECT_FALSE(area.contains(QPoint(75, 20)));
}

// Both points are shifted by minus the scroll, to (5,195) and (45,95), then normalised and grown
// by 5 on each side, giving {0,90,50,200}.
TEST(CalloutTest, BoundsInClientCoordinates) {
    EXPECT_EQ(CalloutBoundsRect({10, 200}, {50, 100}, {5, 5}), (IntRect{0, 90, 50, 200}));
}

// Region (10,20), 40 by 30, at origin (100,100) covers 110..150 by 120..150, and the frame grows
// that by 8 on each side. Middle handles sit at edge + (size − 8)/2, e.g. 110 + 16 = 126. Handles
// 1 to 4 are the left, top, right and bottom middles, then 5 to 8 the corners from top-left.
TEST(RegionGeometryTest, FrameCentreAndHandles) {
    const RegionGeometry g{{100, 100}, 10, 20, 40, 30};
    EXPECT_EQ(g.FrameRect(), (IntRect{102, 112, 158, 158}));
    EXPECT_EQ(g.Center(), QPoint(130, 135));
    EXPECT_EQ(g.CenterMark(), (IntRect{126, 131, 134, 139}));
    const QPoint corners[] = {{102, 131}, {126, 112}, {150, 131}, {126, 150},
                              {102, 112}, {150, 112}, {102, 150}, {150, 150}};
    // HandleAt is probed at the last pixel of each 8-px handle, corner + (7,7), to check the
    // inclusive edge.
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(g.Handle(n), IntRect::FromSize(corners[n - 1].x(), corners[n - 1].y(), 8, 8)) << n;
        EXPECT_EQ(g.HandleAt(corners[n - 1] + QPoint(7, 7)), n);
    }
    EXPECT_TRUE(g.Handle(0).IsEmpty());
    EXPECT_TRUE(g.Handle(9).IsEmpty());
    // The ring is the 8-px band between frame and region. Frame pixels hit, (158,130) is past the
    // exclusive right edge, and (110,120) is the region's own first pixel.
    EXPECT_TRUE(g.RingContains({102, 112}));
    EXPECT_TRUE(g.RingContains({157, 157}));
    EXPECT_FALSE(g.RingContains({158, 130}));
    EXPECT_FALSE(g.RingContains({110, 120})); // inside the rectangle
    EXPECT_TRUE(g.FrameRing().contains(QPoint(109, 119)));
    EXPECT_FALSE(g.FrameRing().contains(QPoint(110, 120)));
}

// A zero-sized region still gets a 16 by 16 ring around its point and full 8-px handles. With
// width 1 the middle handle's left is 0 + (1 − 8)/2 = −3: the quotient is truncated toward zero,
// not floored to −4.
TEST(RegionGeometryTest, EmptyRegionStillHasAFrameAndHandles) {
    const RegionGeometry g{{0, 0}, 0, 0, 0, 0};
    EXPECT_EQ(g.FrameRing().boundingRect(), QRect(-8, -8, 16, 16));
    EXPECT_TRUE(g.FrameRing().contains(QPoint(0, 0)));
    EXPECT_EQ(g.Handle(1), (IntRect{-8, -4, 0, 4}));
    EXPECT_EQ(g.Handle(2), (IntRect{-4, -8, 4, 0}));
    EXPECT_EQ(g.Handle(8), (IntRect{0, 0, 8, 8}));
    // Halves round toward zero also below zero.
    const RegionGeometry one{{0, 0}, 0, 0, 1, 1};
    EXPECT_EQ(one.Handle(2).left, -3);
    EXPECT_EQ(one.Center(), QPoint(0, 0));
}

} // namespace
