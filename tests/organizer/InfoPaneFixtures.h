/*
 * Builds test JPEGs for the information pane by hand, so that their metadata blocks are known byte
 * by byte. Segment frames a body as a JPEG marker segment, and ExifSegment and IptcSegment use it
 * to wrap a little-endian TIFF directory and a Photoshop resource holding IPTC datasets. Landscape
 * paints a picture to carry them. WriteJpegWith encodes that picture and splices the segments in
 * right after the start marker.
 */
#pragma once

// Pictures for the information pane's tests: a photo-like JPEG with EXIF and IPTC blocks.

#include "platform/AtomicFile.h"
#include "platform/Image.h"

#include <QPainter>

#include <string>

namespace panetest {

// The two-byte big-endian length counts its own two bytes but not the marker, so a 10-byte body
// gives n = 12 and the header FF, marker, 00, 0C.
inline std::string Segment(int marker, const std::string& body) {
    const size_t n = body.size() + 2;
    return std::string{'\xFF', char(marker), char(n >> 8), char(n & 0xFF)} + body;
}

// Low byte first, so Le16(0x010F) gives 0F 01; v is expected to fit in 16 bits.
inline std::string Le16(unsigned v) {
    return {char(v & 0xFF), char(v >> 8)};
}

inline std::string Le32(std::uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// APP1 "Exif" with the camera's make and model.
inline std::string ExifSegment(const std::string& make, const std::string& model) {
    const std::string makeValue = make + '\0';
    const std::string modelValue = model + '\0';
    // Offset of the value area from the TIFF header: an 8-byte header, a 2-byte entry count, two
    // 12-byte entries and a 4-byte next-directory offset give 38.
    const std::uint32_t dataAt = 8 + 2 + 12 * 2 + 4;
    std::string dir = Le16(2);
    dir += Le16(0x010F) + Le16(2) + Le32(std::uint32_t(makeValue.size())) + Le32(dataAt);
    dir += Le16(0x0110) + Le16(2) + Le32(std::uint32_t(modelValue.size())) +
           Le32(dataAt + std::uint32_t(makeValue.size()));
    dir += Le32(0);
    const std::string tiff = std::string("II") + Le16(42) + Le32(8) + dir + makeValue + modelValue;
    return Segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

// APP13 "Photoshop 3.0" with a UTF-8 IPTC record holding a caption.
inline std::string IptcSegment(const std::string& caption) {
    // Each dataset is 1C, record number, dataset number and a two-byte big-endian length, then the
    // data.
    auto dataset = [](int record, int tag, const std::string& data) {
        return std::string{'\x1C', char(record), char(tag), char(data.size() >> 8), char(data.size() & 0xFF)} + data;
    };
    const std::string record = dataset(1, 90, "\x1B%G") + dataset(2, 120, caption);
    const size_t n = record.size();
    // A Photoshop resource holds the signature and ID, an empty name padded to two bytes, and a
    // four-byte big-endian data size.
    std::string resource = std::string("8BIM\x04\x04", 6) + std::string(2, '\0') +
                           std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + record;
    // Resource data is padded to an even length.
    if (n % 2)
        resource += '\0';
    return Segment(0xED, std::string("Photoshop 3.0\0", 14) + resource);
}

// A landscape-like picture: sky, hills and a sun.
inline QImage Landscape(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(220, 235, 250));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(250, 220, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.75, h * 0.3), h * 0.12, h * 0.12);
    p.setBrush(QColor(60, 120, 60));
    // Both hills are centred below the bottom edge, so only their upper arcs show.
    p.drawEllipse(QPointF(w * 0.3, h * 1.1), w * 0.6, h * 0.5);
    p.setBrush(QColor(40, 90, 50));
    p.drawEllipse(QPointF(w * 0.9, h * 1.2), w * 0.5, h * 0.55);
    return img;
}

// Writes the picture as a JPEG with the segments right after SOI.
inline bool WriteJpegWith(const std::string& path, const QImage& picture, const std::string& segments) {
    std::string bytes;
    if (!platform::Image(picture).EncodeJpeg(bytes, 90))
        return false;
    // Bytes 0 and 1 of the encoded JPEG are taken as the start marker; the segments go between it
    // and the rest.
    return platform::WriteFileAtomically(path, bytes.substr(0, 2) + segments + bytes.substr(2));
}

} // namespace panetest
