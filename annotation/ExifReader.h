#pragma once

#include "annotation/ExifInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace jpegio {
class ByteSource;
}

// Scans a JPEG up to its start of scan and fills an ExifInfo from the SOF segment, the first COM
// segment and the APP1 "Exif" blocks. The comment is the first COM segment's text wherever it
// stands, else the first EXIF UserComment. Every read is checked against the segment; a damaged
// EXIF block leaves IsExif false, and after a good block it changes nothing.
class ExifReader {
public:
    // With no record the reader makes a zeroed one and owns it; a caller's record is filled as is.
    explicit ExifReader(ExifInfo* info = nullptr);
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;

    // Open file positioned at its first byte; true when the SOS segment was reached.
    bool ReadJpegFile(std::FILE* file);
    // The same over bytes in memory.
    bool ReadJpegBytes(const std::uint8_t* bytes, std::size_t size);

    // Decodes an APP1 body (starting with "Exif\0\0") of the given segment length (body + 2). Its
    // UserComment fills Comments only while no COM segment and no other UserComment was read.
    bool ReadExifBlock(const std::uint8_t* body, std::size_t segmentLength);

    ExifInfo* info;
    char LastError[256];
    std::int32_t ExifImageWidth = 0;
    // PixelXDimension and PixelYDimension of the EXIF directory; 0 when missing.
    std::int32_t PixelXDimension = 0;
    std::int32_t PixelYDimension = 0;
    bool MotorolaOrder = false;

private:
    bool Scan(jpegio::ByteSource& source);
    void ReadExifSegment(const std::vector<std::uint8_t>& segment);
    bool ReadDirectory(std::size_t dirStart, const std::uint8_t* tiff, std::size_t tiffLength, int depth);
    void ReadEntry(const std::uint8_t* entry, const std::uint8_t* value, std::size_t byteCount, int format,
                   std::uint32_t& thumbOffset, std::uint32_t& thumbLength);
    void ReadComment(const std::vector<std::uint8_t>& segment);
    void ReadFrameHeader(const std::vector<std::uint8_t>& segment, int marker);
    void ReadUserComment(const std::uint8_t* value, std::size_t byteCount);
    unsigned Get16(const std::uint8_t* p) const;
    std::uint32_t Get32(const std::uint8_t* p) const;
    double ConvertValue(const std::uint8_t* p, int format) const;
    bool Record(const char* text);

    std::vector<std::vector<std::uint8_t>> m_sections;
    std::unique_ptr<ExifInfo> m_owned;
    int m_directoriesRead = 0;
    bool m_haveComment = false;     // Comments holds the first COM segment's text
    bool m_haveUserComment = false; // Comments holds an EXIF UserComment
    bool m_haveValidExif = false;
};
