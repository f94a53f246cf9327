#pragma once

#include <string>
#include <string_view>

// Puts a picture's newly encoded pixels together with what its old file held besides pixels. The
// segments of the old file that the encoder does not make anew are kept in their order: APP9 data
// (the note replaces its own packet afterwards), XMP, IPTC, comments, other programs' segments and
// the bytes after the end of the image. Some follow the new pixels:
// - EXIF: orientation 1, the new pixel size, no thumbnail (ExifRewriter);
// - ICC profiles: kept only when they describe RGB data, as the new pixels are, and the encoder
//   wrote none of its own;
// - Adobe APP14: kept only when its colour transform matches the new encoding and the encoder wrote
//   none of its own;
// - JFIF: the encoder's, at the place of the old one, with the old density; none next to a kept
//   Adobe APP14; JFIF thumbnails of the old pixels are dropped.
class JpegCarryOver {
public:
    // False when encoded is not a readable JPEG or the result would not read back; an old file that
    // cannot be read has nothing to carry, and out is the encoded picture.
    static bool Merge(std::string_view oldJpeg, std::string_view encoded, std::string& out);
};
