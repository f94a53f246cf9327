#pragma once

#include <QImage>

#include <cstdint>

// One made thumbnail of the grid: its picture and flag bits.
struct FinishedThumbnail {
    QImage picture;
    uint32_t flags = 0;
};

constexpr uint32_t THUMB_FLAG_MADE = 0x1000000;     // fitted into the S x S box
constexpr uint32_t THUMB_FLAG_ANNOTATED = 0x100000; // the picture carries an annotation
