#pragma once

// JPEG bytes made in the test: libjpeg encodes rows of pixels into memory.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace pvtest {

// How the pixels are stored: the file's colour space (JCS_UNKNOWN: libjpeg's choice; JCS_RGB gives an
// Adobe APP14 file without JFIF) and progressive scans.
struct JpegEncodeOptions {
    J_COLOR_SPACE stored = JCS_UNKNOWN;
    bool progressive = false;
    // The first component's sampling factors (0: libjpeg's 2 x 2); the others take 1 x 1.
    int lumaH = 0, lumaV = 0;
    // Written as an ICC profile (APP2) when not empty.
    std::string icc{};
};

// Encodes width x height pixels of the colour space; fillRow(y, row) fills each row of
// width * components bytes. A quality of 0 keeps libjpeg's default.
inline std::string EncodeJpegRows(int width, int height, int components, J_COLOR_SPACE space, int quality,
                                  const std::function<void(int, std::vector<unsigned char>&)>& fillRow,
                                  const JpegEncodeOptions& options = {}) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    if (quality > 0)
        jpeg_set_quality(&cinfo, quality, TRUE);
    if (options.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, options.stored);
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    if (options.lumaH > 0 && options.lumaV > 0) {
        cinfo.comp_info[0].h_samp_factor = options.lumaH;
        cinfo.comp_info[0].v_samp_factor = options.lumaV;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!options.icc.empty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(options.icc.data()),
                               static_cast<unsigned>(options.icc.size()));
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        fillRow(static_cast<int>(cinfo.next_scanline), row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(out), outSize);
    std::free(out);
    return bytes;
}

} // namespace pvtest
