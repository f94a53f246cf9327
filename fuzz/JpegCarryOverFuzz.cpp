// Outside bytes as the old file of a re-encoded picture, and as an EXIF block brought in line with
// new pixels. Nothing may crash; what the merge returns must read back.
#include "annotation/ExifRewriter.h"
#include "annotation/JpegCarryOver.h"
#include "annotation/JpegSectionFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Segment(int marker, const std::string& body) {
    const std::size_t n = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8),
                       static_cast<char>(n & 0xFF)} +
           body;
}

// Freshly encoded pixels as the encoder lays them out: JFIF, tables, frame, scan.
const std::string& Encoded() {
    static const std::string jpeg =
        std::string("\xFF\xD8", 2) + Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)) +
        Segment(0xDB, std::string(65, '\x01')) +
        Segment(0xC0, std::string("\x08\0\x10\0\x08\x03\x01\x11\0", 9)) +
        Segment(0xC4, std::string(20, '\0')) + Segment(0xDA, std::string("\x01\x01\0\0\x3F\0", 6)) +
        std::string("\x12\x34\xFF\xD9", 4);
    return jpeg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string out;
    if (JpegCarryOver::Merge(input, Encoded(), out)) {
        JpegSectionFile back;
        if (!back.ReadSections(out, JpegReadImage))
            std::abort();
    }
    std::string exif = std::string("Exif\0\0", 6) + input;
    const std::size_t before = exif.size();
    if (ExifRewriter::ForNewPixels(exif, 640, 480) && exif.size() > before)
        std::abort();
    return 0;
}
