// Feeds outside bytes to the information pane's IPTC text builder, as a whole JPEG and as the bare
// data of an IPTC resource.
#include "annotation/DisplayText.h"
#include "annotation/IptcText.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = IptcTextFromJpeg(bytes);
    // what is shown is already safe: showing it again changes nothing
    if (DisplayTextFromUtf8(text) != text)
        __builtin_trap();
    std::string_view record;
    FindIptcResource(bytes, record);
    if (!record.empty() && (record.data() < bytes.data() || record.data() + record.size() > bytes.data() + size))
        __builtin_trap();
    return 0;
}
