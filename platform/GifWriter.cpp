/*
 * Encodes frames into GIF bytes in memory with giflib. EncodeGif writes the screen descriptor and,
 * for animations, the loop extension. PutFrame then turns each frame into opaque RGB32, builds a
 * palette for it by median cut (Quantize) and can re-map its pixels by error diffusion (Diffuse,
 * using NearestEntry). It then writes a graphics control block, a local colour map and the index
 * rows. giflib hands every output chunk to AppendToString, so the file grows in a local string
 * that reaches the caller only after the file has closed without error.
 */
#include "platform/GifWriter.h"

#include "platform/AtomicFile.h"
#include "platform/OpaquePixels.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace platform {
namespace {

// Output callback for giflib. UserData is the string given to EGifOpen. Returning the full length
// reports success; returning 0 reports a write failure, which fails the giflib call in progress.
int AppendToString(GifFileType* gif, const GifByteType* data, int length) {
    try {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
        return length;
    } catch (...) {
        return 0; // giflib is C: nothing may be thrown through it
    }
}

// Frees the handle on every early return in EncodeGif; the close's error code is ignored here.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// NETSCAPE2.0 application extension: a sub-block of 1, then the repeat count with the low byte
// first. For example, 300 gives 0x2C, 0x01, and 0 repeats forever.
bool PutLoopExtension(GifFileType* gif, int loopCount) {
    const GifByteType loop[3] = {1, GifByteType(loopCount & 0xFF), GifByteType((loopCount >> 8) & 0xFF)};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// Only the low 24 bits are compared, so alpha never matters; with no key, no pixel matches.
bool IsKey(QRgb pixel, const std::optional<QRgb>& key) {
    return key && ((pixel ^ *key) & 0xFFFFFFu) == 0;
}

// A frame mapped to its palette: one index per pixel.
struct Mapped {
    std::vector<GifByteType> indexes;
    GifColorType palette[256] = {};
    int colours = 0;
    int transparent = NO_TRANSPARENT_COLOR;
};

// Median cut over the pixels that are not the key colour; the key colour gets the entry after them.
bool Quantize(const QImage& pixels, const std::optional<QRgb>& key, Mapped& out) {
    const int w = pixels.width(), h = pixels.height();
    std::vector<GifByteType> red, green, blue;
    const size_t count = size_t(w) * size_t(h);
    red.reserve(count);
    green.reserve(count);
    blue.reserve(count);
    // Only non-key pixels are collected, so the key colour never takes part in the cut.
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (IsKey(row[x], key))
                continue;
            red.push_back(GifByteType(qRed(row[x])));
            green.push_back(GifByteType(qGreen(row[x])));
            blue.push_back(GifByteType(qBlue(row[x])));
        }
    }
    std::vector<GifByteType> cells(red.size());
    if (!red.empty()) {
        // One entry is held back for the key colour; the quantizer may lower the count to the
        // number of entries it produced.
        out.colours = key ? 255 : 256;
        // The pixels go in as a single row of red.size() pixels, and cells receives each pixel's
        // palette index in the same order.
        if (GifQuantizeBuffer(unsigned(red.size()), 1, &out.colours, red.data(), green.data(), blue.data(),
                              cells.data(), out.palette) != GIF_OK)
            return false;
        // The quantizer works on 5 bits a channel and hands out its cells' lower corners; each entry
        // becomes the true mean of the pixels in its cell instead.
        std::vector<std::uint64_t> sums(size_t(out.colours) * 4, 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            std::uint64_t* sum = &sums[size_t(cells[i]) * 4];
            sum[0] += red[i];
            sum[1] += green[i];
            sum[2] += blue[i];
            ++sum[3];
        }
        for (int c = 0; c < out.colours; ++c) {
            const std::uint64_t* sum = &sums[size_t(c) * 4];
            // An entry that no pixel landed in keeps the quantizer's colour. The others take the
            // rounded mean: red values 10 and 11 give (21 + 1) / 2 = 11.
            if (sum[3] != 0)
                out.palette[c] = {GifByteType((sum[0] + sum[3] / 2) / sum[3]), GifByteType((sum[1] + sum[3] / 2) / sum[3]),
                                  GifByteType((sum[2] + sum[3] / 2) / sum[3])};
        }
    }
    // The key entry follows the used ones: with 255 used it is index 255, and with no opaque
    // pixels at all it is index 0.
    if (key) {
        out.transparent = out.colours;
        out.palette[out.colours] = {GifByteType(qRed(*key)), GifByteType(qGreen(*key)), GifByteType(qBlue(*key))};
        ++out.colours;
    }
    // Walks the pixels in the same order as the first pass, so cell advances in step with the
    // collected pixels.
    out.indexes.resize(count);
    size_t cell = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out.indexes[size_t(y) * size_t(w) + size_t(x)] =
                IsKey(row[x], key) ? GifByteType(out.transparent) : cells[cell++];
    }
    return true;
}

// The nearest opaque palette entry of a colour, remembered per 6-bit cell of colour space.
class NearestEntry {
public:
    // Holds 2^18 slots, one per 6-bit red, green and blue cell, each -1 until searched.
    explicit NearestEntry(const Mapped& map) : m_map(map), m_cache(size_t(1) << 18, -1) {}
    int operator()(int r, int g, int b) {
        // Example: (130, 65, 7) falls in cell (32, 16, 1). That cell is searched once, at its
        // centre (130, 66, 6), and every colour in it reuses the answer.
        const size_t cell = size_t(r >> 2) << 12 | size_t(g >> 2) << 6 | size_t(b >> 2);
        if (m_cache[cell] < 0)
            m_cache[cell] = Search((r & ~3) + 2, (g & ~3) + 2, (b & ~3) + 2);
        return m_cache[cell];
    }

private:
    // Linear search for the smallest squared distance, skipping the transparent entry. A tie keeps
    // the lower index, and with no opaque entries the result is 0.
    int Search(int r, int g, int b) const {
        int best = 0, bestDistance = INT32_MAX;
        for (int i = 0; i < m_map.colours; ++i) {
            if (i == m_map.transparent)
                continue;
            const GifColorType& c = m_map.palette[i];
            const int dr = r - c.Red, dg = g - c.Green, db = b - c.Blue;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }
    const Mapped& m_map;
    std::vector<int> m_cache;
};

// Floyd-Steinberg: each pixel's rounding error goes on to its unmapped neighbours; transparent
// pixels neither take nor pass any.
void Diffuse(const QImage& pixels, const std::optional<QRgb>& key, Mapped& map) {
    const int w = pixels.width(), h = pixels.height();
    NearestEntry nearest(map);
    // Errors of this row and the next, three channels per pixel, with a pixel of margin each side.
    std::vector<int> current(size_t(w + 2) * 3), next(size_t(w + 2) * 3);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            if (IsKey(row[x], key))
                continue;
            // e is this pixel's slot; the one-pixel margin lets x - 1 and x + 1 be written without
            // bounds checks. Errors are stored 16 times too large, hence the division.
            int* e = &current[size_t(x + 1) * 3];
            const int r = std::clamp(qRed(row[x]) + e[0] / 16, 0, 255);
            const int g = std::clamp(qGreen(row[x]) + e[1] / 16, 0, 255);
            const int b = std::clamp(qBlue(row[x]) + e[2] / 16, 0, 255);
            const int index = nearest(r, g, b);
            map.indexes[size_t(y) * size_t(w) + size_t(x)] = GifByteType(index);
            const int error[3] = {r - map.palette[index].Red, g - map.palette[index].Green,
                                  b - map.palette[index].Blue};
            // The weights are 7 to the right, then 3 below-left, 5 below and 1 below-right, out of
            // 16. next is indexed without the +1, so next[x] is pixel x - 1 of the next row.
            for (int c = 0; c < 3; ++c) {
                e[3 + c] += error[c] * 7;
                next[size_t(x) * 3 + size_t(c)] += error[c] * 3;
                next[size_t(x + 1) * 3 + size_t(c)] += error[c] * 5;
                next[size_t(x + 2) * 3 + size_t(c)] += error[c];
            }
        }
        // next is zeroed at the start of each row, so reusing the swapped-out buffer carries no
        // stale errors.
        std::swap(current, next);
    }
}

bool PutFrame(GifFileType* gif, const GifFrame& frame) {
    const QImage pixels = OpaqueRgb32(frame.image.Pixels());
    const int w = pixels.width(), h = pixels.height();
    Mapped map;
    if (!Quantize(pixels, frame.transparentColor, map))
        return false;
    if (frame.dither)
        Diffuse(pixels, frame.transparentColor, map);
    // The map always has 256 entries, with unused ones left zero, so the map size is a power of
    // two whatever the colour count.
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> colourMap(GifMakeMapObject(256, map.palette),
                                                                         GifFreeMapObject);
    if (!colourMap)
        return false;

    GraphicsControlBlock control{};
    // The frame stays in place when the next one is drawn, so transparent pixels of later frames
    // show it.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // The GIF delay is a 16-bit field.
    control.DelayTime = std::clamp(frame.delayCentiseconds, 0, 65535);
    control.TransparentColor = map.transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
        return false;
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, colourMap.get()) != GIF_OK)
        return false;
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(gif, map.indexes.data() + size_t(y) * size_t(w), w) != GIF_OK)
            return false;
    return true;
}

} // namespace

bool EncodeGif(const std::vector<GifFrame>& frames, std::string& bytes, int loopCount) {
    if (frames.empty())
        return false;
    int width = 0, height = 0;
    for (const GifFrame& frame : frames) {
        // Screen and image sizes are 16-bit fields in a GIF.
        if (frame.image.IsNull() || frame.image.Width() > 65535 || frame.image.Height() > 65535)
            return false;
        width = std::max(width, frame.image.Width());
        height = std::max(height, frame.image.Height());
    }
    std::string out;
    int error = 0;
    GifHandle gif(EGifOpen(&out, AppendToString, &error));
    if (!gif)
        return false;
    // GIF89a is required for the graphics control and application extensions.
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) != GIF_OK)
        return false;
    if (frames.size() > 1 && !PutLoopExtension(gif.get(), std::clamp(loopCount, 0, 65535)))
        return false;
    for (const GifFrame& frame : frames)
        if (!PutFrame(gif.get(), frame))
            return false;
    // Released so the deleter does not close it a second time, and so the result of this close,
    // which writes the trailer, can be checked. bytes changes only after the close succeeds.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) != GIF_OK)
        return false;
    bytes = std::move(out);
    return true;
}

bool SaveGif(const std::string& path, const std::vector<GifFrame>& frames, int loopCount, LinkPolicy links) {
    std::string bytes;
    if (!EncodeGif(frames, bytes, loopCount))
        return false;
    // Replace goes through WriteOutputFile; any other policy goes through WriteFileAtomically.
    return links == LinkPolicy::Replace ? WriteOutputFile(path, bytes) : WriteFileAtomically(path, bytes);
}

} // namespace platform
