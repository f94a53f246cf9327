#pragma once

// What a JPEG says of itself besides its pixels, read with libjpeg: the sampling factors of its
// components and its ICC profile (and in how many segments it came).

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace pvtest {

struct JpegTraits {
    bool ok = false;
    int components = 0;
    int lumaH = 0, lumaV = 0;     // the first component's factors
    int chromaH = 0, chromaV = 0; // the second's (0 without one)
    std::string icc;              // the profile, its chunks joined
    int iccSegments = 0;          // APP2 "ICC_PROFILE" segments
    int quality = 0;              // the quality (1 to 100) its luma table was made with; 0 for none
};

namespace detail {
struct TraitsError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
[[noreturn]] inline void TraitsExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TraitsError*>(cinfo->err)->jump, 1);
}
inline void TraitsQuiet(j_common_ptr, int) {}

// The quality whose scaling of the example luma table (JPEG standard, annex K) gives this table, as
// an encoder does with baseline tables; 0 when none does.
inline int TableQuality(const JQUANT_TBL* table) {
    // clang-format off
    static const unsigned kLuma[DCTSIZE2] = {
        16, 11, 10, 16, 24,  40,  51,  61,
        12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,
        14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,
        24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101,
        72, 92, 95, 98, 112, 100, 103, 99};
    // clang-format on
    if (!table)
        return 0;
    for (int quality = 1; quality <= 100; ++quality) {
        const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
        bool same = true;
        for (int i = 0; i < DCTSIZE2 && same; ++i) {
            long value = (kLuma[i] * scale + 50) / 100;
            value = value < 1 ? 1 : value > 255 ? 255 : value;
            same = table->quantval[i] == value;
        }
        if (same)
            return quality;
    }
    return 0;
}
} // namespace detail

inline JpegTraits ReadJpegTraits(const std::string& bytes) {
    JpegTraits traits;
    jpeg_decompress_struct cinfo{};
    detail::TraitsError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::TraitsExit;
    err.pub.emit_message = detail::TraitsQuiet;
    JOCTET* icc = nullptr;
    unsigned iccLength = 0;
    if (setjmp(err.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
        if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
            traits.components = cinfo.num_components;
            traits.lumaH = cinfo.comp_info[0].h_samp_factor;
            traits.lumaV = cinfo.comp_info[0].v_samp_factor;
            if (cinfo.num_components > 1) {
                traits.chromaH = cinfo.comp_info[1].h_samp_factor;
                traits.chromaV = cinfo.comp_info[1].v_samp_factor;
            }
            for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
                if (m->data_length >= 12 && std::memcmp(m->data, "ICC_PROFILE", 12) == 0)
                    ++traits.iccSegments;
            if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength))
                traits.icc.assign(reinterpret_cast<const char*>(icc), iccLength);
            traits.quality = detail::TableQuality(cinfo.quant_tbl_ptrs[0]);
            traits.ok = true;
        }
    }
    std::free(icc);
    jpeg_destroy_decompress(&cinfo);
    return traits;
}

// A made-up profile header of the given colour space ("RGB ", "GRAY", "CMYK"): libjpeg carries any
// bytes, and the colour space is all a reader of this program looks at.
inline std::string FakeIccProfile(const char* space, std::size_t size = 200) {
    std::string profile(size, '\x01');
    std::memcpy(profile.data() + 16, space, 4);
    return profile;
}

// The JPEG with the profile put in as one APP2 chunk, after its JFIF segment when it has one.
inline std::string WithIccProfile(const std::string& jpeg, const std::string& profile) {
    std::size_t at = 2;
    if (jpeg.size() > 6 && static_cast<unsigned char>(jpeg[2]) == 0xFF &&
        static_cast<unsigned char>(jpeg[3]) == 0xE0)
        at = 4 + ((static_cast<std::size_t>(static_cast<unsigned char>(jpeg[4])) << 8) |
                  static_cast<unsigned char>(jpeg[5]));
    const std::string body = std::string("ICC_PROFILE\0\x01\x01", 14) + profile;
    const std::size_t length = body.size() + 2;
    const std::string segment{'\xFF', '\xE2', static_cast<char>(length >> 8),
                              static_cast<char>(length & 0xFF)};
    return jpeg.substr(0, at) + segment + body + jpeg.substr(at);
}

} // namespace pvtest
