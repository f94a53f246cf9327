#pragma once

// Small JPEG pictures made in the test: libjpeg encodes the pixels, and a segment builder puts
// marker segments together byte by byte.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/JpegEncode.h"

namespace jpegfix {

// A marker segment: FF, marker, length (counting itself), body.
inline std::string Segment(int marker, const std::string& body) {
    const std::size_t n = body.size() + 2;
    std::string s;
    s += '\xFF';
    s += static_cast<char>(marker);
    s += static_cast<char>(n >> 8);
    s += static_cast<char>(n & 0xFF);
    return s + body;
}

inline std::string Soi() {
    return std::string("\xFF\xD8", 2);
}

// Encodes a small gradient picture.
inline std::string EncodeJpeg(int width = 16, int height = 8, int components = 3) {
    return pvtest::EncodeJpegRows(width, height, components, components == 3 ? JCS_RGB : JCS_GRAYSCALE, 90,
                                  [](int y, std::vector<unsigned char>& row) {
                                      for (std::size_t i = 0; i < row.size(); ++i)
                                          row[i] = static_cast<unsigned char>((i * 7 + std::size_t(y) * 13) &
                                                                              0xFF);
                                  });
}

struct DecodeError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// True when libjpeg decodes every scanline without an error or a warning.
inline bool Decodes(const std::string& bytes, int* width = nullptr, int* height = nullptr) {
    jpeg_decompress_struct cinfo{};
    DecodeError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1);
    };
    err.mgr.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(cinfo.output_width * static_cast<unsigned>(cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool clean = err.mgr.num_warnings == 0;
    if (width)
        *width = static_cast<int>(cinfo.image_width);
    if (height)
        *height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

// The decoded samples of a picture, row after row (empty when it does not decode).
inline std::vector<unsigned char> DecodedPixels(const std::string& bytes) {
    jpeg_decompress_struct cinfo{};
    DecodeError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<DecodeError*>(c->err)->jump, 1);
    };
    err.mgr.output_message = [](j_common_ptr) {};
    std::vector<unsigned char> pixels;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components);
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {pixels.data() + stride * cinfo.output_scanline};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// An encoded picture taken apart: its segments before SOS (by marker) and the rest from FF DA on.
struct Picture {
    std::string app0;   // the encoder's JFIF segment
    std::string tables; // DQT, SOF, DHT as written
    std::string scan;   // from FF DA to the end of the file
};

inline Picture SplitPicture(const std::string& jpeg) {
    Picture p;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const int marker = static_cast<unsigned char>(jpeg[pos + 1]);
        if (marker == 0xDA) {
            p.scan = jpeg.substr(pos);
            break;
        }
        const std::size_t len = (std::size_t(static_cast<unsigned char>(jpeg[pos + 2])) << 8) |
                                static_cast<unsigned char>(jpeg[pos + 3]);
        const std::string seg = jpeg.substr(pos, len + 2);
        (marker == 0xE0 ? p.app0 : p.tables) += seg;
        pos += len + 2;
    }
    return p;
}

// The bytes of a file from its first SOS marker on (empty when there is none).
inline std::string FromScan(const std::string& jpeg) {
    const std::size_t at = jpeg.find(std::string("\xFF\xDA", 2));
    return at == std::string::npos ? std::string() : jpeg.substr(at);
}

} // namespace jpegfix
