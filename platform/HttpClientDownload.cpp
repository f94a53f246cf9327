/*
 * Downloads one address into a file with libcurl. DownloadToFile rejects text that does not parse
 * as an address with a scheme, opens a temporary file beside the target, configures an easy handle
 * and runs it. Three callbacks share one Transfer record: the header callback keeps the latest
 * Location, the data callback checks the answer's head on the first body bytes and then writes
 * under the size cap, and the progress callback watches for cancellation and stalls. A reason a
 * callback records in Transfer::refused wins over the library's own code. Only after every check
 * and the caller's accept hook does PartFile rename the temporary file over the target; otherwise
 * its destructor deletes it.
 */
#include "platform/HttpClient.h"

#include "platform/CurlHandles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The temporary file the answer streams into; removed unless it was put in place.
class PartFile {
public:
    // The file sits in the target's folder because rename() works only within one file system;
    // "/tmp/a.jpg" gives "/tmp/.download-XXXXXX", and a target without a slash gives a name in the
    // current directory. mkostemp creates the file exclusively, replacing the X characters.
    explicit PartFile(const std::string& target) {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        m_path = folder + ".download-XXXXXX";
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        // With the path cleared, IsOpen() is false and the destructor unlinks nothing.
        if (m_fd < 0)
            m_path.clear();
    }
    ~PartFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        // A path still set here means PutInPlace did not complete, so the partial file goes.
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    // write() may take fewer bytes than asked, so it loops; EINTR is retried, and a return of 0
    // counts as failure so the loop cannot spin.
    bool Write(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool PutInPlace(const std::string& target) {
        // mkostemp creates the file readable only by its owner, hence the chmod; fsync comes
        // before rename so the target name never points at content not yet on disk.
        if (::fchmod(m_fd, 0644) != 0 || ::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
            // The descriptor is forgotten even when close failed, so the destructor never closes
            // it a second time.
            m_fd = -1;
            return false;
        }
        m_fd = -1;
        // On a failed rename the path stays set, and the destructor removes the temporary file.
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

// Reached by all three callbacks through their user pointer; it lives on DownloadToFile's stack
// for the whole transfer.
struct Transfer {
    CURL* curl = nullptr;
    const DownloadOptions* options = nullptr;
    PartFile* file = nullptr;
    std::uint64_t written = 0;
    bool checked = false;
    DownloadResult refused = DownloadResult::Ok; // set when a callback ended the transfer
    // Starting at -1 makes the first progress call count as a change, which starts the stall
    // clock.
    curl_off_t lastCount = -1;
    Clock::time_point lastChange = Clock::now();
    std::string location; // the Location header of the latest answer, when it had one
};

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && ::strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Checks the final answer's head: 200, the asked type, an announced size within the cap.
DownloadResult CheckHead(CURL* c, const DownloadOptions& options) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        return DownloadResult::HttpStatus;
    const char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    if (!options.contentTypePrefix.empty() && !StartsWithNoCase(type ? type : "", options.contentTypePrefix))
        return DownloadResult::WrongType;
    curl_off_t announced = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // announced is -1 without a Content-Length, so only a positive length is compared here; the
    // bytes actually counted are checked in OnData.
    if (announced > 0 && std::uint64_t(announced) > options.maxBytes)
        return DownloadResult::TooLarge;
    return DownloadResult::Ok;
}

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!t->checked) {
        t->checked = true;
        t->refused = CheckHead(t->curl, *t->options);
        // Returning fewer bytes than given makes libcurl end the transfer with a write error;
        // refused keeps the real reason for DownloadToFile.
        if (t->refused != DownloadResult::Ok)
            return 0;
    }
    // With maxBytes 100, written 90 and 20 new bytes, 110 exceeds the cap, so the chunk is refused
    // before any of it is written.
    if (t->written + bytes > t->options->maxBytes) {
        t->refused = DownloadResult::TooLarge;
        return 0;
    }
    if (!t->file->Write(data, bytes)) {
        t->refused = DownloadResult::WriteFailed;
        return 0;
    }
    t->written += bytes;
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string line(data, size * count);
    // Every answer, including each redirect, begins with a status line, so Location from an
    // earlier answer is forgotten.
    if (StartsWithNoCase(line, "HTTP/")) {
        t->location.clear();
    } else if (StartsWithNoCase(line, "Location:")) {
        const size_t start = line.find_first_not_of(" \t", 9);
        const size_t end = line.find_last_not_of(" \t\r\n");
        t->location =
            start == std::string::npos || end < start ? std::string() : line.substr(start, end - start + 1);
    }
    return size * count;
}

// A nonzero return ends the transfer. While waiting for the answer now stays 0, so the stall check
// also covers a silent server.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->options->cancel && t->options->cancel->load()) {
        t->refused = DownloadResult::Cancelled;
        return 1;
    }
    const Clock::time_point clock = Clock::now();
    if (now != t->lastCount) {
        t->lastCount = now;
        t->lastChange = clock;
    } else if (clock - t->lastChange > std::chrono::milliseconds(t->options->stallTimeoutMs)) {
        t->refused = DownloadResult::TimedOut;
        return 1;
    }
    if (t->options->progress)
        t->options->progress(std::uint64_t(now), std::uint64_t(total > 0 ? total : 0));
    return 0;
}

bool UsableReferer(const std::string& referer) {
    if (!StartsWithNoCase(referer, "http://") && !StartsWithNoCase(referer, "https://"))
        return false;
    // Any byte below 0x20 or DEL refuses the value, so no CR or LF can end the header line early.
    for (unsigned char ch : referer) {
        if (ch < 0x20 || ch == 0x7F)
            return false;
    }
    return true;
}

// The scheme (lower case) and host of an address as it is given, without guessing a scheme; false when
// it is no address.
bool ParseAddress(const std::string& url, std::string& scheme, std::string& host) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    const auto part = [&](CURLUPart which, std::string& out) {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, 0) == CURLUE_OK && text)
            out = text;
        curl_free(text);
    };
    part(CURLUPART_SCHEME, scheme);
    part(CURLUPART_HOST, host);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return !scheme.empty();
}

// Codes not listed, such as a failed name lookup or connection, become Failed.
DownloadResult FromCurl(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return DownloadResult::Ok;
    case CURLE_PARTIAL_FILE:
        return DownloadResult::Truncated;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return DownloadResult::Refused;
    case CURLE_TOO_MANY_REDIRECTS:
        return DownloadResult::TooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
        return DownloadResult::TooLarge;
    case CURLE_OPERATION_TIMEDOUT:
        return DownloadResult::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return DownloadResult::Untrusted;
    case CURLE_WRITE_ERROR:
        return DownloadResult::WriteFailed;
    default:
        return DownloadResult::Failed;
    }
}

bool IsSecure(const std::string& url) {
    return StartsWithNoCase(url, "https://");
}

void Configure(CURL* c, const std::string& url, const DownloadOptions& options, Transfer& transfer,
               curl_slist* headers) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // The schemes list limits the first request; followed redirects are limited separately below.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, options.schemes.c_str());
    // An https address is never followed down to plain http, where the request (and the page that
    // asked for it) could be read and changed on the way.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, IsSecure(url) ? "https" : options.schemes.c_str());
    // With maxRedirects 0 nothing is followed, and a 3xx answer reaches CheckHead as HttpStatus.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(options.maxRedirects));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    if (options.totalTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // This lets libcurl refuse an announced size itself, which FromCurl maps to TooLarge.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
    // As browsers send it: who the user is on that page and where on it stay with the user.
    const std::string referer = WithoutUserInfo(options.referer.substr(0, options.referer.find('#')));
    if (UsableReferer(referer) && (IsSecure(url) || !IsSecure(referer)))
        curl_easy_setopt(c, CURLOPT_REFERER, referer.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (options.useCookies)
        UseProcessCookies(c);
}

} // namespace

std::string WithoutUserInfo(const std::string& url) {
    const size_t mark = url.find("://");
    // A '/', '?' or '#' before "://" means the mark is not a scheme separator, so the text is
    // returned as it is.
    if (mark == std::string::npos || url.find_first_of("/?#") < mark)
        return url;
    const size_t host = mark + 3;
    const size_t end = std::min(url.find_first_of("/?#", host), url.size());
    const size_t at = url.substr(host, end - host).rfind('@');
    if (at == std::string::npos)
        return url;
    return url.substr(0, host) + url.substr(host + at + 1);
}

bool IsWebAddress(const std::string& url) {
    std::string scheme, host;
    return ParseAddress(url, scheme, host) && (scheme == "http" || scheme == "https") && !host.empty();
}

DownloadResult DownloadToFile(const std::string& url, const std::string& target,
                              const DownloadOptions& options, DownloadInfo& info) {
    // Reset first so a failed call returns no values from an earlier one.
    info = {};
    // The transfer would guess a scheme for a bare name and report it as unreachable.
    std::string scheme, host;
    if (!ParseAddress(url, scheme, host))
        return DownloadResult::BadAddress;
    PartFile file(target);
    CurlEasy curl = NewCurlEasy();
    if (!file.IsOpen())
        return DownloadResult::WriteFailed;
    if (!curl)
        return DownloadResult::Failed;
    CurlList headers = MakeCurlList(options.headers);

    Transfer transfer;
    transfer.curl = curl.get();
    transfer.options = &options;
    transfer.file = &file;
    Configure(curl.get(), url, options, transfer, headers.get());
    bool cancelled = false;
    const CURLcode code = PerformPolled(curl.get(), options.cancel, cancelled);
    if (cancelled)
        return DownloadResult::Cancelled;

    // These are filled even on failure, so a caller sees the status, type and byte count of a
    // refused answer.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &info.status);
    const char* type = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type);
    info.contentType = type ? type : "";
    const char* effective = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective);
    info.finalUrl = effective ? effective : "";
    info.bytes = transfer.written;

    if (transfer.refused != DownloadResult::Ok)
        return transfer.refused;
    // An https-to-http redirect is blocked by the redirect protocol list and surfaces as
    // CURLE_UNSUPPORTED_PROTOCOL; an http Location on an https request tells it apart from a
    // scheme refused outright.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && IsSecure(url) && StartsWithNoCase(transfer.location, "http://"))
        return DownloadResult::Downgraded;
    if (code != CURLE_OK)
        return FromCurl(code);
    // An answer without a body never reached the data callback.
    if (!transfer.checked) {
        const DownloadResult head = CheckHead(curl.get(), options);
        if (head != DownloadResult::Ok)
            return head;
    }
    // The hook sees the complete temporary file while its descriptor is still open, before the
    // rename.
    if (options.accept && !options.accept(file.Path()))
        return DownloadResult::WrongType;
    return file.PutInPlace(target) ? DownloadResult::Ok : DownloadResult::WriteFailed;
}

} // namespace platform
