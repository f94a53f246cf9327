// Scrapes outside bytes as the classic blog site's pages: the picture upload answer and the posts
// page with the blog's address. Every offset is checked against the page: a result is always a
// part of the page.

#include "publish/core/AnswerXml.h"
#include "publish/core/BloggerAPIProvider.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    std::string thumb, picture;
    if (BloggerAPIProvider::ParseUploadedImages(page, thumb, picture)) {
        Check(page.find(thumb) != std::string::npos);
        Check(page.find(picture) != std::string::npos);
        Check(thumb.find('\'') == std::string::npos && picture.find('\'') == std::string::npos);
    }
    const std::string url = BloggerAPIProvider::ExtractBlogViewUrl(page);
    Check(url.empty() || url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
    Check(url.size() <= page.size());
    (void)DecodeXmlReferences(page);
    return 0;
}
