// JPEG decoding and encoding with libjpeg-turbo.
//
// Fatal libjpeg errors leave through longjmp (platform/JpegErrorManager.h): every "Protected*"
// function holds only plain C data, and buffers are owned by the caller's frame.

#include "platform/Image.h"

#include "platform/AtomicFile.h"
#include "platform/JpegEncoder.h"
#include "platform/JpegErrorManager.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace platform {

// One decoder's state, shared by the decodes of this file.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    bool created;
    bool cmyk;
    int sourceWidth;
    int sourceHeight;
    // The source's luma samples per chroma sample, and its ICC profile (malloc'ed by libjpeg).
    int samplingX;
    int samplingY;
    JOCTET* icc;
    unsigned iccLength;
};

namespace {

// Refuse pictures whose pixels alone would exceed this (about 1 GB of RGB32).
constexpr long long kMaxPixels = 256LL * 1024 * 1024;
// libjpeg's own working memory (a progressive picture keeps every coefficient); a header claiming
// more fails instead of exhausting memory.
constexpr long kMaxDecoderMemory = 1024L * 1024 * 1024;

// Luma samples per chroma sample of a YCbCr picture whose two chroma planes are alike; (2, 2)
// (the encoder's default) for anything else.
void ReadSampling(DecodeState* s) {
    s->samplingX = s->samplingY = 2;
    const jpeg_decompress_struct& c = s->cinfo;
    if (c.num_components != 3 || c.jpeg_color_space != JCS_YCbCr)
        return;
    const jpeg_component_info* comp = c.comp_info;
    if (comp[1].h_samp_factor < 1 || comp[1].v_samp_factor < 1 ||
        comp[1].h_samp_factor != comp[2].h_samp_factor || comp[1].v_samp_factor != comp[2].v_samp_factor ||
        comp[0].h_samp_factor % comp[1].h_samp_factor != 0 ||
        comp[0].v_samp_factor % comp[1].v_samp_factor != 0)
        return;
    s->samplingX = comp[0].h_samp_factor / comp[1].h_samp_factor;
    s->samplingY = comp[0].v_samp_factor / comp[1].v_samp_factor;
}

// An ICC profile describes RGB data when its header names the "RGB " colour space.
bool IsRgbProfile(const JOCTET* icc, unsigned length) {
    constexpr unsigned kColourSpace = 16;
    return icc && length >= kColourSpace + 4 && std::memcmp(icc + kColourSpace, "RGB ", 4) == 0;
}

int ScaleFor(jpeg_decompress_struct* cinfo, const JpegDecodeHint& hint) {
    if (hint.boxWidth <= 0 || hint.boxHeight <= 0)
        return 8;
    const QSize fitted =
        FitIntoBox(int(cinfo->image_width), int(cinfo->image_height), hint.boxWidth, hint.boxHeight);
    const int over = hint.oversample < 1 ? 1 : hint.oversample;
    return JpegScaleEighths(int(cinfo->image_width), int(cinfo->image_height), fitted * over);
}

// Reads the headers and fixes the output size. Returns false on any libjpeg error.
bool ProtectedStart(DecodeState* s, const unsigned char* data, unsigned long size,
                    const JpegDecodeHint* hint) {
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&s->cinfo, data, size);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) {
        s->err.error = ImageError::Corrupt;
        return false;
    }
    s->sourceWidth = int(s->cinfo.image_width);
    s->sourceHeight = int(s->cinfo.image_height);
    ReadSampling(s);
    const int eighths = ScaleFor(&s->cinfo, *hint);
    s->cinfo.scale_num = unsigned(eighths);
    s->cinfo.scale_denom = 8;
    if (eighths < 8) {
        // the picture is filtered down afterwards, so the cheaper paths lose nothing visible
        s->cinfo.do_fancy_upsampling = FALSE;
        s->cinfo.dct_method = JDCT_IFAST;
    }
    const J_COLOR_SPACE in = s->cinfo.jpeg_color_space;
    s->cmyk = in == JCS_CMYK || in == JCS_YCCK;
    // Only a profile of RGB data still describes the pixels once they are RGB.
    if (!s->cmyk && s->cinfo.num_components == 3 &&
        jpeg_read_icc_profile(&s->cinfo, &s->icc, &s->iccLength) && !IsRgbProfile(s->icc, s->iccLength)) {
        std::free(s->icc);
        s->icc = nullptr;
        s->iccLength = 0;
    }
    s->cinfo.out_color_space = s->cmyk ? JCS_CMYK : kJpegRgb32Space;
    jpeg_calc_output_dimensions(&s->cinfo);
    return true;
}

void CmykRowToRgb32(const unsigned char* cmyk, unsigned char* rgb32, int width, bool inverted) {
    auto* out = reinterpret_cast<QRgb*>(rgb32);
    for (int x = 0; x < width; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Decodes every scanline into rows of `stride` bytes at `bits`; `scratch` holds one CMYK row.
bool ProtectedDecode(DecodeState* s, unsigned char* bits, std::size_t stride, unsigned char* scratch) {
    if (setjmp(s->err.jump))
        return false;
    jpeg_start_decompress(&s->cinfo);
    const bool inverted = s->cinfo.saw_Adobe_marker != 0;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        unsigned char* row = bits + std::size_t(s->cinfo.output_scanline) * stride;
        JSAMPROW target = s->cmyk ? scratch : row;
        if (jpeg_read_scanlines(&s->cinfo, &target, 1) != 1) {
            s->err.error = ImageError::Truncated;
            return false;
        }
        if (s->cmyk)
            CmykRowToRgb32(scratch, row, int(s->cinfo.output_width), inverted);
    }
    s->err.allRowsRead = true;
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// The rows [top, top + rows) of the columns the crop kept, starting `left` columns into each decoded
// row; rows above are skipped, rows below are never read. `row` holds one decoded row (CMYK or
// RGB32 of the cropped width), `bits` receives `rows` rows of `stride` bytes.
bool ProtectedDecodeRegion(DecodeState* s, int left, int top, int width, int rows, unsigned char* bits,
                           std::size_t stride, unsigned char* row, JDIMENSION* cropLeft,
                           JDIMENSION* cropWidth) {
    if (setjmp(s->err.jump))
        return false;
    jpeg_start_decompress(&s->cinfo);
    jpeg_crop_scanline(&s->cinfo, cropLeft, cropWidth);
    const bool inverted = s->cinfo.saw_Adobe_marker != 0;
    if (top > 0 && jpeg_skip_scanlines(&s->cinfo, JDIMENSION(top)) != JDIMENSION(top)) {
        s->err.error = ImageError::Truncated;
        return false;
    }
    const int skip = left - int(*cropLeft);
    for (int y = 0; y < rows; ++y) {
        JSAMPROW target = row;
        if (jpeg_read_scanlines(&s->cinfo, &target, 1) != 1) {
            s->err.error = ImageError::Truncated;
            return false;
        }
        unsigned char* out = bits + std::size_t(y) * stride;
        if (s->cmyk)
            CmykRowToRgb32(row + std::size_t(skip) * 4, out, width, inverted);
        else
            std::memcpy(out, row + std::size_t(skip) * 4, std::size_t(width) * 4);
    }
    // The rest of the scan is not wanted: no finish, which would read it.
    jpeg_abort_decompress(&s->cinfo);
    return true;
}

bool ProtectedReadSize(DecodeState* s, const unsigned char* data, unsigned long size) {
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    jpeg_mem_src(&s->cinfo, data, size);
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    s->sourceWidth = int(s->cinfo.image_width);
    s->sourceHeight = int(s->cinfo.image_height);
    return true;
}

} // namespace

int JpegScaleEighths(int width, int height, QSize need) {
    for (int n = 1; n < 8; ++n) {
        const long long w = (static_cast<long long>(width) * n + 7) / 8;
        const long long h = (static_cast<long long>(height) * n + 7) / 8;
        if (w >= need.width() && h >= need.height())
            return n;
    }
    return 8;
}

bool Image::ReadJpegSize(std::string_view bytes, QSize& size) {
    DecodeState s{};
    InstallJpegErrorManager(s.err);
    s.cinfo.err = &s.err.pub;
    const bool ok = ProtectedReadSize(&s, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<unsigned long>(bytes.size()));
    if (s.created)
        jpeg_destroy_decompress(&s.cinfo);
    if (ok)
        size = QSize(s.sourceWidth, s.sourceHeight);
    return ok;
}

bool Image::LoadJpegData(std::string_view bytes, const JpegDecodeHint& hint) {
    // Nothing thrown inside (an allocation) may leave the layer.
    try {
        return DecodeJpeg(bytes, hint);
    } catch (...) {
        return Fail(ImageError::TooLarge);
    }
}

// Ends a decode: the decoder goes, and on success the picture takes the pixels and the source's traits.
bool Image::FinishDecode(DecodeState* s, bool ok, QImage pixels) {
    if (s->created)
        jpeg_destroy_decompress(&s->cinfo);
    std::string icc;
    if (s->icc) {
        icc.assign(reinterpret_cast<const char*>(s->icc), s->iccLength);
        std::free(s->icc);
    }
    if (!ok)
        return Fail(s->err.error == ImageError::None ? ImageError::Corrupt : s->err.error);
    m_pixels = std::move(pixels);
    m_sourceSize = QSize(s->sourceWidth, s->sourceHeight);
    SetIccProfile(std::move(icc));
    m_chromaSampling = QSize(s->samplingX, s->samplingY);
    m_error = ImageError::None;
    return true;
}

bool Image::DecodeJpeg(std::string_view bytes, const JpegDecodeHint& hint) {
    if (bytes.empty())
        return Fail(ImageError::Corrupt);
    CountDecode();
    DecodeState s{};
    InstallJpegErrorManager(s.err);
    s.cinfo.err = &s.err.pub;
    QImage pixels;
    std::string scratch;
    bool ok = ProtectedStart(&s, reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned long>(bytes.size()), &hint);
    if (ok) {
        const long long pixelsWanted = static_cast<long long>(s.cinfo.output_width) * s.cinfo.output_height;
        if (pixelsWanted <= 0 || pixelsWanted > kMaxPixels) {
            s.err.error = ImageError::TooLarge;
            ok = false;
        } else {
            pixels = QImage(int(s.cinfo.output_width), int(s.cinfo.output_height), QImage::Format_RGB32);
            if (pixels.isNull()) {
                s.err.error = ImageError::TooLarge;
                ok = false;
            }
        }
    }
    if (ok) {
        if (s.cmyk)
            scratch.resize(std::size_t(s.cinfo.output_width) * 4);
        ok = ProtectedDecode(&s, pixels.bits(), std::size_t(pixels.bytesPerLine()),
                             reinterpret_cast<unsigned char*>(scratch.data()));
    }
    return FinishDecode(&s, ok, std::move(pixels));
}

bool Image::LoadJpegRegion(std::string_view bytes, const QRect& region) {
    try {
        return DecodeJpegRegion(bytes, region);
    } catch (...) {
        return Fail(ImageError::TooLarge);
    }
}

bool Image::DecodeJpegRegion(std::string_view bytes, const QRect& region) {
    if (bytes.empty())
        return Fail(ImageError::Corrupt);
    CountDecode();
    DecodeState s{};
    InstallJpegErrorManager(s.err);
    s.cinfo.err = &s.err.pub;
    const JpegDecodeHint wholeSize;
    bool ok = ProtectedStart(&s, reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned long>(bytes.size()), &wholeSize);
    const QRect part = region.intersected(QRect(0, 0, s.sourceWidth, s.sourceHeight));
    QImage pixels;
    std::string row;
    JDIMENSION cropLeft = 0, cropWidth = 0;
    if (ok && part.isEmpty()) {
        s.err.error = ImageError::Corrupt;
        ok = false;
    }
    if (ok) {
        // A block column more on either side than asked for: the smoothing of colour planes then has
        // the neighbours it has in a whole decode, so the part's pixels come out the same.
        constexpr int kMargin = 16;
        cropLeft = JDIMENSION(std::max(0, part.left() - kMargin));
        cropWidth = JDIMENSION(std::min(s.sourceWidth, part.right() + 1 + kMargin)) - cropLeft;
        pixels = QImage(part.size(), QImage::Format_RGB32);
        row.resize(std::size_t(s.sourceWidth) * 4);
        if (pixels.isNull()) {
            s.err.error = ImageError::TooLarge;
            ok = false;
        }
    }
    if (ok)
        ok = ProtectedDecodeRegion(&s, part.left(), part.top(), part.width(), part.height(), pixels.bits(),
                                   std::size_t(pixels.bytesPerLine()),
                                   reinterpret_cast<unsigned char*>(row.data()), &cropLeft, &cropWidth);
    return FinishDecode(&s, ok, std::move(pixels));
}

JpegFormat Image::Format(int quality) const {
    JpegFormat format(quality);
    format.chromaSampling = m_chromaSampling;
    format.iccProfile = IccProfile();
    return format;
}

bool Image::EncodeJpeg(std::string& bytes, int quality) const {
    if (IsNull())
        return Fail(ImageError::WriteFailed);
    std::string encoded;
    JpegEncoder encoder([&encoded](const char* data, std::size_t size) {
        encoded.append(data, size);
        return true;
    });
    if (!encoder.Start(Width(), Height(), Format(quality)) || !encoder.WriteRows(m_pixels) ||
        !encoder.Finish())
        return Fail(ImageError::WriteFailed);
    bytes = std::move(encoded);
    m_error = ImageError::None;
    return true;
}

bool Image::SaveJpeg(const std::string& path, int quality, LinkPolicy links) const {
    if (IsNull())
        return Fail(ImageError::WriteFailed);
    // Straight into the file: the encoded bytes are never held whole.
    AtomicFile file(path);
    file.SetLinkPolicy(links);
    JpegEncoder encoder([&file](const char* data, std::size_t size) { return file.Write(data, size); });
    if (!file.Open() || !encoder.Start(Width(), Height(), Format(quality)) || !encoder.WriteRows(m_pixels) ||
        !encoder.Finish() || !file.Commit())
        return Fail(ImageError::WriteFailed);
    m_error = ImageError::None;
    return true;
}

} // namespace platform
