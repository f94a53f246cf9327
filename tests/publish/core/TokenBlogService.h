/*
 * Answer holds the lock, cuts the path out of the request line and picks a reply by it. A wrong
 * password gets 403, the blog list and the post need the token header, the upload login sets a
 * cookie, and the upload post needs that cookie and the scraped security token. The fault fields
 * shape the replies, while signInForm, loginQuery and posted keep the last request of each kind
 * for tests to read.
 */
#pragma once

// The token-login blog service in the test process: the account service's sign-in, the Atom 1.0 blog
// list and posts, and the upload pages, on one local https server. Each test changes its state (under
// the lock) to make a fault.

#include "support/LocalHttpsServer.h"

#include <QUrlQuery>

#include <mutex>
#include <string>

namespace tokentest {

using pvtest::HttpReply;
using pvtest::MakeReply;

// Both values hold characters reserved in form encoding, and the password also holds a non-ASCII
// letter, so any value left unencoded shows up as a mismatch.
inline const std::string kEmail = "a<&b@example.com";
inline const std::string kPassword = "p&ss=wörd";
inline const std::string kToken = "DQAAAHtoken_-123";

// Returns the text between the first and second space of the request line, query included: "GET
// /feeds/77/posts/default HTTP/1.1" gives "/feeds/77/posts/default".
inline std::string PathOf(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

inline std::string BodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

// The header must match whole, with CRLF on both sides, so a token with extra characters does not
// pass.
inline bool HasToken(const std::string& request) {
    return request.find("\r\nAuthorization: GoogleLogin auth=" + kToken + "\r\n") != std::string::npos;
}

// The account service, the Atom 1.0 blog host and the upload pages on one local server.
struct TokenService {
    // Guards every field below; Answer holds it for each request, and tests take it to set faults
    // or read records.
    std::mutex lock;
    std::string base;
    int signInStatus = 200;
    std::string signInAnswer = "SID=s1\nLSID=l1\nAuth=" + kToken + "\n";
    int feedStatus = 200;
    std::string blogId = "tag:blogger.com,1999:user-5.blog-77";
    int postStatus = 201;
    std::string postAnswer = "<entry/>";
    std::string signInForm;
    std::string posted;
    std::string loginQuery;
    int uploads = 0;

    HttpReply Answer(const std::string& request) {
        std::lock_guard<std::mutex> guard(lock);
        const std::string path = PathOf(request);
        if (path == "/accounts/ClientLogin") {
            signInForm = BodyOf(request);
            const QUrlQuery form(QString::fromStdString(signInForm));
            // Only the password is checked, and a wrong one gets 403 whatever signInStatus is set
            // to.
            if (form.queryItemValue("Passwd", QUrl::FullyDecoded).toStdString() != kPassword)
                return MakeReply(403, "text/plain", "Error=BadAuthentication\n");
            return MakeReply(signInStatus, "text/plain", signInAnswer);
        }
        if (path == "/feeds/default/blogs") {
            if (!HasToken(request))
                return MakeReply(401, "text/plain", "Token invalid");
            return MakeReply(feedStatus, "application/atom+xml",
                             "<feed xmlns='http://www.w3.org/2005/Atom'><title>Blogs</title>"
                             "<entry><id>" +
                                 blogId +
                                 "</id><title type='text'>Cats &amp; Dogs</title>"
                                 "<link rel='http://schemas.google.com/g/2005#post' href='" +
                                 base +
                                 "/feeds/77/posts/default'/>"
                                 "<link rel='self' href='" +
                                 base +
                                 "/feeds/default/blogs/77'/>"
                                 "<link rel='alternate' href='https://cats.example/'/>"
                                 "<link href='https://no-rel.example/'/></entry></feed>");
        }
        // "/loginz?" is 8 characters long, so substr(8) leaves just the query.
        if (path.rfind("/loginz?", 0) == 0) {
            loginQuery = path.substr(8);
            return MakeReply(200, "text/html", "ok", "Set-Cookie: S=up1; Path=/; Secure\r\n");
        }
        // "/upload-image.g?" is 16 characters long; only blogID 77 gets the page with the security
        // token, and any other ID falls through to 404.
        if (path.rfind("/upload-image.g?", 0) == 0 &&
            QUrlQuery(QString::fromStdString(path.substr(16))).queryItemValue("blogID", QUrl::FullyDecoded) ==
                "77")
            return MakeReply(200, "text/html", "<input name=\"securityToken\" value=\"ST-1\">");
        if (path == "/upload-image.do") {
            ++uploads;
            if (request.find("Cookie: S=up1") == std::string::npos ||
                request.find("name=\"securityToken\"\r\n\r\nST-1\r\n") == std::string::npos)
                return MakeReply(403, "text/html", "no");
            // uploads is counted before the cookie and token check, so a refused upload still uses
            // up a number.
            const std::string n = std::to_string(uploads);
            return MakeReply(200, "text/html",
                             "<script>var IMAGES = [{thumbSrc: \"https://pics.example/t" + n +
                                 ".jpg\", mainSrc: \"https://pics.example/p" + n + ".jpg\"}];</script>");
        }
        if (path == "/feeds/77/posts/default") {
            if (!HasToken(request))
                return MakeReply(401, "text/plain", "Token invalid");
            // Each post overwrites the previous body.
            posted = BodyOf(request);
            return MakeReply(postStatus, "application/atom+xml", postAnswer);
        }
        return MakeReply(404, "text/plain", "no");
    }
};

} // namespace tokentest
