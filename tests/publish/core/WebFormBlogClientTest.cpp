/*
 * Checks the web-form blog client and its combined variant against WebFormService on a local https
 * server. SignIn gives each client the Asker callback and a fixed clock, then logs in through the
 * classic feed. A post fetches the form page, scrapes the security token and captcha key, fetches
 * the captcha picture and asks Asker for the word only when a key is present, then sends the form,
 * whose decoded fields the service keeps. The combined tests add the Atom post, the entries feed
 * and the deleting of a draft after a 409. The static scrapers are also tested on their own.
 */
#include "annotation/PathsAndFiles.h"
#include "export/core/PublishErrorState.h"
#include "platform/HTTPRequest.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/CombinedBloggerAPIProvider.h"
#include "publish/core/HTTPBloggerAPIProvider.h"
#include "publish/core/PublishFailure.h"
#include "publish/core/ServiceSettings.h"
#include "publish/core/WordVerificationPicture.h"

#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

// None and Missing both get 404 from the captcha path; Jpeg gets a picture that decodes and Html
// gets a page that is not a picture.
enum class Captcha { None, Jpeg, Html, Missing };

// "DELETE /atom/42/200 HTTP/1.1" gives "/atom/42/200"; MethodOf gives "DELETE" from the same line.
std::string FormPathOf(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

std::string MethodOf(const std::string& request) {
    return request.substr(0, request.find(' '));
}

std::string FormBodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

// An 8 by 8 RGB JPEG with every sample 200, served as the captcha picture.
std::string SmallJpeg() {
    return pvtest::EncodeJpegRows(8, 8, 3, JCS_RGB, 80, [](int, std::vector<unsigned char>& row) {
        std::fill(row.begin(), row.end(), 200);
    });
}

// A blog service with a web form: the classic feed for the sign-in, the form page (security token and
// captcha), the captcha picture, the form's post, the blog's Atom 0.3 feed of entries, the Atom post
// and the delete of an entry.
struct WebFormService {
    std::mutex lock;
    std::string base;
    // Holds &, = and +, so the token only comes back intact if the form post encodes it.
    std::string token = "tok&en=+1";
    std::string captchaKey;
    Captcha captcha = Captcha::None;
    std::string formAnswer = "<html>posted</html>";
    int atomStatus = 409;
    std::string atomAnswer;
    std::string entriesFeed;
    std::map<std::string, std::string> fields; // of the last form post
    int formPosts = 0;
    int captchaFetches = 0;
    std::vector<std::string> deleted;

    HttpReply Answer(const std::string& request) {
        std::lock_guard<std::mutex> guard(lock);
        const std::string path = FormPathOf(request);
        const std::string method = MethodOf(request);
        // The first link gives the blog's Atom path /atom/42; the third link's URL reaches the
        // form's blogURL field with its &amp; decoded.
        if (path == "/feeds/default") {
            return MakeReply(200, "application/atom+xml",
                             "<feed><userid>u</userid><link href=\"" + base +
                                 "/atom/42\"/><link title=\"Cats\" href=\"x\"/>"
                                 "<link href=\"https://cats.example/?a=1&amp;b=2\"/></feed>");
        }
        if (path == "/post-create.g?blogID=42") {
            std::string page = "<html><form>";
            if (!token.empty())
                page += "<input type=\"hidden\" name=\"securityToken\" value=\"" + token + "\">";
            // The key goes into the src unescaped, so a key holding + or & survives the captcha
            // request only if the client encodes it again.
            if (!captchaKey.empty())
                page += "<img src=\"/captcha?type=IMAGE&amp;captchaKey=" + captchaKey + "\">";
            return MakeReply(200, "text/html", page + "</form></html>");
        }
        if (path.rfind("/captcha?", 0) == 0) {
            ++captchaFetches;
            // "/captcha?" is 9 characters long; the key is compared after full decoding, and a
            // wrong key gets 400.
            const QUrlQuery query(QString::fromStdString(path.substr(9)));
            if (query.queryItemValue("captchaKey", QUrl::FullyDecoded).toStdString() != captchaKey)
                return MakeReply(400, "text/plain", "wrong key");
            switch (captcha) {
            case Captcha::Jpeg:
                return MakeReply(200, "image/jpeg", SmallJpeg());
            case Captcha::Html:
                return MakeReply(200, "text/html", "<html>not a picture</html>");
            default:
                return MakeReply(404, "text/plain", "gone");
            }
        }
        // Each form post replaces fields with the decoded pairs of its body, so the field count
        // shows whether an unencoded & or = split a value.
        if (path == "/post-create.do" && method == "POST") {
            ++formPosts;
            fields.clear();
            const QUrlQuery query(QString::fromStdString(FormBodyOf(request)));
            for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
                fields[name.toStdString()] = value.toStdString();
            return MakeReply(200, "text/html", formAnswer);
        }
        if (path == "/atom/42" && method == "GET")
            return MakeReply(200, "application/atom+xml", entriesFeed);
        // POST answers with atomStatus and atomAnswer; a DELETE of an entry path records that path
        // and answers 204.
        if (path == "/atom/42" && method == "POST")
            return MakeReply(atomStatus, "text/plain", atomAnswer);
        if (path.rfind("/atom/42/", 0) == 0 && method == "DELETE") {
            deleted.push_back(path);
            return MakeReply(204, "text/plain", "");
        }
        return MakeReply(404, "text/plain", "no");
    }
};

// The confirm callback: what it was asked and the picture it could show at that moment.
struct Asker {
    // accept and word are what Ask returns; the other fields record the last question.
    bool accept = true;
    std::string word;
    int questions = 0;
    std::string prompt;
    std::string picture;
    bool pictureExisted = false;
    unsigned pictureMode = 0;

    static Asker Answering(bool accept, const std::string& word) {
        Asker asker;
        asker.accept = accept;
        asker.word = word;
        return asker;
    }

    // Matches the client's confirm callback: data is the Asker passed as user data, the prompt is
    // recorded, and the answer is set to word.
    static bool Ask(void* data, std::string& prompt, std::string& answer) {
        auto* self = static_cast<Asker*>(data);
        ++self->questions;
        self->prompt = prompt;
        // The picture is looked up while the question is open, because the test checks that it is
        // gone afterwards.
        self->picture = GetWordVerificationPicture();
        // Zero-initialised, so pictureMode is 0 when there is no picture or stat fails; the mask
        // 0777 keeps only the permission bits.
        struct stat info {};
        self->pictureExisted = !self->picture.empty() && ::stat(self->picture.c_str(), &info) == 0;
        self->pictureMode = info.st_mode & 0777;
        answer = self->word;
        return self->accept;
    }
};

class WebFormBlogClient : public ::testing::Test {
public:
    void SetUp() override {
        ResetPublishError();
        ClearRequestCookies();
        server = std::make_unique<LocalHttpsServer>(LocalHttpsServer::Kind::Https,
                                                    [this](const std::string& r) { return service.Answer(r); });
        service.base = server->Url("");
        host = "127.0.0.1:" + std::to_string(server->Port());
        // Only the web host is set; the login below takes its host and port directly.
        ServiceSettings::WriteHost(ServiceSettings::kBlogWebHost, host);
        ServiceSettings::SetConfig({pvtest::GetTestPki().caCert});
    }

    template <class Client>
    std::shared_ptr<Client> SignIn(std::shared_ptr<BlogCollection>& blogs) {
        // A fresh client on each call; its callback data points at the fixture's asker, which
        // lives as long as the fixture.
        auto client = std::make_shared<Client>();
        client->m_confirmCallback = &Asker::Ask;
        client->m_confirmUserData = &asker;
        // A fixed local time, so the posted date fields do not depend on the real clock.
        client->m_localTime = [] {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 5;
            t.tm_mday = 7;
            t.tm_hour = 9;
            t.tm_min = 5;
            return t;
        };
        blogs = client->Login("127.0.0.1", "/feeds/default", server->Port(), "alice", "pw");
        EXPECT_TRUE(blogs);
        return client;
    }

    // Posts through PostEntry with "text" as the body text and empty values for the three middle
    // arguments.
    bool Post(HTTPBloggerAPIProvider& client, Blog* blog, const std::string& title = "t",
              const std::string& html = "<p>x</p>") {
        return client.PostEntry(blog, title, "text", "", "", "", html);
    }

    WebFormService service;
    Asker asker;
    std::unique_ptr<LocalHttpsServer> server;
    std::string host;
};

TEST_F(WebFormBlogClient, FormPostsEveryValueIntactAndAsksForTheWordOnlyWithACaptcha) {
    struct Case {
        const char* name;
        std::string token;
        std::string captchaKey;
        bool accept;
        bool result;
        int questions;
        int captchaFetches;
        int formPosts;
    };
    // A key of "K+y&z=1" makes one captcha fetch and one question; refusing the question sends no
    // form at all.
    const Case cases[] = {
        {"token, no captcha", "tok&en=+1", "", true, true, 0, 0, 1},
        {"no token", "", "", true, true, 0, 0, 1},
        {"captcha answered", "t", "K+y&z=1", true, true, 1, 1, 1},
        {"captcha refused", "t", "K+y&z=1", false, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPublishError();
        {
            std::lock_guard<std::mutex> guard(service.lock);
            service.token = c.token;
            service.captchaKey = c.captchaKey;
            // The picture is always a JPEG here, so only captchaKey decides whether a question
            // comes.
            service.captcha = Captcha::Jpeg;
            service.formPosts = 0;
            service.captchaFetches = 0;
            service.fields.clear();
        }
        // The answer word holds &, =, + and a non-ASCII letter, and is checked back in the
        // captchaAnswer field.
        asker = Asker::Answering(c.accept, "w&rd=+é");
        std::shared_ptr<BlogCollection> blogs;
        auto client = SignIn<HTTPBloggerAPIProvider>(blogs);
        ASSERT_TRUE(blogs);
        EXPECT_EQ(Post(*client, blogs->GetBlog(0), "Cats & Dogs = +1 ünï", "<p>a &amp; b+c=d</p>"), c.result);
        std::lock_guard<std::mutex> guard(service.lock);
        EXPECT_EQ(asker.questions, c.questions);
        EXPECT_EQ(service.captchaFetches, c.captchaFetches);
        EXPECT_EQ(service.formPosts, c.formPosts);
        if (c.questions > 0) {
            // The prompt is the unlock page of blog 42 on the configured host.
            EXPECT_EQ(asker.prompt, "https://" + host + "/unlock-blog.g?blogID=42");
        }
        if (!c.result) {
            // A refused question is reported as a cancel with code 409 and a fixed text.
            EXPECT_EQ(GetPublishErrorKind(), PublishErrorCancelled);
            EXPECT_EQ(GetPublishErrorCode(), 409);
            EXPECT_EQ(GetPublishErrorText(), "Publication is canceled by user");
            continue;
        }
        EXPECT_EQ(service.fields["securityToken"], c.token);
        EXPECT_EQ(service.fields["blogID"], "42");
        EXPECT_EQ(service.fields["blogURL"], "https://cats.example/?a=1&b=2");
        EXPECT_EQ(service.fields["title"], "Cats & Dogs = +1 ünï");
        EXPECT_EQ(service.fields["postBody"], "<p>a &amp; b+c=d</p>");
        EXPECT_EQ(service.fields["captchaKey"], c.captchaKey);
        EXPECT_EQ(service.fields["captchaAnswer"], c.questions ? "w&rd=+é" : "");
        EXPECT_EQ(service.fields["publishPost"], "Publish Post");
        EXPECT_EQ(service.fields.size(), 17u); // a typed "&" added no field
    }
}

TEST_F(WebFormBlogClient, PostTimeUsesTheTwelveHourDialAndAMonthFromZero) {
    struct Case {
        int hour, minute, month;
        const char* postHour;
        const char* ampm;
    };
    // Hour 0 sends "0" and hour 12 sends "12", both with flag 0; 13 becomes "1" and 23 becomes
    // "11", both with flag 1. The month goes out as tm_mon unchanged, so the first month is 0.
    const Case cases[] = {{0, 30, 5, "0", "0"}, {12, 30, 5, "12", "0"}, {13, 30, 5, "1", "1"}, {23, 59, 0, "11", "1"}};
    std::shared_ptr<BlogCollection> blogs;
    auto client = SignIn<HTTPBloggerAPIProvider>(blogs);
    ASSERT_TRUE(blogs);
    for (const Case& c : cases) {
        // The lambda copies c, so each post sees the time of its own case.
        client->m_localTime = [c] {
            std::tm t{};
            // tm_year counts years from 1900, so 127 gives a postYear of 2027.
            t.tm_year = 127;
            t.tm_mon = c.month;
            t.tm_mday = 3;
            t.tm_hour = c.hour;
            t.tm_min = c.minute;
            return t;
        };
        ASSERT_TRUE(Post(*client, blogs->GetBlog(0)));
        std::lock_guard<std::mutex> guard(service.lock);
        EXPECT_EQ(service.fields["postHour"], c.postHour) << c.hour;
        EXPECT_EQ(service.fields["postAMPM"], c.ampm) << c.hour;
        EXPECT_EQ(service.fields["postMinute"], std::to_string(c.minute));
        EXPECT_EQ(service.fields["postMonth"], std::to_string(c.month));
        EXPECT_EQ(service.fields["postDay"], "3");
        EXPECT_EQ(service.fields["postYear"], "2027");
    }
}

TEST_F(WebFormBlogClient, CaptchaPictureIsAPrivateFileOnlyWhenItDecodes) {
    struct Case {
        Captcha captcha;
        bool file;
    };
    // The picture must sit in the folder of a temp file name, found by cutting that name at its
    // last '/'.
    const std::string privateFolder = MakeTempFileName();
    const std::string folder = privateFolder.substr(0, privateFolder.rfind('/'));
    // Only the JPEG case makes a file; an HTML reply or a 404 leaves the picture path empty, yet
    // the post still succeeds.
    for (const Case c : {Case{Captcha::Jpeg, true}, Case{Captcha::Html, false}, Case{Captcha::Missing, false}}) {
        {
            std::lock_guard<std::mutex> guard(service.lock);
            service.captchaKey = "key1";
            service.captcha = c.captcha;
        }
        asker = Asker::Answering(true, "abc");
        std::shared_ptr<BlogCollection> blogs;
        auto client = SignIn<HTTPBloggerAPIProvider>(blogs);
        ASSERT_TRUE(blogs);
        ASSERT_TRUE(Post(*client, blogs->GetBlog(0)));
        EXPECT_EQ(asker.questions, 1); // the user may still answer without a picture
        EXPECT_EQ(asker.pictureExisted, c.file);
        if (c.file) {
            // 0600 gives read and write to the owner only, and the file is deleted once the
            // question has been answered.
            EXPECT_EQ(asker.pictureMode, 0600u);
            EXPECT_EQ(asker.picture.substr(0, asker.picture.rfind('/')), folder);
            struct stat info {};
            EXPECT_NE(::stat(asker.picture.c_str(), &info), 0); // gone after the question
        } else {
            EXPECT_TRUE(asker.picture.empty());
        }
        // No picture path remains after the post in any case.
        EXPECT_TRUE(GetWordVerificationPicture().empty());
    }
}

TEST_F(WebFormBlogClient, AnswerPageErrorMessages) {
    struct Case {
        const char* page;
        bool result;
        const char* text;
    };
    // Only the first page passes. The second is refused with "Your blog is locked", a page asking
    // for the letters again is reported as "Draft publication", and a marker with no closing div
    // is refused with empty text. Every refusal carries code 409.
    const Case cases[] = {
        {"<div class=\"errormsg\">only a style</div>", true, ""},
        {"<div class=errormsg></div><div class=\"errormsg\">Your blog is locked</div>", false, "Your blog is locked"},
        {"errormsg errormsg>Please Enter the letters again</div>", false, "Draft publication"},
        {"errormsg errormsg no end", false, ""},
    };
    std::shared_ptr<BlogCollection> blogs;
    auto client = SignIn<HTTPBloggerAPIProvider>(blogs);
    ASSERT_TRUE(blogs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ResetPublishError();
        {
            std::lock_guard<std::mutex> guard(service.lock);
            service.formAnswer = c.page;
        }
        EXPECT_EQ(Post(*client, blogs->GetBlog(0)), c.result);
        EXPECT_EQ(GetPublishErrorKind(), c.result ? 0 : int(PublishErrorRefused));
        EXPECT_EQ(GetPublishErrorCode(), c.result ? 0 : 409);
        EXPECT_EQ(GetPublishErrorText(), c.text);
    }
    // The lower-case phrase without "you see" is not taken as a captcha page.
    EXPECT_TRUE(client->IsCaptchaPage("<p>Enter the letters you see</p>"));
    EXPECT_FALSE(client->IsCaptchaPage("<p>enter the letters</p>"));
}

TEST(WebFormPages, ScrapersCheckEveryOffset) {
    struct Case {
        const char* page;
        const char* token;
        const char* key;
    };
    // The token needs a closed value="..." after the marker; the key needs at least one character
    // before the closing quote, and an unterminated key gives nothing.
    const Case cases[] = {
        {"name=\"securityToken\" value=\"abc\"", "abc", ""},
        {"\"securityToken\"", "", ""},
        {"\"securityToken\" value=\"open", "", ""},
        {"src=\"/captcha?type=IMAGE&amp;captchaKey=K1\"", "", "K1"},
        {"/captcha?type=IMAGE&amp;captchaKey=", "", ""},
        {"/captcha?type=IMAGE&amp;captchaKey=\"", "", ""},
        {"/captcha?type=IMAGE&amp;captchaKey=\" alt=\"x\"", "", ""},
        {"/captcha?type=IMAGE&amp;captchaKey=unterminated", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HTTPBloggerAPIProvider::ExtractSecurityToken(c.page), c.token) << c.page;
        EXPECT_EQ(HTTPBloggerAPIProvider::ExtractCaptchaKey(c.page), c.key) << c.page;
    }
    // &amp; becomes &, the key's own & becomes %26 and the closing quote is dropped, so the
    // service decodes the key back to "a&b".
    EXPECT_EQ(HTTPBloggerAPIProvider::BuildCaptchaPath("/captcha?type=IMAGE&amp;captchaKey=a&b\""),
              "/captcha?type=IMAGE&captchaKey=a%26b");
}

class CombinedBlogClient : public WebFormBlogClient {
public:
    // Three entries: 100 is older, 200 is newer and carries the given title, and the third is the
    // newest but has no link.
    std::string Entries(const std::string& laterTitle) {
        return "<feed xmlns=\"http://purl.org/atom/ns#\">"
               "<entry><link href=\"" + service.base + "/atom/42/100\"/><created>2026-06-01T10:00:00Z</created>"
               "<title>old post</title></entry>"
               "<entry><link href=\"" + service.base + "/atom/42/200\"/><created>2026-06-07T09:00:00Z</created>"
               "<title>" + laterTitle + "</title></entry>"
               "<entry><created>2026-07-01T00:00:00Z</created><title>no link</title></entry></feed>";
    }
};

TEST_F(CombinedBlogClient, BlockedBlogDeletesTheMatchingDraftAndPostsThroughTheForm) {
    struct Case {
        const char* name;
        int atomStatus;
        bool namesUnlockPage;
        std::string laterTitle;
        bool result;
        std::vector<std::string> deleted;
        int notices;
        int formPosts;
    };
    // A 409 naming the unlock page deletes entry 200 when its title matches and raises one notice
    // when it does not; either way the form is posted. A 409 without that page skips the draft
    // step, and a 500 fails with no form post.
    const Case cases[] = {
        {"title matches", 409, true, "Cats &amp; Dogs", true, {"/atom/42/200"}, 0, 1},
        {"other title", 409, true, "Someone else's", true, {}, 1, 1},
        {"409 without unlock page", 409, false, "Cats &amp; Dogs", true, {}, 0, 1},
        {"not 409", 500, true, "Cats &amp; Dogs", false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPublishError();
        {
            std::lock_guard<std::mutex> guard(service.lock);
            service.atomStatus = c.atomStatus;
            service.atomAnswer = c.namesUnlockPage
                                     ? "Blog blocked, see https://" + host + "/unlock-blog.g?blogID=42 to unlock"
                                     : "Blog blocked";
            // The entry title "Cats &amp; Dogs" matches the post's "Cats & Dogs" once decoded.
            service.entriesFeed = Entries(c.laterTitle);
            service.deleted.clear();
            service.formPosts = 0;
        }
        std::shared_ptr<BlogCollection> blogs;
        auto client = SignIn<CombinedBloggerAPIProvider>(blogs);
        ASSERT_TRUE(blogs);
        std::vector<std::string> notices;
        // Collects each notice as "title: text".
        client->m_notice = [&notices](const std::string& title, const std::string& text) {
            notices.push_back(title + ": " + text);
        };
        EXPECT_EQ(Post(*client, blogs->GetBlog(0), "Cats & Dogs"), c.result);
        std::lock_guard<std::mutex> guard(service.lock);
        EXPECT_EQ(service.deleted, c.deleted);
        ASSERT_EQ(int(notices.size()), c.notices);
        if (c.notices) {
            EXPECT_EQ(notices[0].rfind("Failed to delete post in draft: Blogger anti-spam system", 0), 0u);
        }
        EXPECT_EQ(service.formPosts, c.formPosts);
        if (c.result) {
            EXPECT_EQ(GetPublishErrorKind(), 0);
            EXPECT_EQ(GetPublishErrorCode(), 409); // the refusal's code and text stay
        } else {
            // Any status other than 409 is refused with that status as the code.
            EXPECT_EQ(GetPublishErrorKind(), PublishErrorRefused);
            EXPECT_EQ(GetPublishErrorCode(), 500);
        }
    }
}

TEST(CombinedFeed, LatestEntryIsTheLaterCreationDate) {
    std::string path, title;
    // B wins because its created value is later, not because of its place, and the path keeps only
    // the part after the host.
    ASSERT_TRUE(CombinedBloggerAPIProvider::ParseLatestEntry(
        "<feed><entry><link href=\"https://h/atom/1/b\"/><created>2026-02</created><title>B</title></entry>"
        "<entry><link href=\"https://h/atom/1/a\"/><created>2026-01</created><title>A</title></entry></feed>",
        path, title));
    EXPECT_EQ(path, "/atom/1/b");
    EXPECT_EQ(title, "B");
    // An empty feed, text that is not XML, a link outside /atom/ and an entry without created all
    // fail.
    for (const char* feed : {"<feed/>", "not xml", "<feed><entry><link href=\"https://h/other\"/>"
                                                   "<created>1</created></entry></feed>",
                             "<feed><entry><link href=\"/atom/x\"/></entry></feed>"})
        EXPECT_FALSE(CombinedBloggerAPIProvider::ParseLatestEntry(feed, path, title)) << feed;
}

} // namespace
