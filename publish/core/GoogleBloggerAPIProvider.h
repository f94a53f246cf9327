#pragma once

#include "publish/core/APIProvider.h"
#include "publish/core/ServiceSettings.h"

#include <memory>
#include <string>

class HTTPRequest;

// The client of a blog account of kind 5, reached with an account-service login: signs in with the
// user's e-mail address and password for a token, lists the blogs from the service's Atom 1.0 feed,
// signs in to the upload pages with the token, uploads the picture and its annotated copy through
// the upload form and posts an Atom 1.0 entry. Every exchange is https with verified certificates;
// the token travels only in headers and queries of those requests.
class GoogleBloggerAPIProvider : public APIProvider {
public:
    std::shared_ptr<BlogCollection> Login(const std::string& server, const std::string& path, int port,
                                          const std::string& user, const std::string& password) override;
    bool Publish(Blog* blog, Post* post) override;
    std::string GetBlogUrl(const std::string&) override { return {}; }
    bool PostFromFile(Blog*, const std::string&, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    std::string GetStatusUrl() override { return {}; }

    // Posts the HTML as an Atom 1.0 entry; only 201 or 200 is success, otherwise kind 9 with the
    // status and the answer as the error text.
    virtual bool PostEntry(Blog* blog, const std::string& title, const std::string& text,
                           const std::string& mergedThumbUrl, const std::string& mergedUrl,
                           const std::string& plainUrl, const std::string& html);
    virtual bool WebLogin();
    virtual bool WebLogout();

    // The value of the answer's line beginning "Auth="; empty when there is none or it holds CR or NUL.
    static std::string ExtractAuthToken(const std::string& text);
    // The Atom 1.0 blog list; null (kind 7, code 0) when it cannot be understood.
    std::shared_ptr<BlogCollection> ParseBlogsFeed(const std::string& text);
    bool UploadImage(Blog* blog, const std::string& picturePath, std::string& thumbUrl, std::string& pictureUrl);
    // The upload form's security token: the value after "securityToken" and "value".
    static std::string ExtractSecurityToken(const std::string& page);
    // The thumbnail and picture addresses of the upload answer; false (kind 7, code 0) without them.
    static bool ParseUploadedImages(const std::string& page, std::string& thumbUrl, std::string& pictureUrl);

    const std::string& GetToken() const { return m_token; }

    static constexpr const char* kSource = "Vorelan-Plumavista-2.3";

private:
    void Prepare(HTTPRequest& request, const char* hostSetting) const;
    void AddTokenHeader(HTTPRequest& request) const;

    std::string m_token;
    std::string m_user;
};

// The HTML of a post for this client from its three templates; empty on failure.
std::string BuildGooglePostHtml(const std::string& picturePath, const std::string& plainUrl,
                                const std::string& mergedUrl, const std::string& mergedThumbUrl,
                                const std::string& text);
