#include "platform/HttpClient.h"

#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

using platform::DownloadResult;
using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

const std::string kPicture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'j');

std::string PathOf(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// The answers of a small picture site.
HttpReply Site(const std::string& request) {
    const std::string path = PathOf(request);
    if (path == "/cat.jpg")
        return MakeReply(200, "image/jpeg", kPicture);
    if (path == "/upper.jpg")
        return MakeReply(200, "IMAGE/JPEG", kPicture);
    if (path == "/page.html")
        return MakeReply(200, "text/html", "<html></html>");
    if (path == "/no-length.jpg")
        return {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\n" + kPicture};
    if (path == "/empty.jpg")
        return MakeReply(200, "image/jpeg", "");
    if (path == "/to-file")
        return MakeReply(302, "", "", "Location: file:///etc/passwd\r\n");
    if (path == "/to-ftp")
        return MakeReply(302, "", "", "Location: ftp://127.0.0.1/cat.jpg\r\n");
    if (path.rfind("/hop/", 0) == 0) {
        const int left = std::stoi(path.substr(5));
        const std::string next = left == 0 ? "/cat.jpg" : "/hop/" + std::to_string(left - 1);
        return MakeReply(302, "", "", "Location: " + next + "\r\n");
    }
    if (path == "/stall")
        return {"", 0};
    if (path == "/cut.jpg") // announces more than it sends, then closes
        return {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                std::to_string(kPicture.size() * 2) + "\r\nConnection: close\r\n\r\n" + kPicture};
    if (path == "/half.jpg") {
        HttpReply reply = MakeReply(200, "image/jpeg", kPicture);
        reply.stallAfter = reply.bytes.size() - kPicture.size() / 2;
        return reply;
    }
    return MakeReply(404, "text/html", "<html>not here</html>");
}

platform::DownloadOptions Options() {
    platform::DownloadOptions options;
    options.connectTimeoutMs = 5000;
    options.stallTimeoutMs = 20000;
    options.contentTypePrefix = "image/";
    options.maxBytes = 100000;
    options.caFile = pvtest::GetTestPki().caCert;
    return options;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pvtest::GetTestPki().ok) << "openssl could not make the test certificates";
        m_folder = pvtest::MakeScratchDir("downloads") + "/";
        m_target = m_folder + "cat_1.jpg";
        std::ofstream(m_target) << ""; // the placeholder a caller made exclusively
    }
    std::string m_folder;
    std::string m_target;
};

TEST_F(HttpDownload, AnswersAndTheirResults) {
    LocalHttpsServer http(LocalHttpsServer::Kind::Http, Site);
    LocalHttpsServer https(LocalHttpsServer::Kind::Https, Site);
    LocalHttpsServer untrusted(LocalHttpsServer::Kind::HttpsSelfSigned, Site);
    ASSERT_TRUE(http.IsListening() && https.IsListening() && untrusted.IsListening());
    struct Case {
        const char* what;
        std::string url;
        DownloadResult result;
    };
    const Case cases[] = {
        {"a picture over http", http.Url("/cat.jpg"), DownloadResult::Ok},
        {"a picture over https", https.Url("/cat.jpg"), DownloadResult::Ok},
        {"the type in capitals", http.Url("/upper.jpg"), DownloadResult::Ok},
        {"no length announced", http.Url("/no-length.jpg"), DownloadResult::Ok},
        {"five redirects", http.Url("/hop/4"), DownloadResult::Ok},
        {"six redirects", http.Url("/hop/5"), DownloadResult::TooManyRedirects},
        {"a missing page", http.Url("/gone.jpg"), DownloadResult::HttpStatus},
        {"a redirect not followed as a body", http.Url("/to-file"), DownloadResult::Refused},
        {"a redirect to ftp", http.Url("/to-ftp"), DownloadResult::Refused},
        {"a web page", http.Url("/page.html"), DownloadResult::WrongType},
        {"an untrusted certificate", untrusted.Url("/cat.jpg"), DownloadResult::Untrusted},
        {"a file address", "file:///etc/passwd", DownloadResult::Refused},
        {"an ftp address", "ftp://127.0.0.1:1/x", DownloadResult::Refused},
        {"an answer cut short", http.Url("/cut.jpg"), DownloadResult::Truncated},
        {"a bare name", "cat.jpg", DownloadResult::BadAddress},
        {"a host without a scheme", "127.0.0.1:" + std::to_string(http.Port()) + "/cat.jpg",
         DownloadResult::BadAddress},
        {"a scheme without a host", "http://", DownloadResult::BadAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(m_target, std::ios::trunc) << "";
        platform::DownloadInfo info;
        EXPECT_EQ(platform::DownloadToFile(c.url, m_target, Options(), info), c.result);
        EXPECT_EQ(ReadFile(m_target).size(), c.result == DownloadResult::Ok ? kPicture.size() : 0u);
        EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{"cat_1.jpg"}) << "no temporary file left";
    }
}

TEST_F(HttpDownload, SizeCapAnnouncedOrCounted) {
    LocalHttpsServer http(LocalHttpsServer::Kind::Http, Site);
    for (const char* path : {"/cat.jpg", "/no-length.jpg"}) {
        SCOPED_TRACE(path);
        std::ofstream(m_target, std::ios::trunc) << "";
        platform::DownloadOptions options = Options();
        options.maxBytes = kPicture.size() - 1;
        platform::DownloadInfo info;
        EXPECT_EQ(platform::DownloadToFile(http.Url(path), m_target, options, info),
                  DownloadResult::TooLarge);
        EXPECT_EQ(ReadFile(m_target), "");
        options.maxBytes = kPicture.size();
        EXPECT_EQ(platform::DownloadToFile(http.Url(path), m_target, options, info), DownloadResult::Ok);
        EXPECT_EQ(info.bytes, kPicture.size());
    }
}

TEST_F(HttpDownload, RefererAndProgress) {
    LocalHttpsServer http(LocalHttpsServer::Kind::Http, Site);
    platform::DownloadOptions options = Options();
    options.referer = "http://example.invalid/gallery/";
    std::uint64_t lastDone = 0, lastTotal = 0;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        lastDone = done;
        lastTotal = total;
    };
    platform::DownloadInfo info;
    ASSERT_EQ(platform::DownloadToFile(http.Url("/hop/1"), m_target, options, info), DownloadResult::Ok);
    EXPECT_EQ(lastDone, kPicture.size());
    EXPECT_EQ(lastTotal, kPicture.size());
    EXPECT_EQ(info.finalUrl, http.Url("/cat.jpg"));
    for (const std::string& request : http.Requests())
        EXPECT_NE(request.find("\r\nReferer: http://example.invalid/gallery/\r\n"), std::string::npos);

    // A referer that could add header lines, or is no web address, is not sent.
    for (const char* bad : {"https://a.invalid/\r\nX-Evil: 1", "javascript:alert(1)"}) {
        options.referer = bad;
        ASSERT_EQ(platform::DownloadToFile(http.Url("/cat.jpg"), m_target, options, info),
                  DownloadResult::Ok);
        EXPECT_EQ(http.Requests().back().find("Referer"), std::string::npos);
    }
}

// The Referer names the page as browsers do: without the user name, password and fragment its
// address may hold.
TEST_F(HttpDownload, RefererLeavesOutUserAndFragment) {
    LocalHttpsServer http(LocalHttpsServer::Kind::Http, Site);
    const struct {
        const char* page;
        const char* sent;
    } cases[] = {
        {"http://me:secret@example.invalid/gallery/", "http://example.invalid/gallery/"},
        {"http://me@example.invalid:8080/a@b/", "http://example.invalid:8080/a@b/"},
        {"http://a:b@c@example.invalid/?q=x@y", "http://example.invalid/?q=x@y"},
        {"http://example.invalid/gallery/#cat", "http://example.invalid/gallery/"},
        {"http://me:secret@example.invalid#top", "http://example.invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        platform::DownloadOptions options = Options();
        options.referer = c.page;
        platform::DownloadInfo info;
        ASSERT_EQ(platform::DownloadToFile(http.Url("/cat.jpg"), m_target, options, info),
                  DownloadResult::Ok);
        const std::string request = http.Requests().back();
        EXPECT_NE(request.find(std::string("\r\nReferer: ") + c.sent + "\r\n"), std::string::npos) << request;
        EXPECT_EQ(request.find("secret"), std::string::npos);
    }
}

TEST_F(HttpDownload, HttpsNeverLeadsToHttp) {
    LocalHttpsServer http(LocalHttpsServer::Kind::Http, Site);
    const std::string plainPicture = http.Url("/cat.jpg");
    LocalHttpsServer https(LocalHttpsServer::Kind::Https, [plainPicture](const std::string& request) {
        const std::string path = PathOf(request);
        if (path == "/to-http")
            return MakeReply(302, "", "", "Location: " + plainPicture + "\r\n");
        if (path == "/to-ftp")
            return MakeReply(302, "", "", "Location: ftp://127.0.0.1/cat.jpg\r\n");
        return Site(request);
    });
    const std::string page = "https://example.invalid/private/page.html";
    struct Case {
        const char* what;
        std::string url;
        DownloadResult result;
        bool refererSent;
    };
    const Case cases[] = {
        {"https sent on to http", https.Url("/to-http"), DownloadResult::Downgraded, false},
        {"https sent on to ftp", https.Url("/to-ftp"), DownloadResult::Refused, false},
        {"https sent on within https", https.Url("/hop/1"), DownloadResult::Ok, true},
        {"an http picture on an https page", plainPicture, DownloadResult::Ok, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = http.Requests().size();
        std::ofstream(m_target, std::ios::trunc) << "";
        platform::DownloadOptions options = Options();
        options.referer = page;
        platform::DownloadInfo info;
        EXPECT_EQ(platform::DownloadToFile(c.url, m_target, options, info), c.result);
        EXPECT_EQ(ReadFile(m_target).size(), c.result == DownloadResult::Ok ? kPicture.size() : 0u);
        const bool plainAsked = http.Requests().size() > before;
        EXPECT_EQ(plainAsked, c.url == plainPicture) << "a redirect never reaches the http server";
        for (const std::string& request : http.Requests())
            EXPECT_EQ(request.find(page), std::string::npos) << "the https page's address went to http";
        if (c.refererSent) {
            EXPECT_NE(https.Requests().back().find("\r\nReferer: " + page + "\r\n"), std::string::npos);
        }
    }
}

TEST_F(HttpDownload, StallAndCancelLeaveNothing) {
    LocalHttpsServer http(LocalHttpsServer::Kind::Http, Site);
    platform::DownloadInfo info;
    platform::DownloadOptions options = Options();
    options.stallTimeoutMs = 300;
    EXPECT_EQ(platform::DownloadToFile(http.Url("/stall"), m_target, options, info),
              DownloadResult::TimedOut);
    EXPECT_EQ(platform::DownloadToFile(http.Url("/half.jpg"), m_target, options, info),
              DownloadResult::TimedOut);

    std::atomic<bool> cancel{false};
    options = Options();
    options.cancel = &cancel;
    options.progress = [&](std::uint64_t done, std::uint64_t) {
        if (done > 0)
            cancel = true;
    };
    EXPECT_EQ(platform::DownloadToFile(http.Url("/half.jpg"), m_target, options, info),
              DownloadResult::Cancelled);
    EXPECT_EQ(ReadFile(m_target), "");
    EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{"cat_1.jpg"});
}

} // namespace

TEST(WebAddress, OnlyHttpOrHttpsWithAHost) {
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"http://example.com/cat.jpg", true},
        {"HTTPS://example.com/cat.jpg", true},
        {"http://127.0.0.1:8080/", true},
        {"ftp://example.com/cat.jpg", false},
        {"file:///home/someone/cat.jpg", false},
        {"example.com/cat.jpg", false},
        {"cat.jpg", false},
        {"/home/someone/cat.jpg", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsWebAddress(c.url), c.web) << c.url;
}
