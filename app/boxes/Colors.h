#pragma once

#include <QColor>
#include <cstdint>

// Colours are stored as 0x00BBGGRR values: red in the low byte.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

QColor ColorRefToQColor(ColorRef c);
ColorRef QColorToColorRef(const QColor& c);

// The value with red and blue exchanged, so that "%.6x" of it reads as web notation RRGGBB.
constexpr ColorRef ColorRefToWebRgb(ColorRef c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
