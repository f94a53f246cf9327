/*
 * Connects a blog account to the photo-sharing service and lists the blogs set up there. Login
 * stores the connection settings, then tries the stored token with CheckToken. If the token is
 * refused, it runs the frob flow (GetFrob, ShowAuthorizationUrl, GetToken, SaveToken) before
 * GetBlogs. Every service call goes through Exchange, which records the host and body of the last
 * answered request. ReportAnswerFailure reads those two fields, so it has to follow the Exchange
 * whose answer it reports. Publish always fails.
 */
#include "publish/core/FlickrAPIProvider.h"

#include "export/core/PublishErrorState.h"
#include "platform/HTTPRequest.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/FlickrAnswers.h"
#include "publish/core/FlickrCall.h"
#include "publish/core/PublishFailure.h"

namespace {

constexpr int kCodeNotSupported = 409;
constexpr int kPlainHttpPort = 80;

} // namespace

FlickrAPIProvider::FlickrAPIProvider(std::string accountKey)
    : m_settings(FlickrSettings::Read()), m_key(std::move(accountKey)) {}

std::string FlickrAPIProvider::LoadToken() {
    return LoadFlickrToken(m_key);
}

bool FlickrAPIProvider::SaveToken() {
    return StoreFlickrToken(m_key, m_token);
}

template <class T> void FlickrAPIProvider::ReportAnswerFailure(const FlickrAnswer<T>& answer) {
    // The service's own error is its refusal, with its code and words; anything else is an answer
    // that cannot be read, kept as the service gave it.
    if (answer.status == FlickrAnswerStatus::ServiceError) {
        ReportFailure(PublishErrorStatus, answer.errorCode);
        SetServiceErrorText(answer.errorMessage);
    } else {
        // Also reached with an Ok status, as when GetToken gets an auth element without a token;
        // that case is reported like an unreadable answer, with the raw body.
        ReportFailure(PublishErrorAnswer, 0);
        SetServiceErrorText(m_lastAnswer);
    }
    SetPublishErrorHost(m_lastHost);
}

bool FlickrAPIProvider::Exchange(const FlickrCall& call, std::string& body) {
    // Cleared first so a failed exchange never leaves the previous call's host or body for
    // ReportAnswerFailure to report.
    m_lastHost.clear();
    m_lastAnswer.clear();
    ServiceHost host;
    // A server text that cannot be parsed fails before any request is made.
    if (!ServiceSettings::ParseHost(m_server, host)) {
        ReportFailure(PublishErrorOpen, 0);
        return false;
    }
    // The account's port names the service's https port; a plain-http port means the default one.
    if (host.port == 0 && m_port != kPlainHttpPort)
        host.port = m_port > 0 && m_port <= 65535 ? m_port : 0;
    // Port example: a server text with no port and account port 443 gives 443; account port 80, or
    // an out-of-range value such as 70000, leaves 0, the default; a port already in the server
    // text is kept.
    HTTPRequest request;
    ServiceSettings::Prepare(request, host);
    request.m_options.cancel = m_cancel;
    // An empty account path becomes the root path.
    request.Path = m_path.empty() ? "/" : m_path;
    // Adds the call's fields, with api_sig where the call marked it, as URL-encoded query fields.
    call.ToQuery(request, m_settings.sharedSecret);
    // A server error is reported with its status and answer, never read as the service's refusal.
    if (!AnsweredOk(request.Get(body), request, PublishErrorStatus, body))
        return false;
    // Recorded only for an answered request, so callers return at once on false without reporting
    // again.
    m_lastHost = RequestHostText(request);
    m_lastAnswer = body;
    return true;
}

bool FlickrAPIProvider::CheckToken() {
    std::string body;
    // A failed exchange or any answer without auth/token counts as a refused token; no answer
    // failure is recorded here, and Login then starts a new authorization.
    if (!Exchange(FlickrCheckTokenCall(m_settings.apiKey, m_token), body))
        return false;
    const FlickrAnswer<FlickrAuth> answer = ReadFlickrAuth(body);
    return answer.Ok() && answer.value.hasToken;
}

std::string FlickrAPIProvider::GetFrob() {
    std::string body;
    if (!Exchange(FlickrFrobCall(m_settings.apiKey), body))
        return {};
    const FlickrAnswer<std::string> answer = ReadFlickrFrob(body);
    // Empty result when the frob cannot be read; the reported host and body are those of this
    // exchange.
    if (!answer.Ok())
        ReportAnswerFailure(answer);
    return answer.Ok() ? answer.value : std::string();
}

std::string FlickrAPIProvider::GetAuthorizationUrl(const std::string& frob) const {
    return FlickrAuthorizationUrl(m_settings, frob);
}

bool FlickrAPIProvider::ShowAuthorizationUrl(const std::string& frob) {
    if (!m_confirmCallback)
        return false;
    std::string prompt = GetAuthorizationUrl(frob);
    std::string answer;
    // Only the returned flag is used; the answer text the callback may fill is not read.
    return m_confirmCallback(m_confirmUserData, prompt, answer);
}

std::string FlickrAPIProvider::GetToken(const std::string& frob) {
    std::string body;
    if (!Exchange(FlickrTokenCall(m_settings.apiKey, frob), body))
        return {};
    const FlickrAnswer<FlickrAuth> answer = ReadFlickrAuth(body);
    if (!answer.Ok() || answer.value.token.empty()) {
        ReportAnswerFailure(answer);
        return {};
    }
    return answer.value.token;
}

std::shared_ptr<BlogCollection> FlickrAPIProvider::GetBlogs() {
    std::string body;
    if (!Exchange(FlickrSignedCall(m_settings.apiKey, m_token, "flickr.blogs.getList"), body))
        return nullptr;
    const FlickrAnswer<std::vector<FlickrBlogEntry>> answer = ReadFlickrBlogs(body);
    if (!answer.Ok()) {
        ReportAnswerFailure(answer);
        return nullptr;
    }
    auto blogs = std::make_shared<BlogCollection>();
    // shared_from_this needs this provider to already be owned by a std::shared_ptr; the
    // collection keeps it as its owner.
    blogs->SetOwner(shared_from_this());
    // Each entry's url serves as the post, self and main address alike; an empty list still gives
    // a non-null, empty collection.
    for (const FlickrBlogEntry& entry : answer.value) {
        auto blog = std::make_unique<Blog>();
        blog->SetTitle(entry.name);
        blog->SetPostUrl(entry.url);
        blog->SetSelfUrl(entry.url);
        blog->SetUrl(entry.url);
        blog->SetId(entry.id);
        blogs->AddBlog(std::move(blog));
    }
    return blogs;
}

std::shared_ptr<BlogCollection> FlickrAPIProvider::Login(const std::string& server, const std::string& path,
                                                         int port, const std::string& user,
                                                         const std::string& password) {
    // Stored before any call because Exchange reads server, path and port from these fields.
    m_server = server;
    m_path = path;
    m_port = port;
    m_user = user;
    m_password = password;
    m_token = LoadToken();
    // A stored token the service accepts skips authorization entirely.
    if (!CheckToken()) {
        const std::string frob = GetFrob(); // its failure is recorded
        if (frob.empty())
            return nullptr;
        if (!ShowAuthorizationUrl(frob)) {
            ReportFailure(PublishErrorCancelled, 0);
            return nullptr;
        }
        m_token = GetToken(frob);
        if (m_token.empty())
            return nullptr; // its failure is recorded
        if (!SaveToken()) {
            ReportFailure(PublishErrorAccountSettings, 0);
            return nullptr;
        }
    }
    return GetBlogs();
}

bool FlickrAPIProvider::Publish(Blog*, Post*) {
    // Always fails; the blog and post are not looked at.
    ReportFailure(PublishErrorRefused, kCodeNotSupported);
    SetPublishErrorText("Posting is not supported for this kind of account");
    return false;
}
