/*
 * Posts a blog entry through the service's web form instead of an API. OpenPostForm fetches the
 * form page, takes its security token and captcha key from it and, when there is a key, saves the
 * captcha picture to a temporary file. PostEntry shows that picture to the user through the
 * confirm callback, deletes the file and submits the form fields. CheckPostResult reads the answer
 * page for the service's error message. m_captchaPicture holds the file between the fetch and the
 * dialog; every path through PostEntry deletes that file before sending the form.
 */
#include "publish/core/HTTPBloggerAPIProvider.h"

#include "annotation/PathsAndFiles.h"
#include "export/core/PublishErrorState.h"
#include "platform/HTTPRequest.h"
#include "platform/Image.h"
#include "publish/core/Blog.h"
#include "publish/core/PublishFailure.h"
#include "publish/core/WordVerificationPicture.h"

#include <cstdio>
#include <fstream>

namespace {

// Quoted, 15 characters long; ExtractSecurityToken starts its search one character past the end of
// this marker.
const char* const kTokenMarker = "\"securityToken\"";
const char* const kCaptchaMarker = "/captcha?type=IMAGE&amp;captchaKey=";
// The length of kCaptchaMarker, so the key starts right after the marker.
constexpr std::size_t kCaptchaMarkerLength = 35;

// Writes a decodable picture into a new private file; empty when it is not one or cannot be written.
std::string KeepPicture(const std::string& bytes) {
    // The bytes are decoded only to check that they are a picture; the file receives the raw
    // bytes.
    platform::Image image;
    if (bytes.empty() || !image.LoadData(bytes))
        return {};
    const std::string path = MakeTempFileName();
    if (path.empty())
        return {};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // The stream's state after close tells whether any write failed; a partial file is deleted so
    // no half picture is left behind.
    if (!out) {
        std::remove(path.c_str());
        return {};
    }
    return path;
}

} // namespace

// The clock defaults to LocalNow; tests can assign another function to m_localTime.
HTTPBloggerAPIProvider::HTTPBloggerAPIProvider() : m_localTime(LocalNow) {}

bool HTTPBloggerAPIProvider::IsCaptchaPage(const std::string& page) {
    return page.find("Enter the letters") != std::string::npos;
}

// Takes the first quoted string after the marker and the character that follows it. For
// `"securityToken" value="abc"` the search starts at 'v', the quotes around abc are found and
// "abc" is returned. A page without the marker, or too short after it, gives an empty token, and
// the form is still posted.
std::string HTTPBloggerAPIProvider::ExtractSecurityToken(const std::string& page) {
    const std::size_t start = page.find(kTokenMarker);
    if (start == std::string::npos || start + 16 > page.size())
        return {};
    const std::size_t open = page.find('"', start + 16);
    if (open == std::string::npos)
        return {};
    const std::size_t close = page.find('"', open + 1);
    if (close == std::string::npos)
        return {};
    return page.substr(open + 1, close - open - 1);
}

// The key is copied as it appears in the HTML, so any entity it holds stays encoded.
std::string HTTPBloggerAPIProvider::ExtractCaptchaKey(const std::string& page) {
    const std::size_t start = page.find(kCaptchaMarker);
    if (start == std::string::npos)
        return {};
    // The key ends at the first quote after the marker (an empty key is no captcha).
    const std::size_t close = page.find('"', start + kCaptchaMarkerLength);
    if (close == std::string::npos)
        return {};
    return page.substr(start + kCaptchaMarkerLength, close - start - kCaptchaMarkerLength);
}

// The page marker writes "&" as "&amp;"; the request path uses a plain "&" and percent-encodes the
// key.
std::string HTTPBloggerAPIProvider::BuildCaptchaPath(const std::string& page) {
    return "/captcha?type=IMAGE&captchaKey=" + platform::UrlEncode(ExtractCaptchaKey(page));
}

std::string HTTPBloggerAPIProvider::UnlockPrompt(const std::string& blogId) {
    return ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kBlogWebHost),
                                "/unlock-blog.g?blogID=" + platform::UrlEncode(blogId));
}

// A page with only one "errormsg" counts as success; only a second one marks a refusal. The
// message is the text between the '>' after the second occurrence and the next "</div>". When
// neither is found, kind and code are set but the error text is left unchanged. A message that
// asks for the captcha letters is replaced by kDraftText.
bool HTTPBloggerAPIProvider::CheckPostResult(const std::string& page) {
    const std::size_t first = page.find("errormsg");
    if (first == std::string::npos)
        return true;
    const std::size_t second = page.find("errormsg", first + 1);
    if (second == std::string::npos)
        return true;
    ReportFailure(PublishErrorRefused, kRefusedCode);
    const std::size_t open = page.find('>', second + 1);
    const std::size_t close = open == std::string::npos ? open : page.find("</div>", open);
    if (close != std::string::npos) {
        std::string message = page.substr(open + 1, close - open - 1);
        if (message.find("Enter the letters") != std::string::npos)
            message = kDraftText;
        SetServiceErrorText(message);
    }
    return false;
}

// Deletes the file and forgets its path; it may be called again when no file is held.
void HTTPBloggerAPIProvider::DropCaptchaPicture() {
    if (!m_captchaPicture.empty())
        std::remove(m_captchaPicture.c_str());
    m_captchaPicture.clear();
}

bool HTTPBloggerAPIProvider::OpenPostForm(Blog* blog, bool& wordVerification, std::string& captchaKey,
                                          std::string& securityToken) {
    // Both the failure code and any earlier picture are reset so a new call never reports old
    // state.
    m_formFailureCode = 0;
    DropCaptchaPicture();
    const std::string id = blog ? blog->GetId() : std::string();
    const std::string formPath = "/post-create.g?blogID=" + platform::UrlEncode(id);
    HTTPRequest form;
    PrepareWeb(form, AccountHost(), formPath);
    form.Path = formPath;
    std::string page;
    if (!form.Get(page)) {
        m_formFailureCode = FailureCode(form);
        return false;
    }
    if (form.StatusCode != 200) {
        m_formFailureCode = form.StatusCode;
        return false;
    }
    securityToken = ExtractSecurityToken(page);
    captchaKey = ExtractCaptchaKey(page);
    // No captcha key means no word verification; wordVerification is left as the caller set it.
    if (captchaKey.empty())
        return true;
    wordVerification = true;

    // Fetched with the same preparation as the form, only the path differs.
    HTTPRequest picture;
    PrepareWeb(picture, AccountHost(), formPath);
    picture.Path = BuildCaptchaPath(page);
    std::string bytes;
    if (!picture.Get(bytes)) {
        m_formFailureCode = FailureCode(picture);
        return false;
    }
    // Only a picture that decodes is kept; otherwise the dialog says it could not be loaded.
    if (picture.StatusCode == 200)
        m_captchaPicture = KeepPicture(bytes);
    return true;
}

// Only blog, title and html are used; the other arguments are ignored.
bool HTTPBloggerAPIProvider::PostEntry(Blog* blog, const std::string& title, const std::string&,
                                       const std::string&, const std::string&, const std::string&,
                                       const std::string& html) {
    bool wordVerification = false;
    std::string captchaKey, securityToken;
    if (!OpenPostForm(blog, wordVerification, captchaKey, securityToken)) {
        DropCaptchaPicture();
        ReportFailure(PublishErrorOpen, m_formFailureCode);
        return false;
    }
    const std::string id = blog ? blog->GetId() : std::string();
    std::string answer;
    // Without a confirm callback, the form is sent with an empty captcha answer.
    if (wordVerification && m_confirmCallback) {
        std::string prompt = UnlockPrompt(id);
        // The picture is handed over only while the dialog runs and is cleared right after,
        // whatever the user chose.
        SetWordVerificationPicture(m_captchaPicture);
        const bool confirmed = m_confirmCallback(m_confirmUserData, prompt, answer);
        SetWordVerificationPicture({});
        DropCaptchaPicture();
        if (!confirmed) {
            ReportFailure(PublishErrorCancelled, kRefusedCode);
            SetPublishErrorText(kCancelledText);
            return false;
        }
    }
    // Covers the path that skipped the dialog, so the file is never left behind.
    DropCaptchaPicture();

    HTTPRequest request;
    PrepareWeb(request, AccountHost(), "/post-create.g?blogID=" + platform::UrlEncode(id));
    request.Path = "/post-create.do";
    const std::tm now = m_localTime();
    // Hours 13 to 23 become 1 to 11 and hours 0 to 12 stay as they are; at 15:40 the form gets
    // postHour 3, postMinute 40 and postAMPM 1.
    const int hour = now.tm_hour < 13 ? now.tm_hour : now.tm_hour - 12;
    // Every value is percent-encoded, so a typed "&" or "=" cannot add a field.
    request.AddField("securityToken", securityToken);
    request.AddField("blogID", id);
    request.AddField("blogURL", blog ? blog->GetUrl() : std::string());
    request.AddField("toggleTime", 1);
    request.AddField("editorModeDefault", 2);
    request.AddField("title", title);
    request.AddField("postBody", html);
    request.AddField("commentsMode", 1);
    request.AddField("postHour", hour);
    request.AddField("postMinute", now.tm_min);
    request.AddField("postAMPM", now.tm_hour > 12 ? 1 : 0);
    // tm_mon is sent unchanged (0 for January); the year is converted from years since 1900.
    request.AddField("postMonth", now.tm_mon);
    request.AddField("postDay", now.tm_mday);
    request.AddField("postYear", now.tm_year + 1900);
    request.AddField("publishPost", "Publish Post");
    request.AddField("captchaKey", captchaKey);
    request.AddField("captchaAnswer", answer);
    std::string body;
    if (!request.PostForm(body)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    if (request.StatusCode != 200) {
        ReportStatusFailure(PublishErrorStatus, request, body);
        return false;
    }
    return CheckPostResult(body);
}
