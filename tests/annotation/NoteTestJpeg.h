#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds small JPEG files segment by segment. Nothing here decodes: the note only moves segments,
// so a plausible header and a few bytes of scan data are all a fixture needs.
namespace notetest {

using namespace std::string_literals;

inline std::string Segment(uint8_t marker, const std::string& body) {
    const size_t len = body.size() + 2;
    std::string s = {'\xFF', static_cast<char>(marker), static_cast<char>(len >> 8),
                     static_cast<char>(len & 0xFF)};
    return s + body;
}

struct JpegParts {
    std::string head; // SOI and every segment before the quantisation table
    std::string tail; // tables, frame, scan header
    std::string scan; // entropy-coded data and EOI
    std::string trailer;
    std::string Whole(const std::string& extra = {}) const { return head + extra + tail + scan + trailer; }
};

// APP0, EXIF, ICC, IPTC and a comment ahead of the tables; trailing bytes after EOI.
inline JpegParts RichJpeg() {
    JpegParts p;
    p.head = "\xFF\xD8";
    p.head += Segment(0xE0, "JFIF\0\x01\x02\x01\x00\x48\x00\x48\x00\x00"s);
    p.head += Segment(0xE1, "Exif\0\0MM\0\x2A\0\0\0\x08\0\0"s);
    p.head += Segment(0xE2, "ICC_PROFILE\0\x01\x01"s + std::string(40, '\x11'));
    p.head += Segment(0xED, "Photoshop 3.0\0"
                            "8BIM\x04\x04\0\0\0\0\0\x07\x1C\x02\x78\0\x03"
                            "abc"s);
    p.head += Segment(0xFE, "a comment");
    p.tail = Segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    p.tail += Segment(0xC0, "\x08\x00\x10\x00\x10\x01\x01\x11\x00"s);
    p.tail += Segment(0xC4, "\x00\x01"s + std::string(15, '\0') + std::string(1, '\0'));
    p.tail += Segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s);
    p.scan = "\x12\x34\xFF\x00\x56\xFF\xD0\x78\xFF\xD9"s;
    p.trailer = "TRAILING-DATA\xFF\xE9\x00\x04zz"s;
    return p;
}

inline std::string PlainJpeg() {
    JpegParts p = RichJpeg();
    return "\xFF\xD8" + p.tail + p.scan;
}

inline std::string App9(const std::string& packet) {
    return Segment(0xE9, packet);
}

// Body of the first APP9 segment before the scan, or nothing.
inline bool FindApp9(const std::string& jpeg, std::string& body, size_t* at = nullptr) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[pos + 1]);
        const size_t len = (static_cast<uint8_t>(jpeg[pos + 2]) << 8) | static_cast<uint8_t>(jpeg[pos + 3]);
        if (marker == 0xE9) {
            body = jpeg.substr(pos + 4, len - 2);
            if (at != nullptr)
                *at = pos;
            return true;
        }
        if (marker == 0xDA)
            return false;
        pos += 2 + len;
    }
    return false;
}

// The file without its first APP9 segment.
inline std::string WithoutApp9(const std::string& jpeg) {
    std::string body;
    size_t at = 0;
    if (!FindApp9(jpeg, body, &at))
        return jpeg;
    return jpeg.substr(0, at) + jpeg.substr(at + 4 + body.size());
}

} // namespace notetest
