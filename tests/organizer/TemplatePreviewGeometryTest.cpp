#include "organizer/TemplatePreviewGeometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct LayoutCase {
    const char* name;
    int paneWidth, paneHeight;
    RECT matte;
    int32_t templateWidth, templateHeight;
    TemplatePreviewLayout expected;
    RECT matteAfter;
    int32_t widthAfter, heightAfter;
};

void ExpectLayout(const TemplatePreviewLayout& got, const TemplatePreviewLayout& want, const char* name) {
    EXPECT_EQ(got.originX, want.originX) << name;
    EXPECT_EQ(got.originY, want.originY) << name;
    EXPECT_EQ(got.pictureWidth, want.pictureWidth) << name;
    EXPECT_EQ(got.pictureHeight, want.pictureHeight) << name;
    EXPECT_EQ(got.matteWider, want.matteWider) << name;
}

} // namespace

// The whole mat is stretched over the pane, each axis on its own.
TEST(TemplatePreviewGeometry, Layout) {
    const LayoutCase cases[] = {
        {"mat twice as wide", 400, 300, {-200, 0, 600, 300}, 400, 300, {100, 0, 200, 300, true}, {-200, 0, 600, 300}, 400, 300},
        {"mat equals picture", 400, 300, {0, 0, 800, 600}, 800, 600, {0, 0, 400, 300, false}, {0, 0, 800, 600}, 800, 600},
        {"unset mat and size", 400, 300, {}, 0, 0, {0, 0, 400, 300, false}, {0, 0, 400, 300}, 400, 300},
        {"negative size is unset", 400, 300, {0, 0, 200, 100}, -5, 70, {0, 0, 400, 300, false}, {0, 0, 200, 100}, 200, 100},
        {"mat narrower than picture", 200, 200, {10, 10, 50, 50}, 100, 100, {0, 0, 200, 200, false}, {0, 0, 100, 100}, 100, 100},
        {"inverted mat is unset", 100, 100, {50, 50, 10, 10}, 100, 100, {0, 0, 100, 100, false}, {0, 0, 100, 100}, 100, 100},
    };
    for (const LayoutCase& c : cases) {
        RECT matte = c.matte;
        int32_t w = c.templateWidth, h = c.templateHeight;
        ExpectLayout(LayoutTemplatePreview(c.paneWidth, c.paneHeight, matte, w, h), c.expected, c.name);
        EXPECT_EQ(matte, c.matteAfter) << c.name;
        EXPECT_EQ(w, c.widthAfter) << c.name;
        EXPECT_EQ(h, c.heightAfter) << c.name;
    }
}

// Extreme values neither overflow nor divide by zero; an empty pane lays out nothing.
TEST(TemplatePreviewGeometry, LayoutOfExtremeValues) {
    RECT matte{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    int32_t w = INT_MAX, h = 1;
    const TemplatePreviewLayout huge = LayoutTemplatePreview(400, 300, matte, w, h);
    EXPECT_EQ(huge.pictureWidth, 200);
    EXPECT_GE(huge.originX, 0);

    RECT tiny{0, 0, 1, 1};
    int32_t tw = INT_MAX, th = INT_MAX;
    const TemplatePreviewLayout wide = LayoutTemplatePreview(400, 300, tiny, tw, th);
    EXPECT_EQ(tiny, (RECT{0, 0, INT_MAX, INT_MAX}));
    EXPECT_EQ(wide.pictureWidth, 400);

    RECT untouched{1, 2, 3, 4};
    int32_t uw = 5, uh = 6;
    const TemplatePreviewLayout none = LayoutTemplatePreview(0, 300, untouched, uw, uh);
    EXPECT_EQ(none.pictureWidth, 0);
    EXPECT_EQ(untouched, (RECT{1, 2, 3, 4}));
}

struct FitCase {
    const char* name;
    RECT matte;
    std::vector<RECT> content; // display units, pane 400 x 300
    int passes;
    bool changed;
    RECT matteAfter;
    bool stillRequested;
};

// A 400 x 300 template in a 400 x 300 pane: display and template units agree while the mat is the
// picture.
TEST(TemplatePreviewGeometry, FitMattePass) {
    const FitCase cases[] = {
        {"grows 5 beyond a box on the right", {0, 0, 400, 300}, {{350, 10, 450, 40}}, 0, true, {0, 0, 455, 300}, true},
        // -29.5 and -19.5 template units round towards 0
        {"grows on the left and above", {0, 0, 400, 300}, {{-30, -20, 10, 10}}, 0, true, {-34, -24, 400, 300}, true},
        {"content inside the picture: no change ends", {0, 0, 400, 300}, {{10, 10, 50, 50}}, 0, false, {0, 0, 400, 300}, false},
        {"a shrink below 2 ends", {0, 0, 401, 300}, {}, 0, false, {0, 0, 401, 300}, false},
        {"a shrink of 4 in the first pass", {0, 0, 404, 300}, {}, 0, true, {0, 0, 400, 300}, true},
        {"second pass needs 5", {0, 0, 404, 300}, {}, 1, false, {0, 0, 404, 300}, false},
        {"third pass needs 7", {0, 0, 406, 300}, {}, 2, false, {0, 0, 406, 300}, false},
        {"fourth pass changes and closes", {0, 0, 400, 300}, {{350, 10, 450, 40}}, 3, true, {0, 0, 455, 300}, false},
    };
    for (const FitCase& c : cases) {
        RECT matte = c.matte;
        int32_t w = 400, h = 300;
        RECT forLayout = matte;
        const TemplatePreviewLayout layout = LayoutTemplatePreview(400, 300, forLayout, w, h);
        MatteFitState state{true, c.passes};
        EXPECT_EQ(FitMattePass(c.content, layout, 400, 300, w, h, matte, state), c.changed) << c.name;
        EXPECT_EQ(matte, c.matteAfter) << c.name;
        EXPECT_EQ(state.requested, c.stillRequested) << c.name;
        if (!state.requested) {
            EXPECT_EQ(state.passes, 0) << c.name;
        }
    }
}

// A mat grown around a box shrinks back to the picture once the box is inside again.
TEST(TemplatePreviewGeometry, FitShrinksBackToThePicture) {
    RECT matte{-40, -10, 455, 300};
    int32_t w = 400, h = 300;
    RECT forLayout = matte;
    const TemplatePreviewLayout layout = LayoutTemplatePreview(495, 310, forLayout, w, h);
    MatteFitState state{true, 0};
    EXPECT_TRUE(FitMattePass({}, layout, 495, 310, w, h, matte, state));
    EXPECT_EQ(matte, (RECT{0, 0, 400, 300}));
    EXPECT_TRUE(state.requested);

    // nothing is fitted without a request or with a broken mat
    MatteFitState closed;
    RECT same = matte;
    EXPECT_FALSE(FitMattePass({{-100, -100, 900, 900}}, layout, 495, 310, w, h, same, closed));
    RECT broken{5, 5, 5, 5};
    MatteFitState open{true, 0};
    EXPECT_FALSE(FitMattePass({{-100, -100, 900, 900}}, layout, 495, 310, w, h, broken, open));
    EXPECT_FALSE(open.requested);
}

TEST(TemplatePreviewGeometry, DisplayToTemplate) {
    EXPECT_EQ(DisplayToTemplate(200, 800, 400), 400);
    EXPECT_EQ(DisplayToTemplate(1, 3, 2), 2);
    EXPECT_EQ(DisplayToTemplate(INT_MAX, INT_MAX, 1), INT_MAX);
    EXPECT_EQ(DisplayToTemplate(5, 10, 0), 0);
}
