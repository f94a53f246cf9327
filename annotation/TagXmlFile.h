#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Tag XML and tag template files: an annotation packet kept in a file of its own, byte for byte.

// Readers take at most this many bytes of such a file; the rest is ignored.
inline constexpr std::size_t kTagXmlReadLimit = 61440;

// Reads the first kTagXmlReadLimit bytes of the file, up to its first zero byte. False when the file
// cannot be opened or read (text is then empty).
bool ReadTagXmlFile(const std::string& path, std::string& text);

// The sizes a packet text records, found by a plain text scan (the text need not parse): the view
// size in the first two elements whose start tags begin with "<pvx:size_", the image size in the
// first two beginning with "<pvx:image_size_". A value is the number after the start tag's '>'; the y
// is looked for only when the x is not 0. Values outside 1..1,000,000 count as absent (0).
struct TagXmlSizes {
    int32_t viewX = 0;
    int32_t viewY = 0;
    int32_t imageX = 0;
    int32_t imageY = 0;
};
TagXmlSizes ReadTagXmlSizes(std::string_view text);
