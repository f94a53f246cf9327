// Feeds outside bytes to the EXIF reader, both as a whole JPEG and as a bare APP1 body.
#include "annotation/ExifReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        ExifReader reader;
        reader.ReadJpegBytes(data, size);
        // The thumbnail must lie inside what the reader kept.
        volatile std::uint8_t sink = 0;
        for (std::uint32_t i = 0; i < reader.info->ThumbnailLength; ++i)
            sink = sink ^ reader.info->ThumbnailPointer[i];
        (void)std::strlen(reader.info->Comments);
        // A second scan by the same reader starts afresh: the same comment and EXIF state.
        const std::string comment = reader.info->Comments;
        const bool isExif = reader.info->IsExif;
        reader.ReadJpegBytes(data, size);
        if (comment != reader.info->Comments || isExif != reader.info->IsExif)
            std::abort();
    }
    if (size <= 0xFFFF - 8) {
        // A copy of exactly the body's size, behind the fixed header.
        std::vector<std::uint8_t> body(size + 6);
        std::memcpy(body.data(), "Exif\0\0", 6);
        if (size > 0)
            std::memcpy(body.data() + 6, data, size);
        ExifReader reader;
        reader.ReadExifBlock(body.data(), body.size() + 2);
    }
    return 0;
}
