#include "platform/HttpClient.h"
#include "platform/HTTPRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace {

std::string Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Reply(const std::string& body, const std::string& extraHeaders = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
           "Connection: close\r\n\r\n" + body;
}

// A plain http server on 127.0.0.1 that answers one request with a fixed reply and keeps the request.
class OneShotServer {
public:
    explicit OneShotServer(std::string reply) : m_reply(std::move(reply)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~OneShotServer() {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    const std::string& Request() const { return m_request; }

private:
    void Serve() {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        char buffer[4096];
        size_t wanted = std::string::npos;
        while (m_request.size() < wanted) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_request.append(buffer, size_t(n));
            const auto end = m_request.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                const auto cl = m_request.find("Content-Length: ");
                wanted = end + 4 +
                         (cl != std::string::npos && cl < end ? std::stoul(m_request.substr(cl + 16)) : 0);
            }
        }
        ::write(fd, m_reply.data(), m_reply.size());
        ::close(fd);
    }

    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

HTTPRequest Local(int port, const std::string& path) {
    HTTPRequest request;
    request.Host = "127.0.0.1";
    request.Port = port;
    request.Path = path;
    request.m_options.connectTimeoutMs = 5000;
    request.m_options.totalTimeoutMs = 20000;
    return request;
}

TEST(HttpClientTest, GetAnswers) {
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        std::string body;
        int status;
    };
    const std::string big(200000, 'x');
    const Case cases[] = {
        {"plain", Reply("2.15.0.0"), true, "2.15.0.0", 200},
        {"gzip", Reply(Gzip("compressed body"), "Content-Encoding: gzip\r\n"), true, "compressed body", 200},
        {"error page is a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", true, "gone",
         404},
        {"over the size cap", Reply(big), false, "untouched", 0},
        {"broken answer", "garbage\r\n\r\n", false, "untouched", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneShotServer server(c.reply);
        HTTPRequest request = Local(server.Port(), "/version.php");
        std::string body = "untouched";
        EXPECT_EQ(request.Get(body), c.ok);
        EXPECT_EQ(body, c.body);
        EXPECT_EQ(request.StatusCode, c.status);
    }
}

TEST(HttpClientTest, GetSendsTheFormAsQueryAndTheHeaders) {
    OneShotServer server(Reply("ok"));
    HTTPRequest request = Local(server.Port(), "/api");
    request.AddField("q", "a b&c");
    request.AddField("n", 12);
    request.AddHeader("X-Test", "1");
    std::string body;
    ASSERT_TRUE(request.Get(body));
    EXPECT_EQ(server.Request().rfind("GET /api?q=%61%20%62%26%63&n=12 HTTP/1.1\r\n", 0), 0u)
        << server.Request();
    EXPECT_NE(server.Request().find("X-Test: 1\r\n"), std::string::npos);
}

TEST(HttpClientTest, PostFormSendsTheFieldsAsBody) {
    OneShotServer server(Reply("done"));
    HTTPRequest request = Local(server.Port(), "/post");
    request.EncodeValues = false;
    request.AddField("name", "value");
    std::string body;
    ASSERT_TRUE(request.PostForm(body));
    EXPECT_EQ(body, "done");
    const std::string& sent = server.Request();
    EXPECT_EQ(sent.rfind("POST /post HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(sent.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - 10), "name=value");
}

TEST(HttpClientTest, NobodyListeningFails) {
    int port = 0;
    {
        OneShotServer server(Reply(""));
        port = server.Port();
        HTTPRequest warm = Local(port, "/");
        std::string ignored;
        warm.Get(ignored);
    }
    HTTPRequest request = Local(port, "/");
    std::string body = "untouched";
    EXPECT_FALSE(request.Get(body));
    EXPECT_EQ(body, "untouched");
    EXPECT_EQ(request.m_lastResult, platform::HttpResult::NotConnected);
}

TEST(HttpClientTest, UnknownHostIsNotResolved) {
    HTTPRequest request;
    request.Host = "no-such-host.invalid"; // a name that never resolves
    request.Path = "/";
    std::string body;
    EXPECT_FALSE(request.Get(body));
    EXPECT_EQ(request.m_lastResult, platform::HttpResult::NotResolved);
    EXPECT_FALSE(request.ErrorText.empty());
}

TEST(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    platform::HttpResponse response;
    EXPECT_EQ(platform::HttpGet("file:///etc/hostname", {}, {}, response), platform::HttpResult::Failed);
    EXPECT_EQ(platform::HttpGet("ftp://127.0.0.1:1/x", {}, {}, response), platform::HttpResult::Failed);
}

TEST(HttpClientTest, PercentEncodings) {
    EXPECT_EQ(platform::PercentEncodeAll("aZ9 -"), "%61%5A%39%20%2D");
    EXPECT_EQ(platform::UrlEncode("a b/~"), "a%20b%2F~");
}

} // namespace
