#include "annotation/TagXmlFile.h"

#include "annotation/AnnotationPacket.h"

#include <fstream>

namespace {

constexpr int32_t kLargestSize = 1000000;

// The value of the first element at or after `from` whose start tag begins with `prefix`; `from`
// moves past that element's start tag. 0 when there is none.
int32_t NextSizeValue(std::string_view text, std::string_view prefix, std::size_t& from) {
    const std::size_t start = text.find(prefix, from);
    if (start == std::string_view::npos) {
        from = text.size();
        return 0;
    }
    const std::size_t close = text.find('>', start + prefix.size());
    if (close == std::string_view::npos) {
        from = text.size();
        return 0;
    }
    from = close + 1;
    const std::size_t end = text.find('<', from);
    const std::string value(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    const int32_t n = ParseNoteInt(value.c_str());
    return n >= 1 && n <= kLargestSize ? n : 0;
}

void ReadPair(std::string_view text, std::string_view prefix, int32_t& x, int32_t& y) {
    std::size_t at = 0;
    x = NextSizeValue(text, prefix, at);
    y = x != 0 ? NextSizeValue(text, prefix, at) : 0;
}

} // namespace

bool ReadTagXmlFile(const std::string& path, std::string& text) {
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.resize(kTagXmlReadLimit);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        text.clear();
        return false;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (const std::size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return true;
}

TagXmlSizes ReadTagXmlSizes(std::string_view text) {
    TagXmlSizes sizes;
    ReadPair(text, "<pvx:size_", sizes.viewX, sizes.viewY);
    ReadPair(text, "<pvx:image_size_", sizes.imageX, sizes.imageY);
    return sizes;
}
