// Reads outside bytes as the journal service's flat answers and picture upload answers. Values are
// whole lines of the answer; a sign-in answer lists at most a bounded number of journals.

#include "publish/core/CLJAPIProvider.h"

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
    const std::string answer(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"success", "errmsg", "access_count", "access_1", "access_10"}) {
        const std::string value = CLJAPIProvider::FindValue(answer, name, "\n");
        Check(value.find('\n') == std::string::npos && answer.find(value) != std::string::npos);
    }
    const std::string url = CLJAPIProvider::FindValue(answer, "URL", ": ");
    Check(url.find('\n') == std::string::npos && answer.find(url) != std::string::npos);

    // The journal name from an answer becomes a host label or nothing.
    CLJAPIProvider client;
    const std::string address = client.GetBlogUrl(answer.substr(0, 80));
    Check(address.empty() || (address.rfind("http://", 0) == 0 &&
                               address.find_first_of(std::string("?#@/ \r\n\0", 9), 7) == address.size() - 1));
    return 0;
}
