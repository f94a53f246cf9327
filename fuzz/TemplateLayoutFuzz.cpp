// Outside bytes as a tag template: read as the templates tree reads a template file, then laid out
// in a pane whose size the first two bytes pick, and its mat fitted to its tags, regions and caption
// in four passes, as the preview does without widgets. Nothing may crash, divide by zero or overflow.
#include "annotation/CQuillNote.h"
#include "index/TemplateFiles.h"
#include "organizer/TemplatePreviewGeometry.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

int32_t Clamped(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

RECT Enlarged(int64_t left, int64_t top, int64_t width, int64_t height, int by) {
    return RECT{Clamped(left - by), Clamped(top - by), Clamped(left + width + by), Clamped(top + height + by)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int paneWidth = 1 + data[0] * 3;
    const int paneHeight = 1 + data[1] * 3;
    std::string text(reinterpret_cast<const char*>(data + 2), std::min(size - 2, kTemplateFileLimit));
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);

    CQuillNote note;
    note.Clear();
    note.SetPacketText(text);
    int32_t templateWidth = 0, templateHeight = 0;
    note.GetStoredImageSize(templateWidth, templateHeight);
    note.SetImageSize(templateWidth, templateHeight);
    note.SetDisplaySize(templateWidth, templateHeight);
    RECT matte = note.GetMatte();

    MatteFitState fit{true, 0};
    for (int pass = 0; pass < 4; ++pass) {
        const TemplatePreviewLayout layout =
            LayoutTemplatePreview(paneWidth, paneHeight, matte, templateWidth, templateHeight);
        note.SetDisplaySize(layout.pictureWidth, layout.pictureHeight);
        std::vector<RECT> content;
        for (int32_t i = 0, n = note.GetTagCount(); i < n && i < 32; ++i) {
            TagInfo tag;
            if (!note.GetTag(i, tag))
                continue;
            content.push_back(Enlarged(tag.x, tag.y, int64_t(tag.width) - 2, int64_t(tag.height) - 2, 2));
            if (tag.region.type != RegionKindNone)
                content.push_back(Enlarged(tag.region.left, tag.region.top, tag.region.width, tag.region.height, 4));
        }
        CaptionInfo caption;
        if (note.GetCaption(caption) && !caption.text.empty())
            content.push_back(
                Enlarged(caption.x, caption.y, int64_t(caption.width) - 2, int64_t(caption.height) - 2, 2));
        if (FitMattePass(content, layout, paneWidth, paneHeight, templateWidth, templateHeight, matte, fit))
            note.SetMatte(matte.left, matte.top, matte.right, matte.bottom, true);
        fit.requested = true;
    }
    return 0;
}
