/*
 * Exercises the classic-protocol blog client against a local HTTPS service that checks
 * credentials, cookies and request bodies. Each fixture run starts a LocalHttpsServer whose
 * handler passes every request to one ClassicService. It also points the blog web and picture
 * hosts at that server and creates a fresh BloggerAPIProvider. Tests sign in through LogIn, then
 * list blogs, upload an annotated picture and publish a post. They read the posted body back from
 * the service and the outcome from the shared publish error state. Faults are made by changing the
 * service's status and body fields under its lock before a call.
 */
#include "annotation/CQuillNote.h"
#include "annotation/XmlTreeDoc.h"
#include "export/core/PublishErrorState.h"
#include "index/ShippedFiles.h"
#include "platform/HTTPRequest.h"
#include "platform/Registry.h"
#include "publish/core/AnswerXml.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BloggerAPIProvider.h"
#include "publish/core/Post.h"
#include "publish/core/PublishFailure.h"
#include "publish/core/ServiceSettings.h"

#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

// The password holds & and =, so a form body that does not percent-encode it would split into
// wrong fields; the sign-in check below matches only the fully encoded form.
const std::string kUser = "alice";
const std::string kClassicPassword = "s3cr&t=pw";

// The title is written as &amp; so the reader must decode it; the second blog's id, 43, appears
// only in the href of the fourth link, while its other links carry the bare values x and y.
std::string Feed(const std::string& base) {
    return "<?xml version=\"1.0\"?><feed xmlns=\"http://purl.org/atom/ns#\"><userid>u-1</userid>"
           "<link rel=\"service.post\" href=\"" +
           base +
           "/atom/42\"/>"
           "<link rel=\"service.feed\" title=\"Cats &amp; Dogs\" href=\"" +
           base +
           "/feeds/42\"/>"
           "<link rel=\"alternate\" href=\"https://cats.example/\"/>"
           "<link href=\"" +
           base +
           "/atom/43\"/><link title=\"Second\" href=\"x\"/><link href=\"y\"/>"
           "<extra/></feed>";
}

std::string ClassicPathOf(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// A blog service of the classic protocol: a feed behind Basic authentication, a sign-in that sets a
// session cookie, a picture upload that needs it and an Atom post address. Each answer can be
// replaced to make a fault.
struct ClassicService {
    std::mutex lock;
    int feedStatus = 200;
    std::string feedBody;
    int uploadStatus = 200;
    std::string uploadBody;
    int postStatus = 201;
    std::string postBody = "<entry/>";
    std::string posted;

    // Routes by path; the fields are read under the same lock the tests take when they set a
    // fault.
    HttpReply Answer(const std::string& request, const std::string& base) {
        std::lock_guard<std::mutex> guard(lock);
        const std::string path = ClassicPathOf(request);
        if (path == "/feeds/default") {
            const std::string basic =
                QByteArray::fromStdString(kUser + ":" + kClassicPassword).toBase64().toStdString();
            // Only an exact Basic header for user:password passes; anything else gets 401 with a
            // Basic challenge.
            if (request.find("Authorization: Basic " + basic + "\r\n") == std::string::npos)
                return MakeReply(401, "text/plain", "who are you", "WWW-Authenticate: Basic realm=\"b\"\r\n");
            // An empty feedBody means the default feed, built from this server's own base so its
            // post links lead back here.
            return MakeReply(feedStatus, "application/atom+xml", feedBody.empty() ? Feed(base) : feedBody);
        }
        if (path == "/login.do") {
            if (request.find("password=" + platform::PercentEncodeAll(kClassicPassword)) == std::string::npos)
                return MakeReply(403, "text/html", "bad password");
            // The session cookie is issued only for the encoded password, and its Secure flag
            // means the client may send it back only over HTTPS.
            return MakeReply(200, "text/html", "welcome", "Set-Cookie: SID=abc123; Path=/; Secure\r\n");
        }
        if (path == "/upload-image.do") {
            // Without the SID cookie from the sign-in, the upload is refused with 403 and the text
            // the refusal test expects.
            if (request.find("\r\nCookie: SID=abc123") == std::string::npos)
                return MakeReply(403, "text/html", "sign in first");
            // The page carries an IMAGES array holding a thumbnail address and then a picture
            // address; the post must use the second, p.jpg.
            const std::string page = "<html><script>var IMAGES = [['https://pics.example/t.jpg', "
                                     "'https://pics.example/p.jpg', 'id']];";
            return MakeReply(uploadStatus, "text/html", uploadBody.empty() ? page : uploadBody);
        }
        if (path == "/atom/42") {
            // Keeps only the body after the blank line that ends the headers, so tests can parse
            // the posted Atom entry.
            posted = request.substr(request.find("\r\n\r\n") + 4);
            return MakeReply(postStatus, "application/xml", postBody);
        }
        return MakeReply(404, "text/plain", "no");
    }
};

class ClassicBlogClient : public ::testing::Test {
public:
    // Cookies and the error state are shared across calls, so they are cleared before each test.
    void SetUp() override {
        ResetPublishError();
        ClearRequestCookies();
        SetShippedFileFolders({});
        // The handler captures this and asks server for its base on every request, so the service
        // builds the feed from the live port.
        server =
            std::make_unique<LocalHttpsServer>(LocalHttpsServer::Kind::Https, [this](const std::string& r) {
                return service.Answer(r, server->Url(""));
            });
        const std::string host = "127.0.0.1:" + std::to_string(server->Port());
        ServiceSettings::WriteHost(ServiceSettings::kBlogWebHost, host);
        ServiceSettings::WriteHost(ServiceSettings::kBlogPictureHost, host);
        // Trusts the test CA so the local server's certificate validates; the self-signed and
        // plain-HTTP servers later stay untrusted.
        ServiceSettings::SetConfig({pvtest::GetTestPki().caCert});
        client = std::make_shared<BloggerAPIProvider>();
    }

    std::shared_ptr<BlogCollection> LogIn() {
        return client->Login("127.0.0.1", "/feeds/default", server->Port(), kUser, kClassicPassword);
    }

    // An annotated picture whose caption and tag hold markup.
    std::string AnnotatedPicture() {
        // Writes a 1200x900 JPEG whose samples are all 90, then saves a note into the same file.
        // The note's caption holds markup characters and its tag text tries to close an attribute.
        const std::string path = pvtest::MakeScratchDir("post") + "/picture.jpg";
        std::ofstream(path, std::ios::binary)
            << pvtest::EncodeJpegRows(1200, 900, 3, JCS_RGB, 80, [](int, std::vector<unsigned char>& row) {
                   std::fill(row.begin(), row.end(), 90);
               });
        CQuillNote note;
        note.SetImageSize(1200, 900);
        CaptionInfo caption;
        caption.text = "Cap <&>\"'";
        caption.width = 100;
        caption.height = 20;
        EXPECT_TRUE(note.SetCaption(caption));
        TagInfo tag;
        tag.text = "\" onerror=alert(1) x=\"";
        tag.width = 50;
        tag.height = 20;
        EXPECT_TRUE(note.AddTag(tag));
        EXPECT_TRUE(note.SaveToFile(path, path, false));
        return path;
    }

    ClassicService service;
    std::unique_ptr<LocalHttpsServer> server;
    std::shared_ptr<BloggerAPIProvider> client;
};

TEST_F(ClassicBlogClient, SignsInListsBlogsUploadsAndPosts) {
    const auto blogs = LogIn();
    ASSERT_TRUE(blogs);
    EXPECT_EQ(client->GetUserId(), "u-1");
    ASSERT_EQ(blogs->GetCount(), 2); // seven children after "userid": the seventh is ignored
    Blog* blog = blogs->GetBlog(0);
    EXPECT_EQ(blog->GetTitle(), "Cats & Dogs");
    EXPECT_EQ(blog->GetUrl(), "https://cats.example/");
    EXPECT_EQ(blog->GetId(), "42");
    EXPECT_EQ(blog->GetOwner(), client.get());
    EXPECT_EQ(blogs->FindBlog("43"), blogs->GetBlog(1));

    const std::string picture = AnnotatedPicture();
    Post post;
    post.SetTitle("Title <b>&");
    post.SetText("Hello <&>\"' world \" onerror=alert(1) x=\"");
    post.SetImagePath(picture);
    post.SetMergedImagePath(picture);
    // On failure the message shows the error kind and code to tell which step failed.
    ASSERT_TRUE(blog->Publish(&post)) << GetPublishErrorKind() << " " << GetPublishErrorCode();
    EXPECT_EQ(GetPublishErrorKind(), 0);

    XmlTreeDoc doc;
    ASSERT_TRUE(LoadAnswerXml(service.posted, doc));
    const XmlTreeNode* entry = doc.FindChild("entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry->GetAttrValue("xmlns"), "http://purl.org/atom/ns#");
    EXPECT_EQ(DecodeXmlReferences(entry->FindChild("title")->GetValue()), "Title <b>&");
    // Only the length is checked, so the clock's value cannot make the test flaky.
    EXPECT_EQ(entry->FindChild("issued")->GetValue().size(), 20u);
    EXPECT_EQ(entry->FindChild("generator")->GetValue(), "Plumavista");
    const XmlTreeNode* div = entry->FindChild("content")->FindChild("div");
    ASSERT_TRUE(div);
    // Every text of the note and the post arrives as text, never as markup.
    EXPECT_NE(service.posted.find("Hello &lt;&amp;&gt;&quot;&apos; world &quot; onerror=alert(1)"),
              std::string::npos);
    EXPECT_NE(service.posted.find("Cap &lt;&amp;&gt;&quot;&apos;"), std::string::npos);
    // The tag text begins with a quote; finding it raw would mean an attribute could be broken out
    // of.
    EXPECT_EQ(service.posted.find("\" onerror"), std::string::npos);
    // The 1200x900 picture is shown at width 300, keeping 4:3: 900 * 300 / 1200 = 225.
    EXPECT_NE(service.posted.find("width=\"300\" height=\"225\""), std::string::npos);
    EXPECT_NE(service.posted.find("src=\"https://pics.example/p.jpg\""), std::string::npos);

    // The sign-in sent the password encoded; no request ever carried it in its address.
    for (const std::string& request : server->Requests())
        EXPECT_EQ(request.substr(0, request.find("\r\n")).find(kClassicPassword), std::string::npos);
}

TEST_F(ClassicBlogClient, FailuresGiveKindAndCode) {
    struct Case {
        const char* name;
        std::function<void(ClassicService&)> fault;
        std::function<bool(ClassicBlogClient&)> call;
        int kind;
        int code;
    };
    auto login = [](ClassicBlogClient& t) { return t.LogIn() != nullptr; };
    // WebLogin must run before UploadImage, since only it obtains the session cookie the upload
    // route demands.
    auto upload = [](ClassicBlogClient& t) {
        const auto blogs = t.LogIn();
        std::string thumb, pic;
        return blogs && t.client->WebLogin() &&
               t.client->UploadImage(blogs->GetBlog(0), t.AnnotatedPicture(), thumb, pic);
    };
    auto publish = [](ClassicBlogClient& t) {
        const auto blogs = t.LogIn();
        Post post;
        post.SetTitle("t");
        post.SetImagePath(t.AnnotatedPicture());
        post.SetMergedImagePath(post.GetImagePath());
        return blogs && blogs->GetBlog(0)->Publish(&post);
    };
    // Answer faults carry code 0. For "feed 401" the credentials are right but the service still
    // answers 401, so the status comes from the feed itself. "IMAGES first" lacks the = after the
    // name, and "IMAGES cut" never closes the array.
    const Case cases[] = {
        {"feed 401", [](ClassicService& s) { s.feedStatus = 401; }, login, PublishErrorStatus, 401},
        {"no userid", [](ClassicService& s) { s.feedBody = "<feed><title/></feed>"; }, login,
         PublishErrorAnswer, 0},
        {"not xml", [](ClassicService& s) { s.feedBody = "garbage"; }, login, PublishErrorAnswer, 0},
        {"no IMAGES", [](ClassicService& s) { s.uploadBody = "<html>done</html>"; }, upload,
         PublishErrorAnswer, 0},
        {"IMAGES first", [](ClassicService& s) { s.uploadBody = "var IMAGES [['a','b']]"; }, upload,
         PublishErrorAnswer, 0},
        {"IMAGES cut", [](ClassicService& s) { s.uploadBody = "x var IMAGES = [['only"; }, upload,
         PublishErrorAnswer, 0},
        {"upload 500", [](ClassicService& s) { s.uploadStatus = 500; }, upload, PublishErrorUpload, 500},
        {"post 409",
         [](ClassicService& s) {
             s.postStatus = 409;
             s.postBody = "Blog is full";
         },
         publish, PublishErrorRefused, 409},
    };
    // The existing service is reset field by field rather than replaced, because the server's
    // handler reaches it through this and the struct's mutex cannot be assigned. A new client per
    // case keeps session state from carrying over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPublishError();
        ClearRequestCookies();
        ClassicService fresh;
        {
            std::lock_guard<std::mutex> guard(service.lock);
            service.feedStatus = fresh.feedStatus;
            service.feedBody = fresh.feedBody;
            service.uploadStatus = fresh.uploadStatus;
            service.uploadBody = fresh.uploadBody;
            service.postStatus = fresh.postStatus;
            service.postBody = fresh.postBody;
            c.fault(service);
        }
        client = std::make_shared<BloggerAPIProvider>();
        EXPECT_FALSE(c.call(*this));
        EXPECT_EQ(GetPublishErrorKind(), c.kind);
        EXPECT_EQ(GetPublishErrorCode(), c.code);
    }
    // The last case was "post 409", so the kept text is that service's body.
    EXPECT_EQ(GetPublishErrorText(), "Blog is full");
    EXPECT_FALSE(PublishErrorWorthRetrying() && GetPublishErrorCode() == 403);
}

// No WebLogin call here, so no session cookie exists when the upload is tried.
TEST_F(ClassicBlogClient, UploadWithoutTheSessionCookieIsRefused) {
    const auto blogs = LogIn();
    ASSERT_TRUE(blogs);
    std::string thumb, pic;
    EXPECT_FALSE(client->UploadImage(blogs->GetBlog(0), AnnotatedPicture(), thumb, pic));
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorUpload);
    EXPECT_EQ(GetPublishErrorCode(), 403);
    // The service's answer, for the error page.
    EXPECT_EQ(GetPublishErrorText(), "sign in first"); // the service's answer, for the error page
    EXPECT_FALSE(PublishErrorWorthRetrying());

    // A path that does not exist must be reported as a picture-file fault, not a network one.
    EXPECT_FALSE(client->UploadImage(blogs->GetBlog(0), "/nonexistent/picture.jpg", thumb, pic));
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorPictureFile);
}

TEST_F(ClassicBlogClient, UnreachableUntrustedAndPlainHostsNeverGetThePassword) {
    // A server is started and destroyed at once, leaving a port on which nothing listens.
    int closedPort = 0;
    {
        LocalHttpsServer gone(LocalHttpsServer::Kind::Https, [](const std::string&) { return HttpReply{}; });
        closedPort = gone.Port();
    }
    EXPECT_EQ(client->Login("127.0.0.1", "/feeds/default", closedPort, kUser, kClassicPassword), nullptr);
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorOpen);
    EXPECT_EQ(GetPublishErrorCode(), kCodeNoAnswer);
    EXPECT_EQ(GetPublishErrorHost(), "127.0.0.1:" + std::to_string(closedPort));
    EXPECT_EQ(ClassifyPublishFailure(GetPublishErrorKind(), GetPublishErrorCode()),
              PublishFailureClass::Unreachable);

    ResetPublishError();
    // Names under .invalid never resolve, so this reaches the resolution failure.
    EXPECT_EQ(client->Login("no-such-host.invalid", "/feeds/default", 443, kUser, kClassicPassword), nullptr);
    EXPECT_EQ(GetPublishErrorCode(), kCodeNotResolved);
    EXPECT_EQ(GetPublishErrorHost(), "no-such-host.invalid:443");
    EXPECT_EQ(ClassifyPublishFailure(GetPublishErrorKind(), GetPublishErrorCode()),
              PublishFailureClass::Unreachable);

    // This is the exact header the service would accept; neither the untrusted server nor the
    // plain one may ever receive it.
    const std::string basic = QByteArray::fromStdString(kUser + ":" + kClassicPassword).toBase64().toStdString();
    for (auto kind : {LocalHttpsServer::Kind::HttpsSelfSigned, LocalHttpsServer::Kind::Http}) {
        ResetPublishError();
        LocalHttpsServer other(kind, [](const std::string&) { return MakeReply(200, "text/plain", "x"); });
        EXPECT_EQ(client->Login("127.0.0.1", "/feeds/default", other.Port(), kUser, kClassicPassword), nullptr);
        EXPECT_EQ(GetPublishErrorKind(), PublishErrorOpen);
        EXPECT_EQ(GetPublishErrorCode(), kCodeUntrusted);
        EXPECT_EQ(GetPublishErrorHost(), "127.0.0.1:" + std::to_string(other.Port()));
        EXPECT_EQ(ClassifyPublishFailure(GetPublishErrorKind(), GetPublishErrorCode()),
                  PublishFailureClass::Unreachable);
        EXPECT_FALSE(PublishErrorWorthRetrying());
        // The error text shown to the user must not carry the password either.
        EXPECT_EQ(GetPublishErrorText().find(kClassicPassword), std::string::npos);
        for (const std::string& request : other.Requests())
            EXPECT_EQ(request.find(basic), std::string::npos);
    }
}

TEST_F(ClassicBlogClient, MissingOrUnfitTemplateStopsBeforeAnyRequest) {
    const auto blogs = LogIn();
    ASSERT_TRUE(blogs);
    // Counts requests made so far, so a rejected template can be shown to send nothing more.
    const size_t before = server->Requests().size();
    const std::string folder = pvtest::MakeScratchDir("templates");
    // The only template folder is empty, so template_blogger.htm cannot be found and Publish fails
    // at the content step.
    SetShippedFileFolders({folder + "/"});
    Post post;
    post.SetTitle("t");
    post.SetImagePath(AnnotatedPicture());
    post.SetMergedImagePath(post.GetImagePath());
    EXPECT_FALSE(blogs->GetBlog(0)->Publish(&post));
    EXPECT_EQ(GetPublishErrorStep(), PublishStepContent);
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorUnexpected);
    EXPECT_NE(GetPublishErrorText().find("template_blogger.htm"), std::string::npos);

    // A template holding printf conversions such as %n is still expected to be refused, with no
    // request sent.
    std::ofstream(folder + "/template_blogger.htm") << "<p>%s %n</p>";
    ResetPublishError();
    EXPECT_FALSE(blogs->GetBlog(0)->Publish(&post));
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorUnexpected);
    EXPECT_EQ(server->Requests().size(), before);
    // The template folders are process-wide, so they are restored for later tests.
    SetShippedFileFolders({});
}

// The view address must follow the nav-viewblog marker and a quoted href. A javascript: address, a
// missing or unclosed quote, a missing marker and an empty page all give an empty string, and
// &amp; is decoded to &.
TEST(ClassicBlogPages, ScrapersCheckEveryOffset) {
    struct Case {
        const char* page;
        const char* url;
    };
    const Case cases[] = {
        {"<a id=\"nav-viewblog\" href=\"https://cats.example/\">", "https://cats.example/"},
        {"nav-viewblog href=\"javascript:alert(1)\"", ""},
        {"nav-viewblog href=\"https://a.example/?x=1&amp;y=2\"", "https://a.example/?x=1&y=2"},
        {"nav-viewblog href=", ""},
        {"nav-viewblog href=\"https://unterminated", ""},
        {"href=\"https://no-marker.example/\"", ""},
        {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(BloggerAPIProvider::ExtractBlogViewUrl(c.page), c.url) << c.page;
}

} // namespace
