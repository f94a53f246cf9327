/*
 * Implements the journal service client over its flat form interface and its separate picture
 * host. Login and PostEvent send URL-encoded forms through PostForm to the stored server and path,
 * and read the line-based name/value answer with FindValue. Each picture is sent as a PUT with a
 * challenge-response login. GetChallenge asks the picture host for a challenge, AuthAnswer hashes
 * it with the password, and PutPicture sends the bytes; the picture's address comes back on a
 * 'URL: ' line. Publish prepares the journal-style HTML, uploads both pictures with retries and
 * growing pauses, then posts the event, recording errors in the shared publish error state.
 */
#include "publish/core/CLJAPIProvider.h"

#include "annotation/TextEncodings.h"
#include "export/core/PublishErrorState.h"
#include "export/core/TextConversions.h"
#include "platform/HTTPRequest.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BloggerPostHtml.h"
#include "publish/core/Post.h"
#include "publish/core/PublishFailure.h"
#include "publish/core/ServiceSettings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

// Cap on the retry pause, as a multiple of the first pause. Example: a first pause of 500 ms gives
// pauses of 500, 1000, 2000 and 4000 ms, then 4000 again.
constexpr int kMaxPauseFactor = 8;

// Splits on \n and strips one trailing \r from each line. The loop runs through size inclusive, so
// a trailing newline yields a final empty line and an empty text yields one empty line. Example:
// 'a\r\nb\n' gives 'a', 'b' and ''.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Accepts 1 to 63 letters, digits, hyphens or underscores, so the id can stand as one label in
// front of the domain; dots, spaces and any other character give false.
bool IsHostLabel(const std::string& name) {
    if (name.empty() || name.size() > 63)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

// The digest as lowercase hex; empty when no digest could be made.
std::string SafeMd5Hex(const std::string& bytes) {
    // An int thrown by the digest call becomes an empty string; other exceptions pass through.
    try {
        return Md5HexOfString(bytes);
    } catch (int) {
        return {};
    }
}

} // namespace

// The clock is stored as a callable, and PostEvent's date fields come from m_localTime.
CLJAPIProvider::CLJAPIProvider() : m_localTime(LocalNow) {}

std::string CLJAPIProvider::FindValue(const std::string& answer, const std::string& name,
                                      const std::string& separator) {
    const std::vector<std::string> lines = Lines(answer);
    if (separator == "\n") {
        // Only even-indexed lines are compared as names, so a value equal to a name is never taken
        // as one, and an unpaired last line is ignored.
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
            if (lines[i] == name)
                return lines[i + 1];
        }
        return {};
    }
    const std::string head = name + separator;
    for (const std::string& line : lines) {
        if (line.compare(0, head.size(), head) == 0)
            return line.substr(head.size());
    }
    return {};
}

std::string CLJAPIProvider::AuthAnswer(const std::string& challenge, const std::string& password) {
    // Returns 'crp:', the challenge, ':', then the MD5 hex of the challenge joined with the MD5
    // hex of the password. If a digest fails, its part is empty but the string is still built.
    return "crp:" + challenge + ":" + SafeMd5Hex(challenge + SafeMd5Hex(password));
}

// Form requests go to the stored server and port; the credentials travel inside the form, not as
// request options.
void CLJAPIProvider::PrepareFlat(HTTPRequest& request) const {
    ServiceSettings::Prepare(request, {m_server, m_port});
    request.AddHeader("User-Agent", "Plumavista");
    request.m_options.cancel = m_cancel;
}

// Picture requests go to the configured picture host, not to the login server.
void CLJAPIProvider::PreparePictureHost(HTTPRequest& request) const {
    ServiceSettings::Prepare(request, ServiceSettings::Host(ServiceSettings::kJournalPictureHost));
    request.AddHeader("User-Agent", "Plumavista");
    request.m_options.cancel = m_cancel;
}

// Sleeps in 20 ms steps and checks Cancelled between them; it returns false when cancelled,
// including at the very end. An ms of 0 or less checks only once.
bool CLJAPIProvider::PauseUnlessCancelled(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (Cancelled())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !Cancelled();
}

// ---- flat interface ----------------------------------------------------------------------------

bool CLJAPIProvider::PostForm(const std::string& form, std::string& answer) {
    // The host is validated on every form post, since the server string comes from the caller at
    // Login.
    ServiceHost checked;
    if (!ServiceSettings::ParseHost(m_server, checked)) {
        ReportFailure(PublishErrorOpen, 0);
        return false;
    }
    HTTPRequest request;
    PrepareFlat(request);
    request.Path = m_path;
    // The form arrives already encoded from the caller and is sent as the body text.
    request.FormText = form;
    if (!request.PostForm(answer)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    // Any status other than 200 counts as a send failure, with the answer attached.
    if (request.StatusCode != 200) {
        ReportStatusFailure(PublishErrorSend, request, answer);
        return false;
    }
    return true;
}

std::shared_ptr<BlogCollection> CLJAPIProvider::Login(const std::string& server, const std::string& path,
                                                      int port, const std::string& user,
                                                      const std::string& password) {
    m_server = server;
    m_path = path;
    m_port = port;
    m_user = user;
    m_password = password;
    // Every character is percent-encoded, so the credentials cannot split the form.
    const std::string form = "mode=login&user=" + platform::PercentEncodeAll(user) +
                             "&password=" + platform::PercentEncodeAll(password);
    std::string answer;
    if (!PostForm(form, answer))
        return nullptr;
    // Anything but an exact 'OK', including a missing success line, is treated as a refusal.
    if (FindValue(answer, "success", "\n") != "OK") {
        // The service refused the sign-in; its own words say why.
        ReportFailure(PublishErrorStatus, 0);
        SetServiceErrorText(FindValue(answer, "errmsg", "\n"));
        return nullptr;
    }

    // The account's own journal comes first, with the user name as its id; further journals come
    // from access_1 to access_N.
    auto journals = std::make_shared<BlogCollection>();
    journals->SetOwner(shared_from_this());
    auto own = std::make_unique<Blog>();
    own->SetTitle(user + "'s Journal");
    own->SetId(user);
    own->SetUrl(GetBlogUrl(user));
    journals->AddBlog(std::move(own));

    // The count is the service's word: bounded by the answer's own pairs and by a fixed cap.
    const std::string countText = FindValue(answer, "access_count", "\n");
    // Only 1 to 9 plain digits are parsed, so stol can neither throw nor overflow; anything else
    // leaves 0. Example: a count of '5' on an 8-line answer (4 pairs) gives min(5, 4,
    // kMaxJournals), at most 4.
    long count = 0;
    if (!countText.empty() && countText.size() < 10 &&
        countText.find_first_not_of("0123456789") == std::string::npos)
        count = std::stol(countText);
    const long pairs = long(Lines(answer).size() / 2);
    count = std::min({count, pairs, long(kMaxJournals)});
    for (long i = 1; i <= count; ++i) {
        const std::string name = FindValue(answer, "access_" + std::to_string(i), "\n");
        // An empty or missing access name is skipped without stopping the loop, so fewer journals
        // than the count may be added.
        if (name.empty())
            continue;
        auto journal = std::make_unique<Blog>();
        journal->SetTitle(name);
        journal->SetId(name);
        journal->SetUrl(GetBlogUrl(name));
        journals->AddBlog(std::move(journal));
    }
    return journals;
}

std::string CLJAPIProvider::GetBlogUrl(const std::string& journalId) {
    if (!IsHostLabel(journalId))
        return {};
    const ServiceHost domain = ServiceSettings::Host(ServiceSettings::kJournalDomain);
    return "http://" + journalId + "." + domain.host + "/";
}

std::string CLJAPIProvider::GetStatusUrl() {
    return ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kJournalStatusHost), "/");
}

bool CLJAPIProvider::PostEvent(Blog* journal, const std::string& subject, const std::string& body) {
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
    const std::tm now = m_localTime();
    // The subject is converted to HTML before encoding, and the body is sent as given. The
    // percent-encoded name prop%5Fopt%5Fpreformatted sets prop_opt_preformatted to 1.
    const std::string form =
        "mode=postevent&user=" + platform::PercentEncodeAll(m_user) +
        "&password=" + platform::PercentEncodeAll(m_password) + "&event=" + platform::PercentEncodeAll(body) +
        "&subject=" + platform::PercentEncodeAll(NoteTextToHtml(subject, false, false)) +
        "&year=" + std::to_string(now.tm_year + 1900) + "&mon=" + std::to_string(now.tm_mon + 1) +
        "&day=" + std::to_string(now.tm_mday) + "&hour=" + std::to_string(now.tm_hour) +
        "&min=" + std::to_string(now.tm_min) + "&prop%5Fopt%5Fpreformatted=1&ver=1&usejournal=" +
        platform::PercentEncodeAll(journal ? journal->GetId() : std::string());
    std::string answer;
    if (!PostForm(form, answer))
        return false;
    // The success value is compared case-insensitively here, unlike Login's exact 'OK'.
    std::string success = FindValue(answer, "success", "\n");
    std::transform(success.begin(), success.end(), success.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (success == "ok")
        return true;
    // A refusal is recorded with code 409 and the service's errmsg text.
    ReportFailure(PublishErrorRefused, 409);
    SetServiceErrorText(FindValue(answer, "errmsg", "\n"));
    return false;
}

// ---- pictures ----------------------------------------------------------------------------------

bool CLJAPIProvider::ReadFileBytes(const std::string& path, std::string& bytes) {
    // The size comes from seeking to the end. Files above kMaxPictureBytes are refused before the
    // buffer is filled, and a short read returns false.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > kMaxPictureBytes)
        return false;
    in.seekg(0);
    bytes.assign(std::size_t(size), '\0');
    in.read(bytes.data(), size);
    return in.gcount() == size;
}

std::string CLJAPIProvider::GetChallenge() {
    HTTPRequest request;
    PreparePictureHost(request);
    request.Path = "/interface/upload";
    // An empty PUT carrying the user name asks for a challenge, which comes back in a response
    // header rather than in the body.
    request.AddHeader("X-FB-Username", m_user);
    request.AddHeader("X-FB-MakeChallenge", "1");
    std::string answer;
    if (!request.PutData({}, answer)) {
        ReportRequestFailure(PublishErrorSend, request);
        return {};
    }
    // A status other than 200 is reported as PicturesNotAllowed, a kind on which UploadWithRetries
    // stops retrying.
    if (request.StatusCode != 200) {
        ReportStatusFailure(PublishErrorPicturesNotAllowed, request, answer);
        return {};
    }
    const std::string challenge = request.ResponseHeader("X-FB-NewChallenge");
    // An empty challenge is reported as an answer error, and the empty string also makes
    // MakeAuthResponse give up.
    if (challenge.empty())
        ReportFailure(PublishErrorAnswer, 0);
    return challenge;
}

std::string CLJAPIProvider::MakeAuthResponse() {
    const std::string challenge = GetChallenge();
    return challenge.empty() ? std::string() : AuthAnswer(challenge, m_password);
}

bool CLJAPIProvider::PutPicture(const std::vector<std::pair<std::string, std::string>>& headers,
                                const std::string& bytes, std::string& answer) {
    HTTPRequest request;
    PreparePictureHost(request);
    request.Path = "/interface/upload";
    for (const auto& [name, value] : headers) {
        // A header refused by AddHeader aborts before sending and is reported as an open error.
        if (!request.AddHeader(name, value)) {
            ReportFailure(PublishErrorOpen, 0);
            return false;
        }
    }
    if (!request.PutData(bytes, answer)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    // The exchange counts as done; the missing address ends the publication.
    if (request.StatusCode != 200)
        ReportStatusFailure(PublishErrorStatus, request, answer);
    return true;
}

// Resetting first leaves the error state after a failure describing this attempt only, which is
// what UploadWithRetries reads.
bool CLJAPIProvider::UploadPicture(const std::string& path, std::string& pictureUrl) {
    ResetPublishError();
    struct stat info {};
    // stat gives an early size check; ReadFileBytes checks the size again on the opened stream.
    if (::stat(path.c_str(), &info) != 0) {
        ReportFailure(PublishErrorPictureFile, errno);
        return false;
    }
    if (std::uint64_t(info.st_size) > kMaxPictureBytes) {
        ReportFailure(PublishErrorPictureFile, EFBIG);
        return false;
    }
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        ReportFailure(PublishErrorPictureFile, EIO);
        return false;
    }
    // Each attempt fetches a new challenge, since MakeAuthResponse calls GetChallenge every time.
    const std::string auth = MakeAuthResponse();
    if (auth.empty())
        return false;
    const std::string digest = SafeMd5Hex(bytes);
    // X-FB-Magic carries the hex of at most the first 10 bytes, and X-FB-MD5 the digest of the
    // whole file.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"X-FB-Auth", auth},
        {"X-FB-Magic", BytesToHex(bytes.data(), std::min<std::size_t>(bytes.size(), 10))},
        {"X-FB-MD5", digest},
        {"X-FB-Username", m_user},
        {"X-FB-Gallery", "name=Plumavista"},
    };
    std::string answer;
    const bool done = PutPicture(headers, bytes, answer);
    // The address is read even after a failed status; an empty one is how Publish notices that a
    // picture has no address.
    pictureUrl = FindValue(answer, "URL", ": ");
    return done;
}

bool CLJAPIProvider::UploadWithRetries(const std::string& path, std::string& pictureUrl) {
    // Makes up to kMaxAttempts tries. It stops early on PicturesNotAllowed, on PictureFile, on the
    // kCodeUntrusted or kCodeCancelled codes, or when cancelled.
    int pause = m_firstPauseMs;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (attempt > 0) {
            if (!PauseUnlessCancelled(pause)) {
                ReportFailure(PublishErrorCancelled, kCodeCancelled);
                return false;
            }
            // The pause doubles after each wait, capped at kMaxPauseFactor times the first pause.
            pause = std::min(pause * 2, kMaxPauseFactor * m_firstPauseMs);
        }
        if (UploadPicture(path, pictureUrl))
            return true;
        const int kind = GetPublishErrorKind();
        const int code = GetPublishErrorCode();
        if (kind == PublishErrorPicturesNotAllowed || kind == PublishErrorPictureFile ||
            code == kCodeUntrusted || code == kCodeCancelled || Cancelled())
            return false;
    }
    return false;
}

// The journal-style counterpart of BuildBloggerPostHtml; empty when Prepare fails.
std::string CLJAPIProvider::BuildPostBody(const std::string& picturePath, const std::string& plainUrl,
                                          const std::string& mergedUrl, const std::string& text) {
    BloggerPostHtml post(PostHtmlStyle::Journal);
    std::string html;
    if (post.Prepare(picturePath, text))
        post.Fill(plainUrl, mergedUrl, html);
    return html;
}

bool CLJAPIProvider::Publish(Blog* journal, Post* post) {
    if (!journal || !post)
        return false;
    // The post's HTML is prepared first: a missing or unfit template stops before any request.
    BloggerPostHtml html(PostHtmlStyle::Journal);
    if (!html.Prepare(post->GetImagePath(), QuotesToBackquotes(post->GetText())))
        return false;
    std::string plainUrl, mergedUrl;
    // Success needs both a finished upload and a non-empty address; an upload that ends with no
    // address and no recorded error is reported as an answer error.
    const auto upload = [this](const std::string& path, std::string& url) {
        if (!UploadWithRetries(path, url))
            return false;
        if (url.empty() && GetPublishErrorKind() == PublishErrorNone)
            ReportFailure(PublishErrorAnswer, 0);
        return !url.empty();
    };
    // The plain picture goes first, then the annotated copy; the first failure stops the second
    // upload.
    if (!upload(post->GetImagePath(), plainUrl) || !upload(post->GetMergedImagePath(), mergedUrl))
        return false;
    std::string body;
    if (!html.Fill(plainUrl, mergedUrl, body)) {
        ReportFailure(PublishErrorAnswer, 0);
        return false;
    }
    // The title's quotes become backquotes, and PostEvent then converts it to HTML as the subject.
    return PostEvent(journal, QuotesToBackquotes(post->GetTitle()), body);
}
