#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

struct HttpOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    // An answer body larger than this fails the request.
    std::size_t maxBodyBytes = 102400;
    // Extra certificate authorities to trust (PEM file); empty: the system's.
    std::string caFile;
    // Set from another thread to end the transfer at once.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
    long status = 0;
    std::string body; // decoded when the server sent it gzip-compressed
};

enum class HttpResult { Ok, Failed, TooLarge, Cancelled };

// One GET over http or https (certificates always verified, no redirects followed).
// headers: "Name: value" lines.
HttpResult HttpGet(const std::string& url, const std::vector<std::string>& headers,
                   const HttpOptions& options, HttpResponse& response);
// One POST of body (sent as it is; the caller's headers name its type).
HttpResult HttpPost(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                    const HttpOptions& options, HttpResponse& response);

// Percent-encodes text for a query or form value (unreserved characters stay).
std::string UrlEncode(const std::string& text);
// Percent-encodes every byte, letters and digits included.
std::string PercentEncodeAll(const std::string& text);

} // namespace platform
