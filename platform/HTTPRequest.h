#pragma once

#include "platform/HttpClient.h"

#include <cstdint>
#include <string>
#include <vector>

// Reports progress of a transfer in percent.
using ProgressCallback = void (*)(void* userData, int percent);

// One HTTP exchange: the caller fills in a host, a path, extra headers, form fields or multipart
// parts, then runs one blocking operation and receives the answer's body. https is always verified;
// a body larger than the size cap (m_options.maxBodyBytes, decoded bytes) fails the operation.
// Cookies live in the process's one in-memory store and are shared by every request.
class HTTPRequest {
public:
    static constexpr int kMaxTextParts = 19;
    static constexpr int kMaxFileParts = 9;
    // Multipart files are read and sent in blocks of this size.
    static constexpr std::size_t kBlockBytes = 10240;

    HTTPRequest();
    virtual ~HTTPRequest() = default;

    // Appends "name: value" CR LF to HeaderText; false (nothing added) when either holds CR, LF or NUL.
    bool AddHeader(const std::string& name, const std::string& value);
    // Appends "name=value" (value percent-encoded when EncodeValues) to FormText, after "&" when needed.
    bool AddField(const std::string& name, const std::string& value);
    bool AddField(const std::string& name, int value);

    // A multipart text part, sent as it is; false when 19 are stored or the name holds CR, LF, NUL or
    // a double quote.
    bool AddPart(const std::string& name, const std::string& value);
    bool AddPart(const std::string& name, int value);
    // A multipart file part (image/jpeg) named after the file's base name; false when 9 are stored or
    // the field name is unfit.
    bool AddFilePart(const std::string& fieldName, const std::string& path);

    // GET of Path, followed by "?" and FormText when that is not empty. True once an answer came,
    // whatever its status, with the (gzip-decoded) body in body; false, body untouched, otherwise.
    bool Get(std::string& body);
    // POST of FormText as an url-encoded form.
    bool PostForm(std::string& body);
    // POST of data as it is (the caller adds its content type).
    bool PostData(const std::string& data, std::string& body);
    // PUT of data as it is.
    bool PutData(const std::string& data, std::string& body);
    // DELETE of Path, without a body.
    bool Delete(std::string& body);
    // The value of the last answer's header (name compared without case); empty when it has none.
    std::string ResponseHeader(const std::string& name) const;
    // POST of the stored parts as multipart/form-data with a random boundary: text parts first, then
    // the files, streamed in 10,240-byte blocks. Every file is opened and sized before the first
    // byte; a missing file sends nothing. UploadProgress runs after each piece, ending at 100.
    bool PostMultipart(std::string& body);
    // GET of Path saved to path: only a 200 answer of type image/* whose bytes are a picture, at most
    // 50 MiB. The answer goes to a temporary file renamed over path at the end; on any failure no file
    // is left and an existing one at path is untouched.
    bool DownloadToFile(const std::string& path);
    // Host, Port and Path from an http(s) address, then DownloadToFile, always over https: the
    // addresses come from a service's answer, and a plain http one would show and expose the picture
    // on the way.
    bool DownloadUrl(const std::string& url, const std::string& path);

    // The address an operation goes to.
    std::string BuildUrl(bool withQuery) const;

    std::string Host;
    std::string Path;
    std::string HeaderText;
    std::string FormText;
    bool Secure = false;      // port 443 and TLS; otherwise port 80
    bool EncodeValues = true; // AddField percent-encodes text values
    // Set by every client that sends credentials, cookies or user content: a plain-http request
    // then fails before any connection is made.
    bool Sensitive = false;
    int StatusCode = 0; // status of the last answer, 0 when none
    ProgressCallback UploadProgress = nullptr;
    void* UploadProgressData = nullptr;
    ProgressCallback DownloadProgress = nullptr;
    void* DownloadProgressData = nullptr;

    // A port other than the scheme's (local test servers); 0: the scheme's.
    int Port = 0;
    platform::HttpOptions m_options;
    platform::HttpResult m_lastResult = platform::HttpResult::Ok;
    platform::DownloadResult m_lastDownload = platform::DownloadResult::Ok;
    // Why the last operation failed (no address, body or credential in it).
    std::string ErrorText;

private:
    struct FilePart {
        std::string header;
        std::string path;
    };

    std::vector<std::string> HeaderLines() const;
    bool Finish(platform::HttpResult result, platform::HttpResponse& response, std::string& body);
    // False (m_lastResult Refused) when a sensitive request would go out in the clear.
    bool AllowedToSend();

    std::vector<std::string> m_answerHeaders;
    std::vector<std::string> m_textParts;
    std::vector<FilePart> m_fileParts;
};

// The process's cookie store is shared by every request; this forgets it (sign-out, tests).
void ClearRequestCookies();
