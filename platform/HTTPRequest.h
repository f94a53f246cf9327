#pragma once

#include "platform/HttpClient.h"

#include <string>
#include <vector>

// Reports progress of a transfer in percent.
using ProgressCallback = void (*)(void* userData, int percent);

// One HTTP exchange: the caller fills in a host, a path, extra headers and form fields, then runs one
// blocking operation and receives the answer's body. https is always verified; a body larger than the
// size cap (m_options.maxBodyBytes) fails the operation.
class HTTPRequest {
public:
    HTTPRequest() = default;
    virtual ~HTTPRequest() = default;

    // Appends "name: value" CR LF to HeaderText.
    bool AddHeader(const std::string& name, const std::string& value);
    // Appends "name=value" (value percent-encoded when EncodeValues) to FormText, after "&" when needed.
    bool AddField(const std::string& name, const std::string& value);
    bool AddField(const std::string& name, int value);

    // GET of Path, followed by "?" and FormText when that is not empty. True once an answer came,
    // whatever its status, with the (gzip-decoded) body in body; false, body untouched, otherwise.
    bool Get(std::string& body);
    // POST of FormText as an url-encoded form.
    bool PostForm(std::string& body);
    // POST of data as it is (the caller adds its content type).
    bool PostData(const std::string& data, std::string& body);

    // The address an operation goes to.
    std::string BuildUrl(bool withQuery) const;

    std::string Host;
    std::string Path;
    std::string HeaderText;
    std::string FormText;
    bool Secure = false;      // port 443 and TLS; otherwise port 80
    bool EncodeValues = true; // AddField percent-encodes text values
    int StatusCode = 0;       // status of the last answer, 0 when none
    ProgressCallback UploadProgress = nullptr;
    void* UploadProgressData = nullptr;
    ProgressCallback DownloadProgress = nullptr;
    void* DownloadProgressData = nullptr;

    // A port other than the scheme's (local test servers); 0: the scheme's.
    int Port = 0;
    platform::HttpOptions m_options;
    platform::HttpResult m_lastResult = platform::HttpResult::Ok;

private:
    std::vector<std::string> HeaderLines() const;
    bool Finish(platform::HttpResult result, platform::HttpResponse& response, std::string& body);
};
