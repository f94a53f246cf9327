/*
 * Runs small HTTP or HTTPS servers on loopback for tests, with certificates made once per process
 * by the openssl tool. The constructor sets up TLS when asked, binds a listening socket and starts
 * an acceptor thread. Each accepted connection gets its own thread running Serve, which reads a
 * whole request, records it under the mutex, asks the handler for a reply and sends it. A pipe is
 * the stop signal: the destructor writes one byte into it, which ends the acceptor and releases
 * any connection held open by a stalling reply.
 */
#include "support/LocalHttpsServer.h"

#include "support/TestIsolation.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pvtest {

namespace {

// Runs openssl with the given arguments, its output and errors discarded. It returns true only
// when openssl started, was reaped and exited with status 0; argv points into args, which outlives
// the call.
bool RunOpenssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes the authority, a server certificate it signs and a self-signed one in a fresh scratch
// folder; the && chain stops at the first failing step, leaving ok false.
TestPki MakePki() {
    TestPki pki;
    const std::string d = MakeScratchDir("pki") + "/";
    pki.caCert = d + "ca.pem";
    pki.serverCert = d + "server.pem";
    pki.serverKey = d + "server.key";
    pki.selfCert = d + "self.pem";
    pki.selfKey = d + "self.key";
    std::ofstream(d + "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
    pki.ok =
        RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key", "-out",
                    pki.caCert, "-days", "2", "-subj", "/CN=Plumavista Test Authority"}) &&
        RunOpenssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", pki.serverKey, "-out",
                    d + "server.csr", "-subj", "/CN=127.0.0.1"}) &&
        RunOpenssl({"x509", "-req", "-in", d + "server.csr", "-CA", pki.caCert, "-CAkey", d + "ca.key",
                    "-CAcreateserial", "-out", pki.serverCert, "-days", "2", "-extfile", d + "ext.cnf"}) &&
        RunOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", pki.selfKey, "-out",
                    pki.selfCert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1"});
    return pki;
}

// Bytes of a request so far make a whole request (head, and as much body as announced).
bool RequestComplete(const std::string& request) {
    // Example: a head ending at offset 40 with "Content-Length: 5" is complete once 40 + 4 + 5 =
    // 49 bytes are in; with no length header the body counts as empty.
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    const std::string head = request.substr(0, end);
    size_t length = 0;
    // Only these two spellings of the header are recognised; when both appear, the later one in
    // this list wins.
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
        const size_t at = head.find(name);
        if (at != std::string::npos)
            length = std::stoul(head.substr(at + std::string(name).size()));
    }
    return request.size() >= end + 4 + length;
}

} // namespace

const TestPki& GetTestPki() {
    // Built on the first call only, so openssl runs once per process; initialising a local static
    // is thread-safe.
    static const TestPki pki = MakePki();
    return pki;
}

HttpReply MakeReply(int status, const std::string& type, const std::string& body,
                    const std::string& extraHeaders) {
    HttpReply reply;
    reply.bytes = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    if (!type.empty())
        reply.bytes += "Content-Type: " + type + "\r\n";
    reply.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                   "Connection: close\r\n\r\n" + body;
    return reply;
}

struct LocalHttpsServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() {
        if (ctx)
            SSL_CTX_free(ctx);
    }
};

LocalHttpsServer::LocalHttpsServer(Kind kind, Handler handler) : m_kind(kind), m_handler(std::move(handler)) {
    if (kind != Kind::Http) {
        const TestPki& pki = GetTestPki();
        m_tls = std::make_unique<Tls>();
        m_tls->ctx = SSL_CTX_new(TLS_server_method());
        const std::string& cert = kind == Kind::Https ? pki.serverCert : pki.selfCert;
        const std::string& key = kind == Kind::Https ? pki.serverKey : pki.selfKey;
        // On any TLS failure the constructor returns before opening a socket, so IsListening stays
        // false.
        if (!pki.ok || !m_tls->ctx || SSL_CTX_use_certificate_chain_file(m_tls->ctx, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_tls->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
    }
    if (::pipe(m_wake) != 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back into
    // addr.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_listen = fd;
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LocalHttpsServer::~LocalHttpsServer() {
    // The flag and wake byte end the acceptor, and once it is joined no thread can be appended to
    // m_connections while they are joined below.
    m_stopping = true;
    // The byte is never read, so the pipe stays readable and wakes the acceptor and every stalled
    // connection alike.
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread& t : m_connections)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string LocalHttpsServer::Url(const std::string& path) const {
    return std::string(m_kind == Kind::Http ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_port) +
           path;
}

std::vector<std::string> LocalHttpsServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LocalHttpsServer::AcceptLoop() {
    while (!m_stopping) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Blocks until a connection arrives or the wake pipe turns readable; the latter, or a poll
        // error, ends the loop.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Ten-second timeouts keep a silent or stuck client from holding its connection thread
        // forever.
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

bool LocalHttpsServer::WaitUntilStopped() {
    pollfd wake{m_wake[0], POLLIN, 0};
    while (!m_stopping) {
        if (::poll(&wake, 1, 100) > 0)
            break;
    }
    return true;
}

void LocalHttpsServer::Serve(int fd) {
    SSL* ssl = nullptr;
    if (m_tls) {
        ssl = SSL_new(m_tls->ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    auto receive = [&](char* buffer, int size) {
        return ssl ? SSL_read(ssl, buffer, size) : int(::read(fd, buffer, size_t(size)));
    };
    // Loops because a write may send fewer bytes than asked; it stops on an error or a timeout.
    auto send = [&](const char* data, size_t size) {
        while (size > 0) {
            const int n = ssl ? SSL_write(ssl, data, int(size)) : int(::write(fd, data, size));
            if (n <= 0)
                return;
            data += n;
            size -= size_t(n);
        }
    };
    std::string request;
    char buffer[4096];
    // End of stream, an error or a timeout breaks out, and an incomplete request is then neither
    // recorded nor answered.
    while (!RequestComplete(request)) {
        const int n = receive(buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
    }
    if (RequestComplete(request)) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        const HttpReply reply = m_handler(request);
        // With stallAfter at npos the whole reply goes out; otherwise only its first stallAfter
        // bytes, and the connection then stays open until the server stops.
        send(reply.bytes.data(), std::min(reply.bytes.size(), reply.stallAfter));
        if (reply.stallAfter != std::string::npos)
            WaitUntilStopped();
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
}

} // namespace pvtest
