/*
 * Computes the tag-template preview's placement and the step-by-step fitting of its mat around the
 * content. All products are formed in 128-bit integers and clamped back to int.
 * LayoutTemplatePreview fixes up unset or too-small mat and template sizes and places the picture
 * in the pane. FitMattePass takes that layout and moves the mat one pass at a time, tracking the
 * passes in a MatteFitState.
 */
#include "organizer/TemplatePreviewGeometry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// 128 bits hold any product of two ints plus an int, so no intermediate value overflows.
__extension__ typedef __int128 Wide;

int Clamp(Wide v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// (a * b + c / 2) / c, rounded as the integer division does; c above 0.
int ScaleRounded(Wide a, Wide b, Wide c) {
    // Example: a = 7, b = 3, c = 2 gives (21 + 1) / 2 = 11. For a negative numerator the division
    // truncates toward zero.
    return Clamp((a * b + c / 2) / c);
}

// Bounds of the content in display units.
struct Bounds {
    Wide left, top, right, bottom;
};

} // namespace

TemplatePreviewLayout LayoutTemplatePreview(int paneWidth, int paneHeight, RECT& matte, int32_t& templateWidth,
                                            int32_t& templateHeight) {
    TemplatePreviewLayout out;
    if (paneWidth <= 0 || paneHeight <= 0)
        return out;
    // The mat sides are computed in 128 bits, so far-apart int coordinates cannot overflow.
    Wide mw = Wide(matte.right) - matte.left;
    Wide mh = Wide(matte.bottom) - matte.top;
    if (mw <= 0 || mh <= 0) {
        matte = RECT{0, 0, paneWidth, paneHeight};
        mw = paneWidth;
        mh = paneHeight;
    }
    if (templateWidth <= 0 || templateHeight <= 0) {
        templateWidth = Clamp(mw);
        templateHeight = Clamp(mh);
    }
    if (mw < templateWidth) {
        matte.left = 0;
        matte.right = templateWidth;
        mw = templateWidth;
    }
    if (mh < templateHeight) {
        matte.top = 0;
        matte.bottom = templateHeight;
        mh = templateHeight;
    }
    // Example: pane 400 x 300, mat {-50, -50, 250, 200} (300 x 250), template 200 x 150. The
    // origin is (50 * 400 + 150) / 300 = 67 and (50 * 300 + 125) / 250 = 60. The picture is 267 x
    // 180, and matteWider is true.
    out.originX = ScaleRounded(-Wide(matte.left), paneWidth, mw);
    out.originY = ScaleRounded(-Wide(matte.top), paneHeight, mh);
    out.matteWider = templateWidth < mw || templateHeight < mh;
    out.pictureWidth = ScaleRounded(paneWidth, templateWidth, mw);
    out.pictureHeight = ScaleRounded(paneHeight, templateHeight, mh);
    return out;
}

int DisplayToTemplate(int v, int matteSize, int paneSize) {
    if (paneSize <= 0)
        return 0;
    return ScaleRounded(v, matteSize, paneSize);
}

bool FitMattePass(const std::vector<RECT>& content, const TemplatePreviewLayout& layout, int paneWidth,
                  int paneHeight, int32_t templateWidth, int32_t templateHeight, RECT& matte, MatteFitState& state) {
    const Wide mw = Wide(matte.right) - matte.left;
    const Wide mh = Wide(matte.bottom) - matte.top;
    bool ended = true;
    bool changed = false;
    if (state.requested && paneWidth > 0 && paneHeight > 0 && mw > 0 && mh > 0) {
        // 1. the content's bounds, in template units
        Bounds b{0, 0, layout.pictureWidth, layout.pictureHeight};
        for (const RECT& r : content) {
            b.left = std::min<Wide>(b.left, r.left);
            b.top = std::min<Wide>(b.top, r.top);
            b.right = std::max<Wide>(b.right, r.right);
            b.bottom = std::max<Wide>(b.bottom, r.bottom);
        }
        const Wide L = ScaleRounded(b.left, mw, paneWidth);
        const Wide T = ScaleRounded(b.top, mh, paneHeight);
        const Wide R = ScaleRounded(b.right, mw, paneWidth);
        const Wide B = ScaleRounded(b.bottom, mh, paneHeight);

        Bounds m{matte.left, matte.top, matte.right, matte.bottom};
        const Bounds old = m;
        if (L < m.left || T < m.top || R > m.right || B > m.bottom) {
            // 2. content outside: the mat grows to 5 units beyond it
            if (L < m.left)
                m.left = L - 5;
            if (T < m.top)
                m.top = T - 5;
            if (R > m.right)
                m.right = R + 5;
            if (B > m.bottom)
                m.bottom = B + 5;
        } else {
            // 3. content inside: the mat shrinks towards it, never inside the picture
            if (L > m.left)
                m.left = L >= 0 ? 0 : (L - 5 > m.left ? L - 5 : m.left);
            if (T > m.top)
                m.top = T >= 0 ? 0 : (T - 5 > m.top ? T - 5 : m.top);
            if (R < m.right)
                m.right = templateWidth >= R ? Wide(templateWidth) : (R + 5 < m.right ? R + 5 : m.right);
            if (B < m.bottom)
                m.bottom = templateHeight >= B ? Wide(templateHeight) : (B + 5 < m.bottom ? B + 5 : m.bottom);
        }
        // The new sides are brought into int range before they are compared and stored.
        m = Bounds{Clamp(m.left), Clamp(m.top), Clamp(m.right), Clamp(m.bottom)};
        if (m.left != old.left || m.top != old.top || m.right != old.right || m.bottom != old.bottom) {
            // 4. small changes end the fitting, the later passes with larger thresholds
            const Wide dw = (m.right - m.left) - (old.right - old.left);
            const Wide dh = (m.bottom - m.top) - (old.bottom - old.top);
            // The change is the larger change in width or height. Example: width 300 to 296 is 4,
            // applied on the first pass but too small on the second, which then ends the fitting.
            const Wide change = std::max(dw < 0 ? -dw : dw, dh < 0 ? -dh : dh);
            const bool small = change < 2 || (state.passes == 1 && change < 5) || (state.passes == 2 && change < 7);
            // A change that would leave the mat with no width or height is not applied either.
            if (!small && m.right > m.left && m.bottom > m.top) {
                matte = RECT{Clamp(m.left), Clamp(m.top), Clamp(m.right), Clamp(m.bottom)};
                changed = true;
                ended = false;
            }
        }
    }
    // 5. at most four passes per request
    ++state.passes;
    // With no request, or any bad size, ended stays true, so the state is simply reset.
    if (ended || state.passes > 3) {
        state.requested = false;
        state.passes = 0;
    }
    return changed;
}
