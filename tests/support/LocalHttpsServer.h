#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pvtest {

// Certificates for local https servers, made once per test process with the openssl tool: a test
// authority, a server certificate for 127.0.0.1 signed by it, and a self-signed one that no client
// trusts. ok is false when openssl failed.
struct TestPki {
    bool ok = false;
    std::string caCert; // give this to the client as its trusted authority
    std::string serverCert, serverKey;
    std::string selfCert, selfKey;
};
const TestPki& GetTestPki();

// One answer of the server: raw bytes (status line, headers, body). With stallAfter set, only that
// many bytes are sent and the connection is then held open, silent, until the server stops.
struct HttpReply {
    std::string bytes;
    size_t stallAfter = std::string::npos;
};

// "HTTP/1.1 <status>" with Content-Type, Content-Length and Connection: close; extra headers are
// whole "Name: value\r\n" lines.
HttpReply MakeReply(int status, const std::string& type, const std::string& body,
                    const std::string& extraHeaders = {});

// A server on 127.0.0.1 (a free port) that answers every request through a handler, each connection
// on its own thread. Plain http, https with the test authority's certificate, or https with the
// self-signed one. The requests received are kept.
class LocalHttpsServer {
public:
    enum class Kind { Http, Https, HttpsSelfSigned };
    // The handler gets the whole request (head and body) and runs on a connection's thread.
    using Handler = std::function<HttpReply(const std::string& request)>;

    LocalHttpsServer(Kind kind, Handler handler);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    bool IsListening() const { return m_listen >= 0; }
    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path, or https.
    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests() const;

private:
    struct Tls;
    void AcceptLoop();
    void Serve(int fd);
    bool WaitUntilStopped();

    Kind m_kind;
    Handler m_handler;
    std::unique_ptr<Tls> m_tls;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

} // namespace pvtest
