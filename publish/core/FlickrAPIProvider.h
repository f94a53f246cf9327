#pragma once

#include "publish/core/APIProvider.h"
#include "publish/core/FlickrAnswers.h"
#include "publish/core/FlickrSettings.h"
#include "publish/core/ServiceSettings.h"

#include <memory>
#include <string>

class FlickrCall;

// A blog account of kind 4: an account at the photo-sharing service whose blogs (the outside blogs
// the user set up there) the blog wizard lists. Signs in with the frob and token authorization of
// the photo-sharing client, shown through the account's confirm callback, and keeps the token in
// the secret store under the account's key ("Token"). It cannot post: Publish fails with kind 9,
// code 409. Every request is a signed https GET to the account's server and path.
class FlickrAPIProvider : public APIProvider {
public:
    explicit FlickrAPIProvider(std::string accountKey);

    // The stored token if the service accepts it, otherwise a new one after the user authorized
    // (refused: kind 14, nothing stored, no list asked for); then the blog list. Null on failure.
    std::shared_ptr<BlogCollection> Login(const std::string& server, const std::string& path, int port,
                                          const std::string& user, const std::string& password) override;
    bool Logout() override { return true; }
    bool Publish(Blog* blog, Post* post) override;
    std::string GetBlogUrl(const std::string&) override { return {}; }
    bool PostFromFile(Blog*, const std::string&, const std::string&, const std::string&,
                      std::string&) override {
        return false;
    }
    std::string GetStatusUrl() override { return {}; }

    std::string LoadToken();
    bool SaveToken();
    // flickr.auth.checkToken, signed; true when the answer has auth/token.
    bool CheckToken();
    std::string GetFrob();
    // Asks the user through the confirm callback; false without one.
    bool ShowAuthorizationUrl(const std::string& frob);
    // flickr.auth.getToken (after ShowAuthorizationUrl accepted); empty (failure recorded) when the
    // answer has none.
    std::string GetToken(const std::string& frob);
    // flickr.blogs.getList; null (kind 3 or 7) when it cannot be read.
    std::shared_ptr<BlogCollection> GetBlogs();

    // The address shown to the user: the same signed page as the photo-sharing client's.
    std::string GetAuthorizationUrl(const std::string& frob) const;
    std::string GetAccountKey() const { return m_key; }

private:
    // One GET; false when no answer came (kind 3 with the request's code) or the status was not 200
    // (kind 6 with the status and the answer), both with the host.
    bool Exchange(const FlickrCall& call, std::string& body);
    // An answer of the last exchange that is not the one asked for: the service's own error (kind 6
    // with its code and words) or an unreadable answer (kind 7 with the answer), with the host.
    template <class T> void ReportAnswerFailure(const FlickrAnswer<T>& answer);

    FlickrSettings m_settings;
    std::string m_server;
    std::string m_path;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
    std::string m_token;
    std::string m_key;
    std::string m_lastHost; // of the last exchange that was answered
    std::string m_lastAnswer;
};
