#pragma once

// Pictures whose comment stands among other segments in the orders real files have: before or
// after an EXIF block, between two of them, beside an APP1 that only starts like one, after APP13
// or an ICC profile, just before the scan, or in a file without any APP segment.

#include <cstdint>
#include <string>
#include <vector>

namespace pvtest {

inline std::string JpegSegment(int marker, const std::string& body) {
    const std::size_t n = body.size() + 2;
    return std::string{'\xFF', char(marker), char(n >> 8), char(n & 0xFF)} + body;
}

// APP1 "Exif" holding a little-endian IFD0 with Make "Cam" and, when given, a UserComment.
inline std::string ExifWithUserComment(const std::string& userComment = {}) {
    const auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    const auto le32 = [&](std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const std::string value =
        userComment.empty() ? std::string() : std::string("ASCII\0\0\0", 8) + userComment;
    const unsigned entries = value.empty() ? 1 : 2;
    std::string tiff = std::string("II") + le16(42) + le32(8) + le16(entries);
    tiff += le16(0x010F) + le16(2) + le32(4) + std::string("Cam\0", 4);
    if (!value.empty())
        tiff += le16(0x9286) + le16(7) + le32(std::uint32_t(value.size())) + le32(8 + 2 + 12 * entries + 4);
    tiff += le32(0) + value;
    return JpegSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

struct CommentOrder {
    const char* name;
    std::string head;      // the segments right after SOI, in place of the encoder's APP segments
    std::string beforeSos; // segments put just before the start of scan
    std::string comment;   // what every reader of the picture's comment gives
    bool isExif;           // a valid EXIF block stands in the file
};

// The orders, with the comment text; the EXIF blocks' UserComment is "camera words".
inline std::vector<CommentOrder> CommentOrders(const std::string& text) {
    const std::string com = JpegSegment(0xFE, text);
    const std::string exif = ExifWithUserComment();
    const std::string exifUser = ExifWithUserComment("camera words");
    const std::string junk = JpegSegment(0xE1, "ExifJUNK not a block");
    const std::string jfif = JpegSegment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    const std::string iptc = JpegSegment(0xED, std::string("Photoshop 3.0\0", 14));
    const std::string icc =
        JpegSegment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(40, 'p'));
    return {
        {"COM, EXIF", com + exif, {}, text, true},
        {"EXIF, COM, EXIF", exif + com + exif, {}, text, true},
        {"EXIF, COM, APP1 ExifJUNK", exif + com + junk, {}, text, true},
        {"COM, APP1 ExifJUNK", com + junk, {}, text, false},
        {"COM, EXIF with UserComment", com + exifUser, {}, text, true},
        {"EXIF with UserComment, COM", exifUser + com, {}, text, true},
        {"two COMs", com + JpegSegment(0xFE, "second") + exif, {}, text, true},
        {"APP0, APP13, COM, EXIF", jfif + iptc + com + exif, {}, text, true},
        {"COM after ICC", icc + com, {}, text, false},
        {"COM just before SOS", jfif + exif, com, text, true},
        {"no APP at all", com, {}, text, false},
        {"UserComment alone", jfif + exifUser, {}, "camera words", true},
    };
}

// The encoder's picture with its APP segments replaced by head and beforeSos put before the scan.
inline std::string WithCommentOrder(const std::string& jpeg, const CommentOrder& order) {
    std::string tables;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const int marker = static_cast<unsigned char>(jpeg[pos + 1]);
        if (marker == 0xDA)
            return jpeg.substr(0, 2) + order.head + tables + order.beforeSos + jpeg.substr(pos);
        const std::size_t length = (std::size_t(static_cast<unsigned char>(jpeg[pos + 2])) << 8) |
                                   static_cast<unsigned char>(jpeg[pos + 3]);
        if (marker < 0xE0 || marker > 0xEF)
            tables += jpeg.substr(pos, length + 2);
        pos += length + 2;
    }
    return {};
}

} // namespace pvtest
