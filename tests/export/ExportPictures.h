#pragma once

// What the export tests write and read back: a gradient JPEG that differs by seed, and a file's bytes.

#include "platform/AtomicFile.h"
#include "support/JpegEncode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace exporttest {

// A w x h JPEG: red rises left to right, green with the row and the seed, blue with the seed.
inline std::string JpegBytes(int w, int h, int seed = 0) {
    return pvtest::EncodeJpegRows(w, h, 3, JCS_RGB, 90, [w, seed](int y, std::vector<unsigned char>& row) {
        for (int x = 0; x < w; ++x) {
            row[std::size_t(x) * 3] = static_cast<unsigned char>((x * 255) / std::max(w - 1, 1));
            row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>((y * 3 + seed * 40) & 0xFF);
            row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(128 + seed * 20);
        }
    });
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return bytes;
}

} // namespace exporttest
