#pragma once

#include <cstdint>
#include <string>

// Values passed between the note and its users. Positions are in display units; box widths and
// heights are never scaled.

enum RegionKind : int32_t {
    RegionKindNone = 0,
    RegionKindRect = 1,
};

struct RegionInfo {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t type = RegionKindNone;

    friend bool operator==(const RegionInfo&, const RegionInfo&) = default;
};

struct TagInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    RegionInfo region;
    std::string text; // line breaks are CR LF

    friend bool operator==(const TagInfo&, const TagInfo&) = default;
};

struct CaptionInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string text;

    friend bool operator==(const CaptionInfo&, const CaptionInfo&) = default;
};
