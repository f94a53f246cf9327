#pragma once

#include "publish/core/BloggerAPIProvider.h"

#include <ctime>
#include <functional>
#include <string>

// The client of a blog account that posts through the service's web form (kind 1, the default): it
// fetches the form page for its security token and, when the page holds a captcha, the
// word-verification picture, asks the user for the word through the confirm callback and submits
// the form as a browser does. Everything else is the classic client's.
class HTTPBloggerAPIProvider : public BloggerAPIProvider {
public:
    HTTPBloggerAPIProvider();

    // Posts through the web form (uses blog, title and html).
    bool PostEntry(Blog* blog, const std::string& title, const std::string& text,
                   const std::string& mergedThumbUrl, const std::string& mergedUrl, const std::string& plainUrl,
                   const std::string& html) override;
    // True when the page asks for the letters of a picture.
    virtual bool IsCaptchaPage(const std::string& page);

    // Fetches the form page: its security token and captcha key; with a captcha, the flag is set and
    // the picture is kept in a private file when the service sent one that decodes. Records no error:
    // false leaves the status (or the failure code) in FormFailureCode().
    bool OpenPostForm(Blog* blog, bool& wordVerification, std::string& captchaKey, std::string& securityToken);
    // True unless the answer page holds a second "errormsg" (kind 9, code 409, the service's message).
    static bool CheckPostResult(const std::string& page);
    static std::string ExtractSecurityToken(const std::string& page);
    static std::string ExtractCaptchaKey(const std::string& page);
    // The picture's path for the page's captcha key (percent-encoded).
    static std::string BuildCaptchaPath(const std::string& page);
    // The address of the service's page that removes word verification for the blog.
    static std::string UnlockPrompt(const std::string& blogId);

    int FormFailureCode() const { return m_formFailureCode; }
    // The private file of the last picture fetched by OpenPostForm; empty when none could be loaded.
    const std::string& CaptchaPicture() const { return m_captchaPicture; }

    // Local time of the post (tests replace it).
    std::function<std::tm()> m_localTime;

    static constexpr const char* kCancelledText = "Publication is canceled by user";
    static constexpr const char* kDraftText = "Draft publication";
    static constexpr int kRefusedCode = 409;

private:
    void DropCaptchaPicture();

    int m_formFailureCode = 0;
    std::string m_captchaPicture;
};
