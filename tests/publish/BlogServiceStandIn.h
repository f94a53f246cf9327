#pragma once

// A stand-in for the blog services the wizard talks to, on one local https server: the classic feed
// behind Basic authentication (at "/atom" and "/feeds/default"), the web sign-in, the picture upload, the
// Atom post with the blog's entries and their deletion, the web form with its word verification, and the
// journal's flat interface and picture host. Every answer can be replaced to make a fault; the requests that
// matter are recorded.

#include "platform/Registry.h"
#include "publish/core/ServiceSettings.h"

#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <QByteArray>
#include <QUrlQuery>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace blogtest {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

inline const std::string kUser = "alice";
inline const std::string kPassword = "s3cr&t=pw";
inline const std::string kBlogUrl = "https://zoo.example/";

inline std::string PathOf(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

inline std::string MethodOf(const std::string& request) {
    return request.substr(0, request.find(' '));
}

inline std::string BodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

inline std::map<std::string, std::string> FormOf(const std::string& request) {
    std::map<std::string, std::string> fields;
    const QUrlQuery query(QString::fromStdString(BodyOf(request)));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        fields[name.toStdString()] = value.toStdString();
    return fields;
}

// Two blogs; the service lists "Zoo & Dogs" (42) first, though "Second" (43) sorts first by title.
inline std::string Feed(const std::string& base, bool withBlogs) {
    std::string feed = "<?xml version=\"1.0\"?><feed xmlns=\"http://purl.org/atom/ns#\"><userid>u-1</userid>";
    if (withBlogs)
        feed += "<link rel=\"service.post\" href=\"" + base +
                "/atom/42\"/>"
                "<link rel=\"service.feed\" title=\"Zoo &amp; Dogs\" href=\"" +
                base +
                "/feeds/42\"/>"
                "<link rel=\"alternate\" href=\"" +
                kBlogUrl +
                "\"/>"
                "<link href=\"" +
                base +
                "/atom/43\"/><link title=\"Second\" href=\"x\"/>"
                "<link href=\"https://second.example/\"/>";
    return feed + "</feed>";
}

struct BlogService {
    std::mutex lock;
    std::string base;
    // While set, a sign-in request is held, unanswered, until ReleaseLogins.
    bool holdLogins = false;
    std::condition_variable loginsReleased;
    bool withBlogs = true;
    int webLoginStatus = 200;
    int uploadStatus = 200;
    std::string uploadBody;
    bool stallUploads = false;
    int postStatus = 201;
    std::string postBody = "<entry/>";
    std::string captchaKey;
    std::string formAnswer = "<html>posted</html>";
    int challengeStatus = 200;
    std::string entriesFeed; // a blog's Atom feed of its entries (the drafts too); empty: not found
    int deleteStatus = 204;

    std::vector<std::string> uploads;                      // bodies of the picture uploads
    std::vector<std::string> posts;                        // bodies of the Atom posts
    std::vector<std::map<std::string, std::string>> forms; // the web-form posts
    std::vector<std::string> deletes;                      // paths of the entries asked to be deleted
    int captchaFetches = 0;

    void HoldLogins() {
        std::lock_guard<std::mutex> guard(lock);
        holdLogins = true;
    }
    void ReleaseLogins() {
        {
            std::lock_guard<std::mutex> guard(lock);
            holdLogins = false;
        }
        loginsReleased.notify_all();
    }

    HttpReply Answer(const std::string& request) {
        std::string path = PathOf(request);
        if (path == "/atom")
            path = "/feeds/default"; // where an installed account asks for the list
        std::unique_lock<std::mutex> guard(lock);
        if (path == "/feeds/default")
            loginsReleased.wait(guard, [this] { return !holdLogins; });
        if (path == "/feeds/default") {
            const std::string basic =
                QByteArray::fromStdString(kUser + ":" + kPassword).toBase64().toStdString();
            if (request.find("Authorization: Basic " + basic + "\r\n") == std::string::npos)
                return MakeReply(401, "text/plain", "who are you", "WWW-Authenticate: Basic realm=\"b\"\r\n");
            return MakeReply(200, "application/atom+xml", Feed(base, withBlogs));
        }
        if (path == "/login.do")
            return MakeReply(webLoginStatus, "text/html", "welcome",
                             "Set-Cookie: SID=abc123; Path=/; Secure\r\n");
        if (path == "/upload-image.do") {
            if (stallUploads)
                return HttpReply{"", 0};
            uploads.push_back(BodyOf(request));
            const std::string n = std::to_string(uploads.size());
            const std::string page = "<html><script>var IMAGES = [['https://pics.example/t" + n +
                                     ".jpg', 'https://pics.example/p" + n + ".jpg', 'id']];";
            return MakeReply(uploadStatus, "text/html", uploadBody.empty() ? page : uploadBody);
        }
        const std::string method = MethodOf(request);
        if ((path == "/atom/42" || path == "/atom/43") && method == "GET") {
            if (entriesFeed.empty())
                return MakeReply(404, "text/plain", "no");
            return MakeReply(200, "application/atom+xml", entriesFeed);
        }
        if (path.rfind("/atom/42/", 0) == 0 && method == "DELETE") {
            deletes.push_back(path);
            return MakeReply(deleteStatus, "text/plain", deleteStatus == 204 ? "" : "not allowed");
        }
        if (path == "/atom/42" || path == "/atom/43") {
            posts.push_back(BodyOf(request));
            return MakeReply(postStatus, "application/xml", postBody);
        }
        if (path.rfind("/post-create.g?blogID=", 0) == 0) {
            std::string page = "<html><form><input type=\"hidden\" name=\"securityToken\" value=\"tok\">";
            if (!captchaKey.empty())
                page += "<img src=\"/captcha?type=IMAGE&amp;captchaKey=" + captchaKey + "\">";
            return MakeReply(200, "text/html", page + "</form></html>");
        }
        if (path.rfind("/captcha?", 0) == 0) {
            ++captchaFetches;
            return MakeReply(
                200, "image/jpeg",
                pvtest::EncodeJpegRows(40, 16, 3, JCS_RGB, 80, [](int, std::vector<unsigned char>& row) {
                    std::fill(row.begin(), row.end(), 200);
                }));
        }
        if (path == "/post-create.do") {
            forms.push_back(FormOf(request));
            return MakeReply(200, "text/html", formAnswer);
        }
        if (path == "/interface/flat") {
            const auto form = FormOf(request);
            if (form.count("password") == 0 || form.at("password") != kPassword)
                return MakeReply(200, "text/plain", "success\nFAIL\nerrmsg\nInvalid password\n");
            if (form.at("mode") == "login")
                return MakeReply(200, "text/plain", "success\nOK\nname\nAlice\naccess_count\n0\n");
            return MakeReply(200, "text/plain", "success\nOK\nitemid\n12\n");
        }
        if (path == "/interface/upload")
            return MakeReply(challengeStatus, "text/plain", "Pictures are not allowed");
        return MakeReply(404, "text/plain", "no");
    }
};

// The stand-in on a local server, with the service hosts and the test authority pointed at it.
struct StandIn {
    BlogService service;
    std::unique_ptr<LocalHttpsServer> server;

    StandIn() {
        server = std::make_unique<LocalHttpsServer>(
            LocalHttpsServer::Kind::Https, [this](const std::string& r) { return service.Answer(r); });
        service.base = server->Url("");
        for (const char* host : {ServiceSettings::kBlogWebHost, ServiceSettings::kBlogPictureHost,
                                 ServiceSettings::kJournalPictureHost, ServiceSettings::kBlogStatusHost})
            ServiceSettings::WriteHost(host, Host());
        ServiceSettings::SetConfig({pvtest::GetTestPki().caCert});
    }
    ~StandIn() {
        service.ReleaseLogins(); // the server joins its connections' threads
        server.reset();
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    // An account of the given client kind aimed at this server; the credentials are typed on the page.
    void WriteAccount(const std::string& name, int api) const {
        const std::string key = "Blogs/" + name;
        platform::RegWriteString(key, "Server", "127.0.0.1");
        platform::RegWriteString(key, "Path", api == 3 ? "/interface/flat" : "/feeds/default");
        platform::RegWriteDword(key, "Port", std::uint32_t(server->Port()));
        platform::RegWriteDword(key, "API", std::uint32_t(api));
    }
};

// Only the named accounts are configured (the "Blogs" group exists, so no default account is added).
inline void ClearAccounts() {
    platform::RegDeleteKey("Blogs");
    platform::RegWriteString("Blogs", "LastProvider", "");
}

} // namespace blogtest
