/*
 * Runs one libcurl easy transfer per call. The public functions pick a body kind for Perform,
 * which sets up the handle through Configure. The body and header lines gather through OnData and
 * OnHeader into a Transfer on Perform's stack, and upload data comes through OnRead when
 * streaming. FromCurl maps the curl code to an HttpResult. Only an Ok result fills the response's
 * status, body and headers; any other fills only errorText. UrlEncode and PercentEncodeAll are
 * standalone text encoders.
 */
#include "platform/HttpClient.h"

#include "platform/CurlHandles.h"

#include <memory>
#include <mutex>

namespace platform {

namespace {

// Points into Perform's locals, which outlive the transfer; cap is the body limit in decoded
// bytes.
struct Transfer {
    std::string* body = nullptr;
    std::vector<std::string>* headers = nullptr;
    std::size_t cap = 0;
    bool tooLarge = false;
    const BodySource* source = nullptr;
    bool sourceFailed = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than given makes curl stop with a write error; tooLarge lets FromCurl
    // report TooLarge rather than Failed. With a cap of 0, any body byte fails.
    if (t->body->size() + bytes > t->cap) {
        t->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    t->body->append(data, bytes);
    return bytes;
}

// Header lines of the answer; a status line starts a new answer (after 100 Continue).
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // A new status line, such as the final answer after 100 Continue, drops the headers gathered
    // so far. At most 200 lines are kept, and the blank line that ends the headers is skipped.
    if (line.rfind("HTTP/", 0) == 0)
        t->headers->clear();
    else if (!line.empty() && t->headers->size() < 200)
        t->headers->push_back(line);
    return bytes;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = (*t->source)(buffer, size * count);
    // The source's abort value becomes curl's read abort, which fails the transfer.
    if (n == kAbortStream) {
        t->sourceFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return n;
}

void Configure(CURL* c, const std::string& url, const HttpOptions& options, Transfer& transfer,
               char* errorBuffer) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Avoids signals, which libcurl needs with timeouts outside the main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Redirects are never followed, and the peer certificate and host name are always checked.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // curl writes its message here, so the buffer must stay valid until the transfer ends; Perform
    // owns it.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    if (!options.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    if (options.totalTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // The transfer aborts when it moves under 1 byte a second for lowSpeedSeconds seconds.
    if (options.lowSpeedSeconds > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    }
    // curl decodes gzip, so OnData and the cap see decoded bytes. MAXFILESIZE also refuses an
    // answer whose announced size is over the cap.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    if (options.useCookies)
        UseProcessCookies(c);
    // Basic credentials are set only for https addresses, so a plain-http url never carries them.
    if (!options.user.empty() && url.rfind("https://", 0) == 0) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, options.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, options.password.c_str());
    }
}

HttpResult FromCurl(CURLcode code, bool cancelled, const Transfer& transfer) {
    // Checked first because an aborted write also ends in a curl error code. Cancellation is
    // checked before the code, which would otherwise read as another failure.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return HttpResult::TooLarge;
    if (cancelled)
        return HttpResult::Cancelled;
    if (IsTlsFailure(code))
        return HttpResult::Untrusted;
    if (code == CURLE_OPERATION_TIMEDOUT)
        return HttpResult::TimedOut;
    if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY)
        return HttpResult::NotResolved;
    if (code == CURLE_COULDNT_CONNECT)
        return HttpResult::NotConnected;
    return code == CURLE_OK ? HttpResult::Ok : HttpResult::Failed;
}

enum class Body { None, Whole, Stream };

HttpResult Perform(const char* verb, const std::string& url, const std::vector<std::string>& headers,
                   Body kind, const std::string* postBody, std::uint64_t streamBytes,
                   const BodySource* source, const HttpOptions& options, HttpResponse& response) {
    CurlEasy curl = NewCurlEasy();
    if (!curl)
        return HttpResult::Failed;
    CurlList list = MakeCurlList(headers);
    // No headers yield a null list, which is accepted; a null list for a non-empty header set
    // means building it failed.
    if (!headers.empty() && !list)
        return HttpResult::Failed;

    std::string body;
    std::vector<std::string> answerHeaders;
    Transfer transfer{&body, &answerHeaders, options.maxBodyBytes, false, source, false};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    Configure(c, url, options, transfer, errorBuffer);
    if (list)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    if (kind == Body::Whole) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl does not copy POSTFIELDS, so postBody, the caller's string, must live through the
        // transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    } else if (kind == Body::Stream) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The size is announced up front, so the source must deliver exactly streamBytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(streamBytes));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    }
    // PUT and DELETE replace the method while keeping any body set up above.
    if (verb)
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb);

    bool cancelled = false;
    const CURLcode code = PerformPolled(c, options.cancel, cancelled);
    const HttpResult result = FromCurl(code, cancelled, transfer);
    if (result != HttpResult::Ok) {
        // Uses curl's own message when it wrote one, and otherwise the generic text for the code.
        response.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        return result;
    }
    // Any HTTP status, 404 or 500 included, returns Ok here.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body);
    response.headers = std::move(answerHeaders);
    return HttpResult::Ok;
}

} // namespace

HttpResult HttpGet(const std::string& url, const std::vector<std::string>& headers,
                   const HttpOptions& options, HttpResponse& response) {
    return Perform(nullptr, url, headers, Body::None, nullptr, 0, nullptr, options, response);
}

HttpResult HttpPost(const std::string& url, const std::vector<std::string>& headers, const std::string& body,
                    const HttpOptions& options, HttpResponse& response) {
    return Perform(nullptr, url, headers, Body::Whole, &body, 0, nullptr, options, response);
}

HttpResult HttpPostStream(const std::string& url, const std::vector<std::string>& headers,
                          std::uint64_t totalBytes, const BodySource& source, const HttpOptions& options,
                          HttpResponse& response) {
    return Perform(nullptr, url, headers, Body::Stream, nullptr, totalBytes, &source, options, response);
}

HttpResult HttpSend(const std::string& verb, const std::string& url, const std::vector<std::string>& headers,
                    const std::string* body, const HttpOptions& options, HttpResponse& response) {
    return Perform(verb.c_str(), url, headers, body ? Body::Whole : Body::None, body, 0, nullptr, options,
                   response);
}

void ClearHttpCookies() {
    ClearProcessCookies();
}

std::string UrlEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        // Only letters, digits and - _ . ~ stay as they are, so "a b/" becomes "a%20b%2F".
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
            ch == '_' || ch == '.' || ch == '~') {
            out += char(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

std::string PercentEncodeAll(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Every byte becomes three characters, so "A" gives "%41".
    out.reserve(text.size() * 3);
    for (unsigned char ch : text) {
        out += '%';
        out += hex[ch >> 4];
        out += hex[ch & 15];
    }
    return out;
}

} // namespace platform
