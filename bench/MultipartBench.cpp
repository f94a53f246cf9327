// A 64 MB multipart upload over https to a local server, against curl -F sending the same file to
// the same server in the same run: the time ratio and each side's peak memory. curl's time is the
// one it reports for its transfer, so its process start is on no clock, as none is on ours; the
// sides take turns and their medians are compared. The server answers
// `Expect: 100-continue` at once, so neither side waits for a time-out before its body, and it
// answers with the number of body bytes it received: each side must have sent the whole file.
#include "BenchRatio.h"

#include "platform/HTTPRequest.h"

#include <benchmark/benchmark.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kFileBytes = 64u << 20;

struct Setup {
    std::string dir;
    std::string file;
    std::string ca;
    int port = 0;
    pid_t server = -1;
};

// A process's high-water mark of resident memory (VmHWM) in kB; 0 when it cannot be read.
long HighWaterKb(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Runs the program and waits for it, its output into outPath (or thrown away); with peakKb, its
// memory high-water mark is sampled every 2 ms (a spawned child's own rusage would count the
// parent's memory from before the exec).
bool Run(std::vector<std::string> args, long* peakKb = nullptr, const std::string& outPath = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    if (peakKb) {
        *peakKb = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            *peakKb = std::max(*peakKb, HighWaterKb(std::to_string(pid)));
            ::usleep(2000);
        }
    } else {
        ::waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeCertificates(const std::string& d) {
    std::ofstream(d + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
    return Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out",
                d + "/ca.pem", "-days", "2", "-subj", "/CN=Bench Authority"}) &&
           Run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key", "-out",
                d + "/server.csr", "-subj", "/CN=127.0.0.1"}) &&
           Run({"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
                d + "/ca.key", "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile",
                d + "/ext.cnf"});
}

// One connection: the head (a client that asks for it gets its 100 Continue at once), then as many
// body bytes as announced, thrown away; the answer is the number of body bytes received.
void Serve(SSL* ssl) {
    std::string head;
    std::vector<char> buffer(1 << 16);
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
        const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
        if (n <= 0)
            return;
        head.append(buffer.data(), std::size_t(n));
        end = head.find("\r\n\r\n");
    }
    std::string lower = head.substr(0, end);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = 0;
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at != std::string::npos)
        length = std::stoul(lower.substr(at + 17));
    if (lower.find("\r\nexpect: 100-continue") != std::string::npos) {
        const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        SSL_write(ssl, goOn.data(), int(goOn.size()));
    }
    std::size_t have = head.size() - end - 4;
    while (have < length) {
        const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
        if (n <= 0)
            return;
        have += std::size_t(n);
    }
    const std::string received = std::to_string(have);
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(received.size()) +
                              "\r\nConnection: close\r\n\r\n" + received;
    SSL_write(ssl, reply.data(), int(reply.size()));
    SSL_shutdown(ssl);
}

// The server runs in a child process, so its buffers never count in the client's peak memory.
[[noreturn]] void ServeForever(int listenFd, const std::string& dir) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, (dir + "/server.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (dir + "/server.key").c_str(), SSL_FILETYPE_PEM) != 1)
        ::_exit(1);
    for (;;) {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1)
            Serve(ssl);
        SSL_free(ssl);
        ::close(fd);
    }
}

const Setup& GetSetup() {
    static const Setup setup = [] {
        Setup s;
        std::string tmpl = "/tmp/pv-multipart-bench-XXXXXX";
        if (!::mkdtemp(tmpl.data()) || !MakeCertificates(tmpl))
            std::abort();
        s.dir = tmpl;
        s.ca = tmpl + "/ca.pem";
        s.file = tmpl + "/picture.jpg";
        std::ofstream out(s.file, std::ios::binary);
        std::mt19937_64 random(11);
        std::vector<std::uint64_t> slice(1 << 16);
        for (std::size_t done = 0; done < kFileBytes; done += slice.size() * 8) {
            for (auto& v : slice)
                v = random();
            out.write(reinterpret_cast<const char*>(slice.data()), std::streamsize(slice.size() * 8));
        }
        out.close();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        s.port = ntohs(addr.sin_port);
        s.server = ::fork();
        if (s.server == 0)
            ServeForever(fd, s.dir);
        ::close(fd);
        return s;
    }();
    return setup;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The body bytes the server received, as it answered; 0 when the answer was not a number.
std::size_t Received(const std::string& answer) {
    return answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos ? 0
                                                                                         : std::stoul(answer);
}

// A multipart body holds the file and a little framing around it.
bool WholeFileSent(std::size_t received) {
    return received >= kFileBytes && received < kFileBytes + 4096;
}

bool UploadOurs(const Setup& s) {
    HTTPRequest request;
    request.Host = "127.0.0.1";
    request.Port = s.port;
    request.Path = "/upload";
    request.Secure = true;
    request.Sensitive = true;
    request.m_options.caFile = s.ca;
    request.m_options.totalTimeoutMs = 0;
    request.AddPart("title", "Benchmark");
    request.AddFilePart("photo", s.file);
    std::string body;
    return request.PostMultipart(body) && request.StatusCode == 200 && WholeFileSent(Received(body));
}

// The seconds curl took for its transfer, from its start to the last byte of the answer, as it
// reports them; 0 when the upload failed or the time is missing.
double UploadCurl(const Setup& s, long& peakKb) {
    const std::string answer = s.dir + "/curl-answer.txt";
    const std::string timing = s.dir + "/curl-time.txt";
    std::remove(answer.c_str());
    if (!Run({"curl", "-sS", "-f", "-o", answer, "-w", "%{time_total}", "--cacert", s.ca, "-F",
              "title=Benchmark", "-F", "photo=@" + s.file + ";type=image/jpeg",
              "https://127.0.0.1:" + std::to_string(s.port) + "/upload"},
             &peakKb, timing))
        return 0;
    std::ifstream in(answer);
    std::string body;
    std::getline(in, body);
    double seconds = 0;
    std::ifstream(timing) >> seconds;
    return WholeFileSent(Received(body)) ? seconds : 0;
}

// The seconds of our upload, from the request's start to the answer.
double TimeOurs(const Setup& s) {
    const auto t0 = std::chrono::steady_clock::now();
    benchsupport::Require(UploadOurs(s), "the upload of the whole file");
    return Seconds(std::chrono::steady_clock::now() - t0);
}

void BM_MultipartUploadVersusCurl(benchmark::State& state) {
    const Setup& s = GetSetup();
    const long startKb = HighWaterKb("self");
    std::vector<double> ours, theirs;
    long curlPeakKb = 0;
    for (auto _ : state) {
        // Each side first every other round.
        const bool oursFirst = ours.size() % 2 == 0;
        if (oursFirst)
            ours.push_back(TimeOurs(s));
        long peak = 0;
        theirs.push_back(UploadCurl(s, peak));
        benchsupport::Require(theirs.back() > 0, "curl's upload of the whole file, and its time");
        curlPeakKb = std::max(curlPeakKb, peak);
        if (!oursFirst)
            ours.push_back(TimeOurs(s));
        state.SetIterationTime(ours.back());
    }
    const long endKb = HighWaterKb("self");
    const double oursMs = 1000 * benchsupport::Median(ours);
    const double curlMs = 1000 * benchsupport::Median(theirs);
    state.counters["curl_median_ms"] = curlMs;
    state.counters["ours_median_ms"] = oursMs;
    state.counters["ratio"] = oursMs / curlMs;
    state.counters["peak_rss_MB"] = double(endKb) / 1024;
    state.counters["upload_rss_growth_MB"] = double(endKb - startKb) / 1024;
    state.counters["curl_peak_rss_MB"] = double(curlPeakKb) / 1024;
    state.counters["file_MB"] = double(kFileBytes) / (1 << 20);
    benchsupport::PrintRatio("multipart upload of 64 MB over https", "curl -F, its transfer time", oursMs,
                             curlMs, "ms", 1.3);
}

BENCHMARK(BM_MultipartUploadVersusCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Setup& s = GetSetup();
    ::kill(s.server, SIGKILL);
    ::waitpid(s.server, nullptr, 0);
    Run({"rm", "-rf", s.dir});
    return 0;
}
