#pragma once

#include "platform/Image.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// How a JPEG is written besides its pixels. A plain quality converts to it.
struct JpegFormat {
    JpegFormat(int q = 90) : quality(q) {} // NOLINT: a quality alone is the common case
    int quality;
    // Luma samples per chroma sample, across and down: (2, 2) is 4:2:0, (1, 1) 4:4:4.
    QSize chromaSampling{2, 2};
    // An RGB ICC profile written into the file (APP2 "ICC_PROFILE"); empty for none.
    std::string iccProfile;
};

// A JPEG encoded row by row: the rows come in bands, top to bottom, and the bytes leave in pieces
// through a sink as they are made, so neither the whole picture nor the whole file need be held.
// The bytes are those Image::EncodeJpeg makes of the same pixels. One thread uses an encoder.
class JpegEncoder {
public:
    // Takes the next piece of the file; false stops the encoding as failed.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    explicit JpegEncoder(Sink sink);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Begins a width x height picture at quality 1..100 (clamped), with the format's chroma
    // sampling (each side 1..4, else 4:2:0) and colour profile.
    bool Start(int width, int height, const JpegFormat& format = {});
    // The next rows, as wide as the picture; other formats than RGB32 are laid on white first, as
    // Image::EncodeJpeg does. False when more rows come than the picture has.
    bool WriteRows(const QImage& rows);
    // Ends the file; false unless every row was written. After any failure every call fails.
    bool Finish();

    ImageError LastError() const;

    // libjpeg's compressor and the piece on its way to the sink; its callbacks reach it.
    struct State;

private:
    std::unique_ptr<State> m_state;
};

// Paints the rows top.. of the picture into band (as many as band is high).
using JpegBandPainter = std::function<bool(QImage& band, int top)>;

// Saves a width x height JPEG whose pixels are painted band by band (bandHeights, top to bottom,
// adding up to height) on the calling thread while a worker encodes and writes the bands before,
// so only a few bands are ever held. The file replaces path as one step (AtomicFile) once every
// band is written; a painter that returns false, or any failure to write, stops both sides and
// leaves path untouched.
bool SaveJpegInBands(const std::string& path, QSize size, const JpegFormat& format,
                     const std::vector<int>& bandHeights, const JpegBandPainter& paint);
// Bands of bandRows rows (the last one what is left).
std::vector<int> EvenBands(int height, int bandRows);

} // namespace platform
