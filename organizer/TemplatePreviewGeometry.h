#pragma once

#include "annotation/GdiRecords.h"

#include <cstdint>
#include <vector>

// The arithmetic of the tag-template preview, without widgets: where the template's picture lies when
// its whole mat is stretched over the pane, and how the mat is fitted to the boxes. Template units
// are the template's picture pixels; display units are the pane's pixels. A mat or template side of 0
// or less counts as unset; every result is clamped to int, and nothing divides by zero.

struct TemplatePreviewLayout {
    int originX = 0; // the picture's top-left corner in the pane
    int originY = 0;
    int pictureWidth = 0; // the picture's size in the pane
    int pictureHeight = 0;
    bool matteWider = false; // the mat is larger than the picture in some direction
};

// Lays the template out in a pane of paneWidth x paneHeight (both above 0). An unset mat counts as
// the pane; an unset template size becomes the mat's; a mat narrower (lower) than the picture is
// widened to it, starting at 0. matte and the template size are updated as stated.
TemplatePreviewLayout LayoutTemplatePreview(int paneWidth, int paneHeight, RECT& matte, int32_t& templateWidth,
                                            int32_t& templateHeight);

// A display value along an axis in template units: (v * matteSize + paneSize / 2) / paneSize.
int DisplayToTemplate(int v, int matteSize, int paneSize);

// The state of one fitting request: its passes so far and whether it is still open.
struct MatteFitState {
    bool requested = false;
    int passes = 0;
};

// One pass of fitting the mat around the content: the picture area and the given rectangles
// (display units, relative to the picture's corner, already enlarged). Returns true when matte
// changed (it then holds the new mat in template units); closes the request when the fitting ended or
// after the fourth pass.
bool FitMattePass(const std::vector<RECT>& content, const TemplatePreviewLayout& layout, int paneWidth,
                  int paneHeight, int32_t templateWidth, int32_t templateHeight, RECT& matte, MatteFitState& state);
