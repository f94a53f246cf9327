// Outside bytes through the JPEG decoder: full size, reduced for a thumbnail, and the header alone.

#include "platform/Image.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QSize header;
    platform::Image::ReadJpegSize(bytes, header);
    // Giant claimed sizes only measure the allocator; the decoder refuses the truly huge itself.
    if (header.isValid() && qint64(header.width()) * header.height() > 16 * 1024 * 1024)
        return 0;
    platform::Image full;
    if (full.LoadJpegData(bytes) && full.Width() > 0)
        full.Scaled(17, 9);
    platform::Image reduced;
    reduced.LoadJpegData(bytes, {128, 128, 2});
    return 0;
}
