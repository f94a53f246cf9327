/*
 * Implements HTTPRequest's blocking operations. Each one checks AllowedToSend, builds the address
 * with BuildUrl and the header list with HeaderLines from the public fields, and calls the
 * matching platform HTTP function with m_options. Finish then records m_lastResult and, on
 * success, the status, answer headers and body. DownloadToFile and DownloadUrl instead go through
 * platform::DownloadToFile with stricter options of their own. The fields are read at the moment
 * an operation runs, and HeaderText and FormText keep growing across calls until the caller resets
 * them.
 */
#include "platform/HTTPRequest.h"

#include "platform/Image.h"

#include <QUrl>

#include <sstream>

namespace {

// The explicit length keeps the NUL in the set; a plain literal would end at it.
bool HasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

} // namespace

// Defaults for every request: a 15-second connect timeout and the shared cookie store.
HTTPRequest::HTTPRequest() {
    m_options.connectTimeoutMs = 15000;
    m_options.useCookies = true;
}

bool HTTPRequest::AddHeader(const std::string& name, const std::string& value) {
    if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value))
        return false;
    HeaderText += name + ": " + value + "\r\n";
    return true;
}

bool HTTPRequest::AddField(const std::string& name, const std::string& value) {
    if (!FormText.empty())
        FormText += '&';
    // Only the value is encoded; the name goes in as it is. PercentEncodeAll turns every byte into
    // %XX, so "a b" becomes "%61%20%62". The call always returns true.
    FormText += name + "=" + (EncodeValues ? platform::PercentEncodeAll(value) : value);
    return true;
}

bool HTTPRequest::AddField(const std::string& name, int value) {
    if (!FormText.empty())
        FormText += '&';
    // An integer has only digits and a sign, so it is never encoded.
    FormText += name + "=" + std::to_string(value);
    return true;
}

std::string HTTPRequest::BuildUrl(bool withQuery) const {
    std::string url = Secure ? "https://" : "http://";
    url += Host;
    if (Port > 0)
        url += ":" + std::to_string(Port);
    if (Path.empty() || Path.front() != '/')
        url += '/';
    url += Path;
    if (withQuery && !FormText.empty())
        url += "?" + FormText;
    return url;
}

std::vector<std::string> HTTPRequest::HeaderLines() const {
    std::vector<std::string> headers;
    std::istringstream lines(HeaderText);
    // HeaderText is split on LF; each line's trailing CR is dropped, and so are empty lines.
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            headers.push_back(line);
    }
    return headers;
}

bool HTTPRequest::AllowedToSend() {
    // Cleared first so that an earlier failure's text does not survive a successful operation.
    ErrorText.clear();
    if (Secure || !Sensitive)
        return true;
    m_lastResult = platform::HttpResult::Refused;
    ErrorText = "Refused to send a protected request without TLS";
    return false;
}

// On failure only m_lastResult and ErrorText change, while StatusCode, the answer headers and body
// keep their earlier values. Any status, 404 included, counts as success.
bool HTTPRequest::Finish(platform::HttpResult result, platform::HttpResponse& response, std::string& body) {
    m_lastResult = result;
    if (result != platform::HttpResult::Ok) {
        ErrorText = response.errorText;
        return false;
    }
    StatusCode = int(response.status);
    m_answerHeaders = std::move(response.headers);
    body = std::move(response.body);
    return true;
}

bool HTTPRequest::Get(std::string& body) {
    if (!AllowedToSend())
        return false;
    platform::HttpResponse response;
    return Finish(platform::HttpGet(BuildUrl(true), HeaderLines(), m_options, response), response, body);
}

bool HTTPRequest::PostForm(std::string& body) {
    if (!AllowedToSend())
        return false;
    // Appended to HeaderText, so the line stays there for later operations on the same object.
    AddHeader("Content-Type", "application/x-www-form-urlencoded");
    platform::HttpResponse response;
    return Finish(platform::HttpPost(BuildUrl(false), HeaderLines(), FormText, m_options, response), response,
                  body);
}

bool HTTPRequest::PostData(const std::string& data, std::string& body) {
    if (!AllowedToSend())
        return false;
    platform::HttpResponse response;
    return Finish(platform::HttpPost(BuildUrl(false), HeaderLines(), data, m_options, response), response,
                  body);
}

bool HTTPRequest::PutData(const std::string& data, std::string& body) {
    if (!AllowedToSend())
        return false;
    platform::HttpResponse response;
    return Finish(platform::HttpSend("PUT", BuildUrl(false), HeaderLines(), &data, m_options, response),
                  response, body);
}

bool HTTPRequest::Delete(std::string& body) {
    if (!AllowedToSend())
        return false;
    platform::HttpResponse response;
    return Finish(platform::HttpSend("DELETE", BuildUrl(false), HeaderLines(), nullptr, m_options, response),
                  response, body);
}

std::string HTTPRequest::ResponseHeader(const std::string& name) const {
    for (const std::string& line : m_answerHeaders) {
        const std::size_t colon = line.find(':');
        // The colon must sit exactly at the name's length, a cheap filter before the
        // case-insensitive compare. A line without a colon never matches. The first matching line
        // wins, and leading spaces or tabs of its value are skipped.
        if (colon != name.size() || QString::fromStdString(line.substr(0, colon))
                                            .compare(QString::fromStdString(name), Qt::CaseInsensitive) != 0)
            continue;
        std::size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        return line.substr(start);
    }
    return {};
}

namespace {

struct DownloadReport {
    ProgressCallback callback;
    void* data;
    // Starts at -1 so the first progress callback always reports, even at 0.
    int last = -1;
};

bool IsPictureFile(const std::string& path) {
    platform::Image image;
    return image.Load(path);
}

} // namespace

bool HTTPRequest::DownloadToFile(const std::string& path) {
    if (!AllowedToSend())
        return false;
    platform::DownloadOptions options;
    options.connectTimeoutMs = m_options.connectTimeoutMs;
    // The stall limit is lowSpeedSeconds in milliseconds, or 60 s when that is not set.
    options.stallTimeoutMs = m_options.lowSpeedSeconds > 0 ? m_options.lowSpeedSeconds * 1000 : 60000;
    options.totalTimeoutMs = m_options.totalTimeoutMs;
    // The cap is 50 MiB, redirects are refused, and only the request's own scheme is allowed.
    options.maxBytes = 50ull << 20;
    options.maxRedirects = 0;
    options.schemes = Secure ? "https" : "http";
    options.contentTypePrefix = "image/";
    options.caFile = m_options.caFile;
    options.headers = HeaderLines();
    options.cancel = m_options.cancel;
    options.useCookies = m_options.useCookies;
    // Besides the image/ content type, the saved bytes must load as a picture.
    options.accept = IsPictureFile;
    DownloadReport report{DownloadProgress, DownloadProgressData};
    if (report.callback) {
        report.callback(report.data, 0);
        // Captures report by reference, which holds because the download blocks and finishes
        // inside this call. The percent is 0 when the total is unknown and is passed on only when
        // it changes.
        options.progress = [&report](std::uint64_t done, std::uint64_t total) {
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            if (percent != report.last) {
                report.last = percent;
                report.callback(report.data, percent);
            }
        };
    }
    platform::DownloadInfo info;
    m_lastDownload = platform::DownloadToFile(BuildUrl(true), path, options, info);
    StatusCode = int(info.status);
    // Every download failure shows here as Failed; m_lastDownload keeps the specific reason.
    m_lastResult = m_lastDownload == platform::DownloadResult::Ok ? platform::HttpResult::Ok
                                                                  : platform::HttpResult::Failed;
    return m_lastDownload == platform::DownloadResult::Ok;
}

bool HTTPRequest::DownloadUrl(const std::string& url, const std::string& path) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https") ||
        !parsed.userInfo().isEmpty())
        return false;
    Secure = true;
    Host = parsed.host(QUrl::FullyEncoded).toStdString();
    Port = parsed.port(0);
    Path = parsed.path(QUrl::FullyEncoded).toStdString();
    if (Path.empty())
        Path = "/";
    // The query goes into Path because FormText is cleared below, and BuildUrl would otherwise
    // place FormText there.
    if (parsed.hasQuery())
        Path += "?" + parsed.query(QUrl::FullyEncoded).toStdString();
    FormText.clear();
    return DownloadToFile(path);
}

void ClearRequestCookies() {
    platform::ClearHttpCookies();
}
