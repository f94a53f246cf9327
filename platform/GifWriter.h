#pragma once

#include "platform/Image.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One picture of a GIF; the delay is how long it shows before the next, in hundredths of a second.
struct GifFrame {
    GifFrame() = default;
    GifFrame(Image picture, int delay) : image(std::move(picture)), delayCentiseconds(delay) {}

    Image image;
    int delayCentiseconds = 0;
    // When set, the pixels of exactly this colour (alpha ignored) become the frame's transparent
    // index, an entry of its own that no other colour shares; the frame shows what lies below there.
    std::optional<QRgb> transparentColor;
    // Floyd-Steinberg error diffusion when the pixels are mapped to the palette (photographs);
    // without it each pixel takes its median-cut cell's colour (flat drawings stay flat).
    bool dither = false;
};

// Encodes the frames as a GIF89a, each reduced to its own palette of at most 256 colours (median
// cut, 255 when one is transparent); pixels with alpha are laid on white. Frames sit at the top left of a screen as large as
// the largest. More than one frame makes an animation that repeats loopCount times (0: forever).
bool EncodeGif(const std::vector<GifFrame>& frames, std::string& bytes, int loopCount = 0);

// The same into a file, replaced as one step (platform/AtomicFile).
bool SaveGif(const std::string& path, const std::vector<GifFrame>& frames, int loopCount = 0,
             LinkPolicy links = LinkPolicy::Follow);

} // namespace platform
