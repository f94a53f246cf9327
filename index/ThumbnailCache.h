#pragma once

#include "platform/Image.h"

#include <string>

// The thumbnail cache: one BMP per indexed picture, the picture fitted into 128 x 128.
constexpr int kThumbnailBox = 128;

// The picture of a JPEG file fitted into the thumbnail box. The JPEG is decoded reduced to no less
// than twice the thumbnail and then filtered down, so a large picture costs a fraction of a full
// decode. False when the file does not decode; sourceSize gets the picture's full size.
bool MakeThumbnail(const std::string& jpegPath, platform::Image& thumbnail, QSize* sourceSize = nullptr);

// A decoded picture fitted into the thumbnail box by its full size (it may itself be reduced).
platform::Image FitThumbnail(const platform::Image& picture);

// Replaces the cache file in one step, so a reader never sees a part of it; it is not flushed to
// disk (a cache file lost in a crash is made again).
bool SaveThumbnail(const platform::Image& thumbnail, const std::string& thumbPath);

// The cache file of an index id under a data folder ending in '/' (the thumbs folder is made).
std::string ThumbnailPathFor(const std::string& dataFolder, int32_t rowid);
