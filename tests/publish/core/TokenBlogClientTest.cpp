/*
 * Checks the token-login blog client against TokenService, which a local https server started for
 * each test answers. SetUp resets the publish error and request cookies, points the account, web
 * and upload host settings at that server and gives the service config the test CA certificate, so
 * every request the client makes lands in TokenService::Answer. Tests take the service's lock
 * either to set a fault before a call or to read what the service recorded after it. The parser
 * and post-HTML tests run without a server, and Picture makes the annotated JPEG that both kinds
 * of test upload or render.
 */
#include "annotation/CQuillNote.h"
#include "annotation/XmlTreeDoc.h"
#include "export/core/PublishErrorState.h"
#include "index/ShippedFiles.h"
#include "platform/HTTPRequest.h"
#include "publish/core/AnswerXml.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/GoogleBloggerAPIProvider.h"
#include "publish/core/Post.h"
#include "publish/core/PublishFailure.h"
#include "publish/core/ServiceSettings.h"

#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include "TokenBlogService.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;
using namespace tokentest;

// Selects which annotations Picture saves: none, one tag, or a caption plus one tag; no value
// gives a caption without a tag.
enum class Words { None, TagsOnly, CaptionAndTags };

// Writes a 400 by 200 RGB JPEG with every sample 90 to picture.jpg in the scratch folder, then
// saves the chosen annotations to that same path and returns it.
std::string Picture(Words words) {
    const std::string path = pvtest::MakeScratchDir("token") + "/picture.jpg";
    // The unnamed ofstream is destroyed at the end of this statement, so the JPEG is flushed and
    // closed before SaveToFile writes to the same file.
    std::ofstream(path, std::ios::binary)
        << pvtest::EncodeJpegRows(400, 200, 3, JCS_RGB, 80, [](int, std::vector<unsigned char>& row) {
               std::fill(row.begin(), row.end(), 90);
           });
    CQuillNote note;
    note.SetImageSize(400, 200);
    if (words == Words::CaptionAndTags) {
        CaptionInfo caption;
        caption.text = "The caption";
        caption.width = 100;
        caption.height = 20;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(note.SetCaption(caption));
    }
    // Any value but None adds the tag, so CaptionAndTags carries both annotations and TagsOnly
    // carries only the tag.
    if (words != Words::None) {
        TagInfo tag;
        tag.text = "a tag";
        tag.width = 50;
        tag.height = 20;
        EXPECT_TRUE(note.AddTag(tag));
    }
    EXPECT_TRUE(note.SaveToFile(path, path, false));
    return path;
}

class TokenBlogClient : public ::testing::Test {
public:
    // The publish error and cookies are reset first, so an earlier test's failure or upload cookie
    // cannot affect this one.
    void SetUp() override {
        ResetPublishError();
        ClearRequestCookies();
        SetShippedFileFolders({});
        // The handler forwards each raw request to this fixture's service; service.base can only
        // be set once the server exists, because it comes from the server's URL.
        server = std::make_unique<LocalHttpsServer>(
            LocalHttpsServer::Kind::Https, [this](const std::string& r) { return service.Answer(r); });
        service.base = server->Url("");
        const std::string host = "127.0.0.1:" + std::to_string(server->Port());
        for (const char* name : {ServiceSettings::kBlogAccountHost, ServiceSettings::kBlogWebHost,
                                 ServiceSettings::kBlogUploadHost})
            ServiceSettings::WriteHost(name, host);
        ServiceSettings::SetConfig({pvtest::GetTestPki().caCert});
        client = std::make_shared<GoogleBloggerAPIProvider>();
    }

    // The host, path and port given here are placeholders; the first test shows that the requests
    // still reach the local server through the host settings.
    std::shared_ptr<BlogCollection> LogIn() {
        return client->Login("ignored", "/ignored", 1, kEmail, kPassword);
    }

    // Declared before server so it is destroyed after it, since members are destroyed in reverse
    // order and the server's handler calls into this service.
    TokenService service;
    std::unique_ptr<LocalHttpsServer> server;
    std::shared_ptr<GoogleBloggerAPIProvider> client;
};

TEST_F(TokenBlogClient, SignsInWithATokenListsBlogsAndPublishesAnAtomEntry) {
    const auto blogs = LogIn();
    ASSERT_TRUE(blogs) << GetPublishErrorKind() << " " << GetPublishErrorCode();
    EXPECT_EQ(client->GetToken(), kToken);
    {
        // Every value of the sign-in form is encoded, the names not.
        std::lock_guard<std::mutex> guard(service.lock);
        // kEmail and kPassword hold <, &, = and a non-ASCII letter, so any value sent unencoded
        // would split into extra fields or decode differently.
        EXPECT_EQ(service.signInForm, "accountType=" + platform::PercentEncodeAll("HOSTED_OR_GOOGLE") +
                                          "&Email=" + platform::PercentEncodeAll(kEmail) +
                                          "&Passwd=" + platform::PercentEncodeAll(kPassword) +
                                          "&service=" + platform::PercentEncodeAll("blogger") +
                                          "&source=" + platform::PercentEncodeAll("Vorelan-Plumavista-2.3"));
    }
    ASSERT_EQ(blogs->GetCount(), 1);
    Blog* blog = blogs->GetBlog(0);
    // The id is what follows ".blog-" in the feed's id, the title has its &amp; decoded, and the
    // URL comes from the rel='alternate' link rather than from the link without a rel.
    EXPECT_EQ(blog->GetId(), "77");
    EXPECT_EQ(blog->GetTitle(), "Cats & Dogs");
    EXPECT_EQ(blog->GetUrl(), "https://cats.example/");
    EXPECT_EQ(blog->GetPostUrlPath(), "/feeds/77/posts/default");
    EXPECT_EQ(blog->GetSelfUrl(), service.base + "/feeds/default/blogs/77");

    Post post;
    post.SetTitle("Title <b>&");
    post.SetText("Hello <world>");
    post.SetImagePath(Picture(Words::TagsOnly));
    // The merged path is the same annotated file, so the post has both a plain picture and a
    // merged picture to upload.
    post.SetMergedImagePath(post.GetImagePath());
    ASSERT_TRUE(blog->Publish(&post)) << GetPublishErrorKind() << " " << GetPublishErrorCode();
    EXPECT_EQ(GetPublishErrorKind(), 0);

    std::lock_guard<std::mutex> guard(service.lock);
    const QUrlQuery login(QString::fromStdString(service.loginQuery));
    // The upload login's query carries the sign-in token as its auth value once decoded.
    EXPECT_EQ(login.queryItemValue("auth", QUrl::FullyDecoded).toStdString(), kToken);
    XmlTreeDoc doc;
    ASSERT_TRUE(LoadAnswerXml(service.posted, doc)) << service.posted;
    const XmlTreeNode* entry = doc.FindChild("entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry->GetAttrValue("xmlns"), "http://www.w3.org/2005/Atom");
    // The parsed title comes back exactly as typed, so the client escaped its markup in the XML
    // and the parser undid that.
    EXPECT_EQ(entry->FindChild("title")->GetValue(), "Title <b>&");
    EXPECT_EQ(entry->FindChild("author")->FindChild("email")->GetValue(), kEmail);
    EXPECT_EQ(entry->FindChild("author")->FindChild("name")->GetValue(), "Plumavista User");
    EXPECT_TRUE(entry->FindChild("content")->FindChild("div"));
    // Tags without a caption: the template without the caption, the annotated copy's thumbnail.
    EXPECT_EQ(service.posted.find("plumavista-caption"), std::string::npos);
    // The service numbers each upload, so p1 is the main picture of the first upload and t2 the
    // thumbnail of the second.
    EXPECT_NE(service.posted.find("src=\"https://pics.example/t2.jpg\""), std::string::npos);
    EXPECT_NE(service.posted.find("href=\"https://pics.example/p1.jpg\""), std::string::npos);
    // The text appears escaped in the raw body, not as a literal <world> tag.
    EXPECT_NE(service.posted.find("Hello &lt;world&gt;"), std::string::npos);
}

TEST_F(TokenBlogClient, SignInFailures) {
    struct Case {
        const char* name;
        std::function<void(TokenService&)> fault;
        const char* password;
        int kind;
        int code;
    };
    // The first case sends a wrong password, so the service answers 403; "NoAuth=1" checks that an
    // Auth= inside another line is not taken; the id without ".blog-" fails as a bad answer with
    // code 0 instead of a status.
    const Case cases[] = {
        {"error word holding Auth", [](TokenService&) {}, "wrong", PublishErrorStatus, 403},
        {"200 without an Auth line",
         [](TokenService& s) { s.signInAnswer = "Error=BadAuthentication\nInfo=NoAuth=1\n"; }, nullptr,
         PublishErrorStatus, 200},
        {"token with CR", [](TokenService& s) { s.signInAnswer = "Auth=abc\r\n"; }, nullptr,
         PublishErrorStatus, 200},
        {"sign-in 500", [](TokenService& s) { s.signInStatus = 500; }, nullptr, PublishErrorStatus, 500},
        {"blog list 401", [](TokenService& s) { s.feedStatus = 401; }, nullptr, PublishErrorStatus, 401},
        {"id without .blog-", [](TokenService& s) { s.blogId = "tag:blogger.com,1999:user-5"; }, nullptr,
         PublishErrorAnswer, 0},
    };
    // Each case restores the four fault fields before applying its own fault, so faults never pile
    // up across cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPublishError();
        {
            std::lock_guard<std::mutex> guard(service.lock);
            // std::mutex can be neither copied nor assigned, so the defaults of a fresh
            // TokenService are copied field by field instead of assigning the whole service.
            const TokenService fresh;
            service.signInStatus = fresh.signInStatus;
            service.signInAnswer = fresh.signInAnswer;
            service.feedStatus = fresh.feedStatus;
            service.blogId = fresh.blogId;
            c.fault(service);
        }
        client = std::make_shared<GoogleBloggerAPIProvider>();
        // A null password in the table stands for the correct kPassword.
        EXPECT_EQ(client->Login("", "", 0, kEmail, c.password ? c.password : kPassword), nullptr);
        EXPECT_EQ(GetPublishErrorKind(), c.kind);
        EXPECT_EQ(GetPublishErrorCode(), c.code);
        // In the 401 case the sign-in itself succeeded and only the blog list failed, so the token
        // is not checked there.
        if (c.kind == PublishErrorStatus && c.code != 401) {
            EXPECT_TRUE(client->GetToken().empty());
        }
    }
}

TEST_F(TokenBlogClient, OnlyACreatedPostIsSuccess) {
    struct Case {
        int status;
        bool result;
    };
    const auto blogs = LogIn();
    ASSERT_TRUE(blogs);
    // 200 and 201 both count as success; 400 and 302 fail as refused, with the status as the code
    // and the answer body as the text.
    for (const Case c : {Case{201, true}, Case{200, true}, Case{400, false}, Case{302, false}}) {
        ResetPublishError();
        {
            std::lock_guard<std::mutex> guard(service.lock);
            service.postStatus = c.status;
            service.postAnswer = "Blog has been removed";
        }
        EXPECT_EQ(client->PostEntry(blogs->GetBlog(0), "t", "", "", "", "", "<p>x</p>"), c.result)
            << c.status;
        EXPECT_EQ(GetPublishErrorKind(), c.result ? 0 : int(PublishErrorRefused));
        EXPECT_EQ(GetPublishErrorCode(), c.result ? 0 : c.status);
        EXPECT_EQ(GetPublishErrorText(), c.result ? "" : "Blog has been removed");
    }
}

TEST(TokenBlogAnswers, ParsersTakeOnlyWhatTheyName) {
    struct TokenCase {
        const char* answer;
        const char* token;
    };
    // ExtractAuthToken takes the value of an "Auth=" line: the last line needs no newline, a key
    // such as XAuth does not match, and a value holding a carriage return or a missing Auth line
    // gives an empty token.
    for (const TokenCase& c : {TokenCase{"SID=1\nAuth=abc\n", "abc"}, TokenCase{"Auth=last", "last"},
                               TokenCase{"Error=BadAuthentication\n", ""}, TokenCase{"XAuth=no\n", ""},
                               TokenCase{"Auth=a\rb\n", ""}, TokenCase{"", ""}})
        EXPECT_EQ(GoogleBloggerAPIProvider::ExtractAuthToken(c.answer), c.token) << c.answer;

    auto client = std::make_shared<GoogleBloggerAPIProvider>();
    // The post link is found by a rel ending in "#post", a rel of "selfish" is not taken as self,
    // and the second entry has only an id yet still counts as a blog.
    const auto blogs = client->ParseBlogsFeed(
        "<feed><entry><id>x.blog-1</id><title>One</title><link rel='anything#post' href='https://h/p1'/>"
        "<link rel='selfish' href='https://h/s'/></entry><entry><id>y.blog-2</id></entry></feed>");
    ASSERT_TRUE(blogs);
    ASSERT_EQ(blogs->GetCount(), 2);
    EXPECT_EQ(blogs->GetBlog(0)->GetPostUrl(), "https://h/p1");
    EXPECT_EQ(blogs->GetBlog(0)->GetSelfUrl(), "");
    EXPECT_EQ(blogs->GetBlog(1)->GetId(), "2");
    EXPECT_TRUE(client->ParseBlogsFeed("<feed/>"));
    EXPECT_FALSE(client->ParseBlogsFeed("<other/>"));

    std::string thumb, picture;
    EXPECT_TRUE(GoogleBloggerAPIProvider::ParseUploadedImages(
        "x var IMAGES = [{thumbSrc: \"https://t\", mainSrc: \"https://m\"}]", thumb, picture));
    EXPECT_EQ(thumb, "https://t");
    EXPECT_EQ(picture, "https://m");
    // Each page lacks something the parser needs: text before the marker, a mainSrc, a thumbSrc or
    // a closing quote; every one of them fails with PublishErrorAnswer.
    for (const char* page : {"var IMAGES thumbSrc: \"a\" mainSrc: \"b\"", "x var IMAGES thumbSrc: \"a\"",
                             "x var IMAGES mainSrc: \"b\"", "x var IMAGES thumbSrc: \"a\" mainSrc: \"b"}) {
        ResetPublishError();
        EXPECT_FALSE(GoogleBloggerAPIProvider::ParseUploadedImages(page, thumb, picture)) << page;
        EXPECT_EQ(GetPublishErrorKind(), PublishErrorAnswer);
    }
    EXPECT_EQ(GoogleBloggerAPIProvider::ExtractSecurityToken("securityToken x value=\"v1\""), "v1");
    EXPECT_EQ(GoogleBloggerAPIProvider::ExtractSecurityToken("securityToken value=\"open"), "");
}

TEST(TokenBlogPostHtml, TemplateFollowsCaptionAndTags) {
    SetShippedFileFolders({});
    struct Case {
        Words words;
        const char* present;
        const char* absent;
    };
    // None puts the merged thumbnail URL in the img src; TagsOnly puts the tag text, followed by a
    // space, in alt; CaptionAndTags adds the caption paragraph and has no empty alt.
    const Case cases[] = {
        {Words::None, "<img src=\"https://p/mt.jpg\"", "Picture with notes"},
        {Words::TagsOnly, "alt=\"a tag \"", "plumavista-caption"},
        {Words::CaptionAndTags, "<p class=\"plumavista-caption\">The caption</p>", "alt=\"\""},
    };
    for (const Case& c : cases) {
        const std::string html = BuildGooglePostHtml(Picture(c.words), "https://p/plain.jpg",
                                                     "https://p/merged.jpg", "https://p/mt.jpg", "text");
        EXPECT_NE(html.find(c.present), std::string::npos) << html;
        EXPECT_EQ(html.find(c.absent), std::string::npos) << html;
        // Every case expects 300 by 150, which keeps the picture's 400 by 200 ratio: 300 / 400 is
        // 0.75, and 200 × 0.75 is 150.
        EXPECT_NE(html.find("width=\"300\" height=\"150\""), std::string::npos) << html;
    }
    // A javascript: URL in the merged thumbnail slot gives empty HTML instead of a page.
    EXPECT_EQ(
        BuildGooglePostHtml(Picture(Words::TagsOnly), "https://p/a", "https://p/b", "javascript:x", "t"), "");
}

} // namespace
