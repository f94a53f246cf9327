#pragma once

#include "platform/Image.h"

#include <string>
#include <vector>

namespace platform {

// One picture of a GIF; the delay is how long it shows before the next, in hundredths of a second.
struct GifFrame {
    Image image;
    int delayCentiseconds = 0;
};

// Encodes the frames as a GIF89a, each reduced to its own palette of at most 256 colours (median
// cut); transparent pixels are laid on white. Frames sit at the top left of a screen as large as
// the largest. More than one frame makes an animation that repeats loopCount times (0: forever).
bool EncodeGif(const std::vector<GifFrame>& frames, std::string& bytes, int loopCount = 0);

// The same into a file, replaced as one step (platform/AtomicFile).
bool SaveGif(const std::string& path, const std::vector<GifFrame>& frames, int loopCount = 0);

} // namespace platform
