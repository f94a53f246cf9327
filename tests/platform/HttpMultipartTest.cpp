/*
 * Exercises HTTPRequest against a local test server: multipart uploads, checks on part names and
 * headers, refusal to send, body size caps, cancellation, TLS trust failures and downloads to a
 * file. Each test points a request at a LocalHttpsServer through AimAt, which sets host, port,
 * scheme and the test CA file. It then compares what the server recorded, read through Requests(),
 * with what the request reports in StatusCode, m_lastResult and ErrorText. HeaderValue and BodyOf
 * pick apart the raw recorded request text. Progress callbacks push each percentage into a vector
 * passed as the opaque data pointer.
 */
#include "platform/HTTPRequest.h"

#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <zlib.h>

namespace {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

// Written into the uploaded file so the test can check that the boundary the request picks never
// occurs in the content it frames.
const std::string kOldBoundary = "-----------------------------7d632c16a0e02";

// Reads the whole file as raw bytes; if the file cannot be read the stream yields nothing and the
// result is empty.
std::string ReadBody(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Searches for CRLF, name and ": ", so it can never match the request line and is case-sensitive;
// the +4 skips the CRLF and the ": ". For "Content-Length" (14 characters) the value starts at at
// + 18. An absent header gives an empty string.
std::string HeaderValue(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return {};
    const size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

// Everything after the first blank line, which ends the headers.
std::string BodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

// A request aimed at a local server.
void AimAt(HTTPRequest& request, const LocalHttpsServer& server, const std::string& path) {
    request.Host = "127.0.0.1";
    request.Port = server.Port();
    request.Path = path;
    // Secure follows the scheme in the server's URL, so one helper serves both Http and Https
    // servers.
    request.Secure = server.Url("").rfind("https", 0) == 0;
    // The test CA lets the request verify servers whose certificates come from the test PKI.
    request.m_options.caFile = pvtest::GetTestPki().caCert;
}

// Matches the progress callback signature; data is the std::vector<int> stored as the progress
// data pointer.
void RecordPercent(void* data, int percent) {
    static_cast<std::vector<int>*>(data)->push_back(percent);
}

// Handler that answers every request with 200 and the body "stored".
HttpReply Ok(const std::string&) {
    return MakeReply(200, "text/plain", "stored");
}

TEST(HttpMultipart, BodyMatchesAnnouncedLengthAndKeepsTheFileWhole) {
    const std::string dir = pvtest::MakeScratchDir("multipart");
    // A file holding the boundary older versions used, line breaks and every byte value.
    std::string content = "start\r\n" + kOldBoundary + "\r\n" + kOldBoundary + "--\r\n";
    // Because 7 is odd, i * 7 taken modulo 256 visits all 256 byte values in each run of 256,
    // including NUL, CR and LF.
    for (int i = 0; i < 30000; ++i)
        content += char(i * 7);
    const std::string path = dir + "/my \"odd\"\\name.jpg";
    WriteFile(path, content);

    LocalHttpsServer server(LocalHttpsServer::Kind::Https, Ok);
    HTTPRequest request;
    AimAt(request, server, "/upload");
    std::vector<int> percents;
    request.UploadProgress = RecordPercent;
    request.UploadProgressData = &percents;
    ASSERT_TRUE(request.AddPart("title", "Holiday"));
    ASSERT_TRUE(request.AddPart("count", 3));
    ASSERT_TRUE(request.AddFilePart("photo", path));
    std::string answer;
    ASSERT_TRUE(request.PostMultipart(answer));
    EXPECT_EQ(answer, "stored");
    EXPECT_EQ(request.StatusCode, 200);

    const std::vector<std::string> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    const std::string body = BodyOf(seen[0]);
    // The announced Content-Length must equal the exact number of body bytes the server received.
    EXPECT_EQ(HeaderValue(seen[0], "Content-Length"), std::to_string(body.size()));
    const std::string type = HeaderValue(seen[0], "Content-Type");
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
    // The boundary parameter follows the '=' in the Content-Type header, and each delimiter line
    // is "--" plus it.
    const std::string delimiter = "--" + type.substr(type.find('=') + 1);
    EXPECT_EQ(content.find(delimiter), std::string::npos);
    // The body must end with the closing delimiter; the extra 4 counts the trailing "--\r\n".
    EXPECT_EQ(body.substr(body.size() - delimiter.size() - 4), delimiter + "--\r\n");
    EXPECT_NE(body.find("name=\"title\"\r\n\r\nHoliday\r\n"), std::string::npos);
    EXPECT_LT(body.find("name=\"count\"\r\n\r\n3\r\n"), body.find("name=\"photo\""));
    EXPECT_NE(body.find("filename=\"my _odd__name.jpg\""), std::string::npos);
    // The local folder path must not reach the server in any form.
    EXPECT_EQ(body.find(dir), std::string::npos);

    const std::string fileHead = "Content-Type: image/jpeg\r\n\r\n";
    // The file's bytes run from after its part headers to the CRLF before the closing delimiter;
    // equality with content shows no byte was altered, added or dropped.
    const size_t start = body.find(fileHead) + fileHead.size();
    const size_t end = body.rfind("\r\n" + delimiter + "--");
    EXPECT_EQ(body.substr(start, end - start), content);

    // Upload progress must be reported, never go down and finish at 100.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// Text parts and file parts have separate limits; names or header values that could break the
// header layout are refused.
TEST(HttpMultipart, PartLimitsAndUnfitNames) {
    HTTPRequest request;
    for (int i = 0; i < HTTPRequest::kMaxTextParts; ++i)
        EXPECT_TRUE(request.AddPart("p" + std::to_string(i), "v"));
    EXPECT_FALSE(request.AddPart("one-too-many", "v"));
    for (int i = 0; i < HTTPRequest::kMaxFileParts; ++i)
        EXPECT_TRUE(request.AddFilePart("f" + std::to_string(i), "/tmp/x.jpg"));
    EXPECT_FALSE(request.AddFilePart("one-too-many", "/tmp/x.jpg"));

    HTTPRequest fresh;
    // A name with CRLF, one with a quote, and one with an embedded NUL, built with explicit length
    // 3 so the NUL stays in the string.
    for (const std::string& name : {std::string("a\r\nX: y"), std::string("a\"b"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(fresh.AddPart(name, "v"));
        EXPECT_FALSE(fresh.AddFilePart(name, "/tmp/x.jpg"));
    }
    EXPECT_FALSE(fresh.AddHeader("X-Test", "a\r\nInjected: 1"));
    EXPECT_FALSE(fresh.AddHeader("X\nTest", "a"));
    // A refused header leaves HeaderText untouched.
    EXPECT_TRUE(fresh.HeaderText.empty());
}

TEST(HttpMultipart, NothingIsSentForAMissingFileOrInTheClear) {
    LocalHttpsServer secure(LocalHttpsServer::Kind::Https, Ok);
    HTTPRequest missing;
    AimAt(missing, secure, "/upload");
    missing.AddPart("title", "x");
    // Adding the missing file is accepted here; the failure only shows when the upload runs.
    missing.AddFilePart("photo", pvtest::MakeScratchDir("none") + "/gone.jpg");
    std::string answer = "untouched";
    EXPECT_FALSE(missing.PostMultipart(answer));
    // A failed upload leaves the output string as it was.
    EXPECT_EQ(answer, "untouched");

    LocalHttpsServer plain(LocalHttpsServer::Kind::Http, Ok);
    HTTPRequest sensitive;
    AimAt(sensitive, plain, "/login");
    // Sensitive marks the request as one that must not travel over plain HTTP.
    sensitive.Sensitive = true;
    sensitive.AddField("password", "secret");
    EXPECT_FALSE(sensitive.PostForm(answer));
    // The refusal is reported as Refused, and the error text must not echo the field value.
    EXPECT_EQ(sensitive.m_lastResult, platform::HttpResult::Refused);
    EXPECT_EQ(sensitive.ErrorText.find("secret"), std::string::npos);
    EXPECT_FALSE(sensitive.Get(answer));

    // Neither server may have seen any request: every refusal happened before sending.
    EXPECT_TRUE(secure.Requests().empty());
    EXPECT_TRUE(plain.Requests().empty());
}

// Gzip-compresses text in one deflate call: 16 + MAX_WBITS asks zlib for a gzip wrapper, and the
// buffer is deflateBound plus 32 bytes, so Z_FINISH completes in a single pass before the string
// is cut to total_out.
std::string GzipBody(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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

TEST(HttpRequestLimits, DecodedBodyOverTheCapIsAnErrorNeverCut) {
    // 10 << 20 is 10 MiB of 'a', which compresses to under 20000 bytes, so only the decoded size
    // can exceed the cap.
    const std::string bomb = GzipBody(std::string(10 << 20, 'a'));
    ASSERT_LT(bomb.size(), 20000u);
    LocalHttpsServer server(LocalHttpsServer::Kind::Https, [&](const std::string& request) {
        // "/big" sends 100 plain bytes; every other path gets the compressed body.
        if (request.find("GET /big ") == 0)
            return MakeReply(200, "text/plain", std::string(100, 'x'), "Content-Length-Note: x\r\n");
        return MakeReply(200, "text/plain", bomb, "Content-Encoding: gzip\r\n");
    });
    HTTPRequest request;
    AimAt(request, server, "/bomb");
    // A 4 MiB cap (4 << 20) is below the 10 MiB the body decodes to, so the request must fail as
    // TooLarge and leave body unchanged rather than return a cut body.
    request.m_options.maxBodyBytes = 4 << 20;
    std::string body = "untouched";
    EXPECT_FALSE(request.Get(body));
    EXPECT_EQ(request.m_lastResult, platform::HttpResult::TooLarge);
    EXPECT_EQ(body, "untouched");

    HTTPRequest small;
    AimAt(small, server, "/big");
    // A cap of 50 bytes is below the 100 the uncompressed reply carries.
    small.m_options.maxBodyBytes = 50;
    EXPECT_FALSE(small.Get(body));
    EXPECT_EQ(small.m_lastResult, platform::HttpResult::TooLarge);
}

TEST(HttpRequestLimits, CancelEndsAnExchangeWithASilentServer) {
    LocalHttpsServer server(LocalHttpsServer::Kind::Https, [](const std::string&) {
        HttpReply reply = MakeReply(200, "text/plain", "never");
        // With stallAfter 0 the server sends none of its reply, so only the cancel can end the
        // exchange.
        reply.stallAfter = 0;
        return reply;
    });
    std::atomic<bool> cancel{false};
    HTTPRequest request;
    AimAt(request, server, "/silent");
    request.m_options.cancel = &cancel;
    request.m_options.totalTimeoutMs = 0;
    std::atomic<std::chrono::steady_clock::rep> cancelledAt{0};
    // the cancel comes once the server holds the request
    std::thread canceller([&] {
        // Waiting until the server has recorded the request puts the cancel in the middle of the
        // exchange, not before it connects.
        while (server.Requests().empty())
            std::this_thread::yield();
        // The time is kept as a raw tick count, which fits in a std::atomic and is turned back
        // into a duration when checked.
        cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
        cancel = true;
    });
    std::string body;
    EXPECT_FALSE(request.Get(body));
    const auto returned = std::chrono::steady_clock::now().time_since_epoch().count();
    canceller.join();
    EXPECT_EQ(request.m_lastResult, platform::HttpResult::Cancelled);
    // The server is silent until the test ends and the request would give up after 60 s: an
    // exchange that took half of that after the cancel waited for the time-out.
    EXPECT_LT(std::chrono::steady_clock::duration(returned - cancelledAt.load()), std::chrono::seconds(30));
}

TEST(HttpRequestLimits, UntrustedServerFailsWithItsTlsText) {
    // A self-signed server is not signed by the test CA set in AimAt, so verification must fail.
    LocalHttpsServer server(LocalHttpsServer::Kind::HttpsSelfSigned, Ok);
    HTTPRequest request;
    AimAt(request, server, "/x");
    std::string body;
    EXPECT_FALSE(request.Get(body));
    EXPECT_EQ(request.m_lastResult, platform::HttpResult::Untrusted);
    // The TLS failure must come with some error text for the caller.
    EXPECT_FALSE(request.ErrorText.empty());
}

// ---- downloads -------------------------------------------------------------------------------

std::string SmallJpeg() {
    // An 8x8 RGB JPEG at quality 90 with every sample 128; the same bytes come out on each call,
    // so downloads can be compared byte for byte.
    return pvtest::EncodeJpegRows(8, 8, 3, JCS_RGB, 90, [](int, std::vector<unsigned char>& row) {
        std::fill(row.begin(), row.end(), 128);
    });
}

// Lists folder entries without "." and ".."; a folder that cannot be opened gives an empty list.
std::vector<std::string> ListFolder(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

HttpReply PictureSite(const std::string& request) {
    // The path sits between "GET " (4 characters) and the next space of the request line.
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    if (path == "/ok.jpg")
        return MakeReply(200, "image/jpeg", SmallJpeg());
    if (path == "/missing.jpg")
        return MakeReply(404, "text/html", "<html>not found</html>");
    // JPEG bytes announced as HTML, and below, HTML announced as JPEG: each must be refused.
    if (path == "/page.jpg")
        return MakeReply(200, "text/html", SmallJpeg());
    if (path == "/html-as-jpeg.jpg")
        return MakeReply(200, "image/jpeg", "<html><body>hello</body></html>");
    if (path == "/huge.jpg") {
        // Announces 60000000 bytes, sends only a small JPEG and then stalls with the rest never
        // coming.
        HttpReply reply{"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 60000000\r\n"
                        "Connection: close\r\n\r\n" +
                        SmallJpeg()};
        reply.stallAfter = reply.bytes.size();
        return reply;
    }
    // cut: announces more than it sends, then closes
    HttpReply cut = MakeReply(200, "image/jpeg", SmallJpeg() + std::string(4000, 'x'));
    // Drops the last 3000 of the 4000 padding bytes after the headers are built.
    cut.bytes.resize(cut.bytes.size() - 3000);
    return cut;
}

TEST(HttpDownloadToFile, SavesOnlyWholePicturesAndKeepsTheOldFile) {
    LocalHttpsServer server(LocalHttpsServer::Kind::Https, PictureSite);
    struct Case {
        const char* path;
        bool saved;
    };
    // Only "/ok.jpg" yields a picture that may be saved.
    const Case cases[] = {{"/ok.jpg", true},    {"/missing.jpg", false},
                          {"/page.jpg", false}, {"/html-as-jpeg.jpg", false},
                          {"/huge.jpg", false}, {"/cut.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string dir = pvtest::MakeScratchDir("download");
        const std::string target = dir + "/picture.jpg";
        // An existing file that must survive every failed download unchanged.
        WriteFile(target, "old picture");
        HTTPRequest request;
        AimAt(request, server, c.path);
        std::vector<int> percents;
        request.DownloadProgress = RecordPercent;
        request.DownloadProgressData = &percents;
        EXPECT_EQ(request.DownloadToFile(target), c.saved);
        EXPECT_EQ(ReadBody(target), c.saved ? SmallJpeg() : "old picture");
        // No temporary or partial file may remain next to the target.
        EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"picture.jpg"});
        ASSERT_FALSE(percents.empty());
        // Every download reports 0 first; 100 is only required when the picture was saved.
        EXPECT_EQ(percents.front(), 0);
        if (c.saved) {
            EXPECT_EQ(percents.back(), 100);
        }
    }
}

// DownloadUrl takes host, port and scheme from the URL instead of from fields set by hand.
TEST(HttpDownloadToFile, DownloadUrlTakesHostPortAndScheme) {
    LocalHttpsServer server(LocalHttpsServer::Kind::Https, PictureSite);
    const std::string target = pvtest::MakeScratchDir("url") + "/p.jpg";
    HTTPRequest request;
    request.m_options.caFile = pvtest::GetTestPki().caCert;
    EXPECT_TRUE(request.DownloadUrl(server.Url("/ok.jpg"), target));
    EXPECT_EQ(ReadBody(target), SmallJpeg());
    // An http address from a service's answer is fetched over https all the same.
    std::string plain = server.Url("/ok.jpg");
    // Replaces the 5-character "https" with "http".
    plain.replace(0, 5, "http");
    std::remove(target.c_str());
    HTTPRequest upgraded;
    upgraded.m_options.caFile = pvtest::GetTestPki().caCert;
    EXPECT_TRUE(upgraded.DownloadUrl(plain, target)) << plain;
    // The request switches to a secure connection even for an http address.
    EXPECT_TRUE(upgraded.Secure);
    EXPECT_EQ(ReadBody(target), SmallJpeg());
    // A local file URL, text that is no URL and an ftp URL must each be refused.
    for (const char* bad : {"file:///etc/passwd", "not an address", "ftp://127.0.0.1/x.jpg"}) {
        HTTPRequest other;
        EXPECT_FALSE(other.DownloadUrl(bad, target)) << bad;
    }
    HTTPRequest sensitive;
    sensitive.Sensitive = true;
    // A sensitive request to a plain http address must fail; nothing listens on port 1 either, so
    // this checks only that the call returns false.
    EXPECT_FALSE(sensitive.DownloadUrl("http://127.0.0.1:1/ok.jpg", target));
}

} // namespace
