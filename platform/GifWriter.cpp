#include "platform/GifWriter.h"

#include "platform/AtomicFile.h"
#include "platform/OpaquePixels.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

int AppendToString(GifFileType* gif, const GifByteType* data, int length) {
    try {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
        return length;
    } catch (...) {
        return 0; // giflib is C: nothing may be thrown through it
    }
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

bool PutLoopExtension(GifFileType* gif, int loopCount) {
    const GifByteType loop[3] = {1, GifByteType(loopCount & 0xFF), GifByteType((loopCount >> 8) & 0xFF)};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool PutFrame(GifFileType* gif, const GifFrame& frame) {
    const QImage pixels = OpaqueRgb32(frame.image.Pixels());
    const int w = pixels.width(), h = pixels.height();
    const size_t count = size_t(w) * size_t(h);
    std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            red[i] = GifByteType(qRed(row[x]));
            green[i] = GifByteType(qGreen(row[x]));
            blue[i] = GifByteType(qBlue(row[x]));
        }
    }
    int colours = 256;
    GifColorType palette[256] = {};
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, red.data(), green.data(), blue.data(),
                          indexes.data(), palette) != GIF_OK)
        return false;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(256, palette),
                                                                   GifFreeMapObject);
    if (!map)
        return false;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(frame.delayCentiseconds, 0, 65535);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
        return false;
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, map.get()) != GIF_OK)
        return false;
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(gif, indexes.data() + size_t(y) * size_t(w), w) != GIF_OK)
            return false;
    return true;
}

} // namespace

bool EncodeGif(const std::vector<GifFrame>& frames, std::string& bytes, int loopCount) {
    if (frames.empty())
        return false;
    int width = 0, height = 0;
    for (const GifFrame& frame : frames) {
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
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) != GIF_OK)
        return false;
    if (frames.size() > 1 && !PutLoopExtension(gif.get(), std::clamp(loopCount, 0, 65535)))
        return false;
    for (const GifFrame& frame : frames)
        if (!PutFrame(gif.get(), frame))
            return false;
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) != GIF_OK)
        return false;
    bytes = std::move(out);
    return true;
}

bool SaveGif(const std::string& path, const std::vector<GifFrame>& frames, int loopCount) {
    std::string bytes;
    return EncodeGif(frames, bytes, loopCount) && WriteFileAtomically(path, bytes);
}

} // namespace platform
