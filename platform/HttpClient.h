#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Set from another thread to end the transfer within about 100 ms, silent server included.
    const std::atomic<bool>* cancel = nullptr;
    // 0: no limit on the whole exchange. A transfer under 1 byte/s for lowSpeedSeconds fails.
    long lowSpeedSeconds = 60;
    // Keep and send cookies in the process's one in-memory store.
    bool useCookies = false;
    // Basic authentication, sent only over https.
    std::string user;
    std::string password;
};

struct HttpResponse {
    long status = 0;
    std::string body; // decoded when the server sent it gzip-compressed
    // The answer's header lines ("Name: value", without CR LF) of the final answer.
    std::vector<std::string> headers;
    // Why the exchange failed (the library's text; never the address or a credential).
    std::string errorText;
};

// Failed: the exchange broke or the library could not run it; NotResolved: the host name was not
// found; NotConnected: the host refused or did not take the connection; Refused: this client would
// not send it (see HTTPRequest::Sensitive).
enum class HttpResult {
    Ok,
    Failed,
    TooLarge,
    Cancelled,
    Untrusted,
    TimedOut,
    Refused,
    NotResolved,
    NotConnected
};

// Produces the next bytes of a streamed request body into buffer (at most size); returns the count,
// 0 at the end, or kAbortStream to fail the request.
using BodySource = std::function<std::size_t(char* buffer, std::size_t size)>;
inline constexpr std::size_t kAbortStream = std::size_t(-1);

// One GET over http or https (certificates always verified, no redirects followed).
// headers: "Name: value" lines.
HttpResult HttpGet(const std::string& url, const std::vector<std::string>& headers,
                   const HttpOptions& options, HttpResponse& response);
// One POST of body (sent as it is; the caller's headers name its type).
HttpResult HttpPost(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                    const HttpOptions& options, HttpResponse& response);

// One request of another verb ("PUT", "DELETE"); body is sent when not null.
HttpResult HttpSend(const std::string& verb, const std::string& url, const std::vector<std::string>& headers,
                    const std::string* body, const HttpOptions& options, HttpResponse& response);

// One POST whose body of exactly totalBytes comes from source while it is sent.
HttpResult HttpPostStream(const std::string& url, const std::vector<std::string>& headers,
                          std::uint64_t totalBytes, const BodySource& source, const HttpOptions& options,
                          HttpResponse& response);

// Forgets the cookies of the process's store.
void ClearHttpCookies();

// What a download to a file accepts; everything a caller may want to limit is the caller's choice.
struct DownloadOptions {
    long connectTimeoutMs = 15000;
    // The transfer ends when no byte arrives for this long (also while waiting for the answer).
    long stallTimeoutMs = 30000;
    // 0: no limit on the whole transfer.
    long totalTimeoutMs = 0;
    // A body announced or counted larger than this fails.
    std::uint64_t maxBytes = 64ull << 20;
    int maxRedirects = 5;
    // Schemes allowed for the address and every redirect, comma separated.
    std::string schemes = "http,https";
    // Sent as Referer when it is an http or https address without control characters, and never
    // from an https page to a plain http address; its user name, password and fragment are not sent.
    std::string referer;
    // The answer's Content-Type must start with this (case-insensitive); empty: any type.
    std::string contentTypePrefix;
    // Extra certificate authorities to trust (PEM file); empty: the system's.
    std::string caFile;
    std::vector<std::string> headers;
    // Set from another thread to end the transfer at once.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the downloading thread with the bytes so far and the announced total (0 unknown).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Keep and send cookies in the process's one in-memory store.
    bool useCookies = false;
    // Looks at the complete temporary file before it is put in place; false refuses it (WrongType).
    std::function<bool(const std::string& tempPath)> accept;
};

enum class DownloadResult {
    Ok,
    Failed,     // no answer: name lookup, connection, broken protocol
    Untrusted,  // the server's certificate could not be verified
    TimedOut,   // the connection or the answer stalled, or the whole time ran out
    Refused,    // the address or a redirect uses a scheme that is not allowed
    Downgraded, // an https address was sent on to a plain http one
    TooManyRedirects,
    HttpStatus, // an answer other than 200
    WrongType,  // the Content-Type is not the one asked for
    TooLarge,
    Cancelled,
    WriteFailed, // the file could not be written or put in place
    Truncated,   // the answer ended before all of it arrived
    BadAddress,  // the url as given is not an address at all (no scheme, or malformed)
};

struct DownloadInfo {
    long status = 0;
    std::string contentType;
    std::uint64_t bytes = 0;
    std::string finalUrl;
};

// GET of url streamed into a new temporary file in the target's folder, renamed over target only when
// the whole answer arrived with status 200 and passed every check. On any failure no file is left
// behind and target is untouched.
// Certificates are always verified.
DownloadResult DownloadToFile(const std::string& url, const std::string& target,
                              const DownloadOptions& options, DownloadInfo& info);

// True for an http or https address with a host, as it is given (no scheme is guessed).
bool IsWebAddress(const std::string& url);
// The address without the user name and password it may carry ("https://me:pw@host/" gives
// "https://host/"); any other text as it is.
std::string WithoutUserInfo(const std::string& url);

// Percent-encodes text for a query or form value (unreserved characters stay).
std::string UrlEncode(const std::string& text);
// Percent-encodes every byte, letters and digits included.
std::string PercentEncodeAll(const std::string& text);

} // namespace platform
