#pragma once

#include <cstdint>
#include <string>

// Brings the EXIF block of a picture whose pixels were encoded anew in line with them: the
// orientation becomes 1 (the pixels stand upright), the pixel dimensions that are present take the
// new size, and the embedded thumbnail (the next directory after the first, with its data) is
// dropped, so nothing shows the old pixels. Every other byte stays where it is, so offsets into the
// block (maker notes included) keep pointing at their data.
class ExifRewriter {
public:
    // body: an APP1 body that starts with "Exif\0\0". False, with body unchanged, when it is not a
    // readable EXIF block.
    static bool ForNewPixels(std::string& body, std::uint32_t width, std::uint32_t height);
};
