#pragma once

#include "publish/core/APIProvider.h"
#include "publish/core/ServiceSettings.h"

#include <memory>
#include <string>

class HTTPRequest;

// The client of a classic blog account (kind 0): lists the blogs through the service's Atom 0.3
// feed with the account's credentials, signs in to the web site like a browser (the process's cookie
// store keeps the session), uploads the picture and its annotated copy through the site's upload
// form and posts an Atom 0.3 entry. Every exchange is https with verified certificates. Base of the
// web-form and combined clients, which replace only the posting step.
class BloggerAPIProvider : public APIProvider {
public:
    std::shared_ptr<BlogCollection> Login(const std::string& server, const std::string& path, int port,
                                          const std::string& user, const std::string& password) override;
    bool Publish(Blog* blog, Post* post) override;
    std::string GetBlogUrl(const std::string& blogId) override;
    bool PostFromFile(Blog* blog, const std::string& htmlPath, const std::string& title,
                      const std::string& text, std::string& answer) override;
    std::string GetStatusUrl() override;

    // Posts the HTML (this class uses blog, title and html) as an Atom 0.3 entry; a status other than
    // 200 or 201 is kind 9 with the service's answer as the error text.
    virtual bool PostEntry(Blog* blog, const std::string& title, const std::string& text,
                           const std::string& mergedThumbUrl, const std::string& mergedUrl,
                           const std::string& plainUrl, const std::string& html);
    virtual bool WebLogin();
    virtual bool WebLogout();

    // Uploads one picture through the site's form; the addresses of its thumbnail and of the picture.
    bool UploadImage(Blog* blog, const std::string& picturePath, std::string& thumbUrl,
                     std::string& pictureUrl);
    // The Atom 0.3 blog list; null (kind 7, code 0) when it cannot be understood.
    std::shared_ptr<BlogCollection> ParseBlogsFeed(const std::string& text);
    // The two addresses of the upload answer's IMAGES list; false (kind 7, code 0) without them.
    static bool ParseUploadedImages(const std::string& page, std::string& thumbUrl, std::string& pictureUrl);
    // The blog's address from its posts page; empty when the page has none.
    static std::string ExtractBlogViewUrl(const std::string& page);

    const std::string& GetUserId() const { return m_userId; }

protected:
    // The account's own host (Atom requests and the web sign-in).
    ServiceHost AccountHost() const { return {m_server, m_port}; }
    void PrepareAtom(HTTPRequest& request) const;
    void PrepareWeb(HTTPRequest& request, const ServiceHost& host, const std::string& refererPath) const;

    std::string m_server;
    std::string m_path;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
    std::string m_userId;
};
