#pragma once

// Reads a GIF back with giflib for the tests: version, looping, and each frame's palette, pixels,
// transparent index and delay.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pvtest {

struct GifReadFrame {
    int width = 0;
    int height = 0;
    std::vector<unsigned> palette; // 0xRRGGBB
    std::vector<unsigned char> indexes;
    int transparent = -1;
    int delay = -1; // hundredths of a second; -1 without a graphics control block
    unsigned Rgb(int x, int y) const { return palette.at(indexes.at(size_t(y) * size_t(width) + size_t(x))); }
    bool IsTransparent(int x, int y) const {
        return transparent >= 0 && indexes.at(size_t(y) * size_t(width) + size_t(x)) == transparent;
    }
};

struct GifRead {
    bool ok = false;
    std::string version; // "GIF87a" / "GIF89a"
    int screenWidth = 0;
    int screenHeight = 0;
    bool netscapeLoop = false;
    int loopCount = -1;
    std::vector<GifReadFrame> frames;
};

inline GifRead ReadGif(const std::string& bytes) {
    GifRead out;
    if (bytes.size() < 6)
        return out;
    out.version = bytes.substr(0, 6);
    struct Source {
        const std::string* bytes;
        size_t pos;
    } source{&bytes, 0};
    auto readFn = [](GifFileType* gif, GifByteType* data, int length) -> int {
        auto* s = static_cast<Source*>(gif->UserData);
        const size_t n = std::min(size_t(length), s->bytes->size() - s->pos);
        std::memcpy(data, s->bytes->data() + s->pos, n);
        s->pos += n;
        return int(n);
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&source, readFn, &error);
    if (!gif)
        return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.screenWidth = gif->SWidth;
    out.screenHeight = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = image.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& sub = image.ExtensionBlocks[e + 1];
                out.netscapeLoop = true;
                if (sub.ByteCount >= 3)
                    out.loopCount = sub.Bytes[1] | (sub.Bytes[2] << 8);
            }
        }
        GifReadFrame frame;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int c = 0; map && c < map->ColorCount; ++c)
            frame.palette.push_back(unsigned(map->Colors[c].Red) << 16 | unsigned(map->Colors[c].Green) << 8 |
                                    map->Colors[c].Blue);
        frame.indexes.assign(image.RasterBits, image.RasterBits + size_t(frame.width) * size_t(frame.height));
        GraphicsControlBlock control;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.transparent = control.TransparentColor;
            frame.delay = control.DelayTime;
        }
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    out.ok = true;
    return out;
}

} // namespace pvtest
