#pragma once

#include "platform/AtomicFile.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct JpegFormat;
struct DecodeState;

enum class ImageError {
    None,
    OpenFailed,  // the file could not be read
    Corrupt,     // not a picture of the expected format, or broken data
    Truncated,   // the data ends before the picture does
    TooLarge,    // more pixels than we are willing to allocate
    Unsupported, // a colour model or format we cannot handle
    WriteFailed, // encoding or replacing the file failed
};

// The size of a width x height picture fitted into a box with its aspect ratio kept. The scale is
// computed in single precision and the product truncated, so 129 x 129 in a 128 box gives 127 x 127
// and 800 x 600 gives 127 x 95. Sides never come out below 1 for a non-empty picture.
QSize FitIntoBox(int width, int height, int boxWidth, int boxHeight);

// How a JPEG may be reduced while decoding: the decoder picks the smallest DCT scale (n/8) whose
// output still holds `oversample` times the picture fitted into the box. A zero box means full size.
struct JpegDecodeHint {
    int boxWidth = 0;
    int boxHeight = 0;
    int oversample = 2;
};

// The smallest n in 1..8 such that ceil(width*n/8) x ceil(height*n/8) holds `need` (both sides).
int JpegScaleEighths(int width, int height, QSize need);

// One picture in memory. JPEG goes through libjpeg-turbo, the other formats through QImage; drawing
// is done with QPainter on Pixels(). Failures leave the object unchanged and set LastError().
class Image {
public:
    Image() = default;
    explicit Image(QImage pixels);
    Image(int width, int height, QColor fill);

    bool IsNull() const { return m_pixels.isNull(); }
    int Width() const { return m_pixels.width(); }
    int Height() const { return m_pixels.height(); }
    QSize Size() const { return m_pixels.size(); }

    // Size of the picture as stored in the file it was decoded from; differs from Size() after a
    // reduced JPEG decode. Equal to Size() for pictures not decoded from a file.
    QSize SourceSize() const { return m_sourceSize.isValid() ? m_sourceSize : m_pixels.size(); }

    // The Load functions never throw: a folder, FIFO, device or unreadable file gives OpenFailed.
    bool LoadJpeg(const std::string& path, const JpegDecodeHint& hint = {});
    bool LoadJpegData(std::string_view bytes, const JpegDecodeHint& hint = {});
    // Only the part `region` of the picture (cut to it) at full size, the pixels the same as those of
    // a whole decode; the scan is read no further than the part's last row. What a window shows of
    // a large picture at real size comes at a fraction of the whole decode's cost. SourceSize() is the
    // whole picture's size.
    bool LoadJpegRegion(std::string_view bytes, const QRect& region);
    // Any supported format, told apart by content (JPEG, PNG, BMP, GIF's first frame).
    bool Load(const std::string& path);
    bool LoadData(std::string_view bytes);

    // Reads only the frame header of a JPEG.
    static bool ReadJpegSize(std::string_view bytes, QSize& size);
    // How many pictures this process has decoded so far (all threads, any format).
    static std::uint64_t DecodeCount();

    // The colour profile (ICC) of an RGB JPEG the picture was decoded from; every JPEG made of the
    // picture (scaled, turned, cut) carries it, so its colours read as the source's. Empty for none.
    const std::string& IccProfile() const;
    void SetIccProfile(std::string profile);
    // Luma samples per chroma sample, across and down, of the JPEG the picture was decoded from:
    // (1, 1) is 4:4:4, (2, 1) 4:2:2, (2, 2) 4:2:0 (also for pictures not decoded from a JPEG). A
    // re-encoded picture keeps it; a quarter turn swaps it.
    QSize ChromaSampling() const { return m_chromaSampling; }

    bool EncodeJpeg(std::string& bytes, int quality = 90) const;
    bool EncodePng(std::string& bytes) const;
    bool EncodeBmp(std::string& bytes) const;
    // The Save functions replace the file as one step (platform/AtomicFile).
    bool SaveJpeg(const std::string& path, int quality = 90, LinkPolicy links = LinkPolicy::Follow) const;
    bool SavePng(const std::string& path) const;
    bool SaveBmp(const std::string& path) const;

    // Resampled with a bicubic filter (large reductions first halve with a box filter).
    Image Scaled(int width, int height) const;
    Image Scaled(QSize size) const { return Scaled(size.width(), size.height()); }
    // Scaled to FitIntoBox of its size.
    Image FittedInto(int boxWidth, int boxHeight) const;
    // Turned clockwise by quarterTurns * 90 degrees (negative turns go anticlockwise).
    Image Rotated(int quarterTurns) const;
    // The part inside rect; a rect reaching outside is cut to the picture.
    Image Cropped(const QRect& rect) const;

    QImage& Pixels() { return m_pixels; }
    const QImage& Pixels() const { return m_pixels; }

    ImageError LastError() const { return m_error; }

private:
    bool Fail(ImageError error) const;
    bool DecodeJpeg(std::string_view bytes, const JpegDecodeHint& hint);
    bool DecodeJpegRegion(std::string_view bytes, const QRect& region);
    bool FinishDecode(DecodeState* s, bool ok, QImage pixels);
    static void CountDecode();
    bool EncodeWithQt(std::string& bytes, const char* format) const;
    bool SaveBytes(const std::string& path, const std::string& bytes) const;

    // The JPEG format the picture keeps: quality, its source's sampling and profile.
    JpegFormat Format(int quality) const;
    // The same source traits on other pixels.
    Image WithTraitsOf(QImage pixels) const;

    QImage m_pixels;
    QSize m_sourceSize;
    std::shared_ptr<const std::string> m_iccProfile;
    QSize m_chromaSampling{2, 2};
    mutable ImageError m_error = ImageError::None;
};

// Bicubic (Catmull-Rom) resampling of any QImage; the result is RGB32 or ARGB32_Premultiplied.
QImage ResampleBicubic(const QImage& source, int width, int height);

} // namespace platform
