// Scrapes outside bytes as the blog services' web pages and answers: the form page's security token
// and captcha key, the form post's answer page, the account service's sign-in answer and the token
// client's upload page and upload answer. Every result is a part of the page.

#include "export/core/PublishErrorState.h"
#include "publish/core/GoogleBloggerAPIProvider.h"
#include "publish/core/HTTPBloggerAPIProvider.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool PartOf(const std::string& part, const std::string& page) {
    return page.find(part) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);

    const std::string token = HTTPBloggerAPIProvider::ExtractSecurityToken(page);
    Check(PartOf(token, page) && token.find('"') == std::string::npos);
    const std::string key = HTTPBloggerAPIProvider::ExtractCaptchaKey(page);
    Check(PartOf(key, page) && key.find('"') == std::string::npos);
    const std::string picture = HTTPBloggerAPIProvider::BuildCaptchaPath(page);
    Check(picture.find_first_of(std::string("\"&\r\n \0", 6), 31) == std::string::npos);

    ResetPublishError();
    if (!HTTPBloggerAPIProvider::CheckPostResult(page))
        Check(GetPublishErrorKind() == PublishErrorRefused && GetPublishErrorCode() == 409);

    const std::string auth = GoogleBloggerAPIProvider::ExtractAuthToken(page);
    Check(PartOf(auth, page) && auth.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    const std::string uploadToken = GoogleBloggerAPIProvider::ExtractSecurityToken(page);
    Check(PartOf(uploadToken, page) && uploadToken.find('"') == std::string::npos);
    std::string thumb, main;
    if (GoogleBloggerAPIProvider::ParseUploadedImages(page, thumb, main))
        Check(PartOf(thumb, page) && PartOf(main, page));
    return 0;
}
