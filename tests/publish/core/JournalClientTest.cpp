/*
 * Exercises the journal client against an in-process https server that plays both the flat text
 * interface and the picture host. JournalService::Answer routes each request by its request line,
 * records what it saw and answers from fields that each test changes under its lock. The
 * JournalClient fixture points the client at that server and fixes its clock and retry pause
 * before each test. Tests then sign in, publish a post with a tagged picture, and read back the
 * recorded form fields, the upload counts and the global publish error state. One plain test
 * checks the answer-parsing and challenge-answer helpers directly.
 */
#include "annotation/CQuillNote.h"
#include "export/core/PublishErrorState.h"
#include "index/ShippedFiles.h"
#include "platform/HTTPRequest.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/CLJAPIProvider.h"
#include "publish/core/Post.h"
#include "publish/core/PublishFailure.h"
#include "publish/core/ServiceSettings.h"

#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;

// The password holds '&', '=' and a non-ASCII letter, so a sign-in only matches if the client
// percent-encodes the form and FormOf decodes it back intact.
const std::string kJournalUser = "alice";
const std::string kJournalPassword = "pa&ss=wörd";
// The challenge the picture host hands out; the code here only echoes and hashes it, never parses
// it.
const std::string kChallenge = "c0:1234567:987:30:abcdef";

// Lower-case hex MD5, the same form the picture host headers and the challenge answer use.
std::string Md5(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Returns the header's value, or an empty string when it is absent. Searching with a leading CRLF
// keeps the request line from matching, and a value on a last line with no CRLF after it runs to
// the end of the string.
std::string Header(const std::string& request, const std::string& name) {
    const std::string head = "\r\n" + name + ": ";
    const size_t at = request.find(head);
    if (at == std::string::npos)
        return {};
    const size_t start = at + head.size();
    return request.substr(start, request.find("\r\n", start) - start);
}

// The body is whatever follows the first blank line.
std::string JournalBodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

// Decodes an urlencoded body into a map, where a repeated field keeps its last value.
std::map<std::string, std::string> FormOf(const std::string& request) {
    std::map<std::string, std::string> fields;
    const QUrlQuery query(QString::fromStdString(JournalBodyOf(request)));
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
        fields[name.toStdString()] = value.toStdString();
    return fields;
}

// The journal service: the flat interface and the picture host, which checks the challenge answer
// with its own digest of the challenge and the password's digest.
struct JournalService {
    // Guards every field below. The server calls Answer on its own thread, so tests take this lock
    // before they change faults or read counts.
    std::mutex lock;
    // Any value other than 200 makes the flat interface answer with that status before the
    // credentials are checked.
    int flatStatus = 200;
    std::string loginAnswer = "success\nOK\nname\nAlice\naccess_count\n0\n";
    std::string postAnswer = "success\nOK\nitemid\n12\n";
    int challengeStatus = 200;
    int silentChallenges = 0; // challenges answered 200 without a challenge first
    // When set, picture uploads are recorded and then get an empty reply, which the cancel test
    // uses to leave the client waiting.
    bool stall = false;
    // The form of the last post accepted by the flat interface, kept for the publish checks.
    std::map<std::string, std::string> event;
    int challenges = 0;
    int uploads = 0;
    // Every PUT to the picture host, raw and in arrival order. Each one is recorded before any
    // other handling, so stalled and refused requests are counted too.
    std::vector<std::string> pictureRequests;

    HttpReply Answer(const std::string& request) {
        std::lock_guard<std::mutex> guard(lock);
        if (request.rfind("POST /interface/flat ", 0) == 0) {
            // map::at throws when user, password or mode is missing, so every flat request must
            // carry all three.
            const auto form = FormOf(request);
            if (flatStatus != 200)
                return MakeReply(flatStatus, "text/plain", "busy");
            // Wrong credentials still come back with HTTP 200; the refusal sits in the answer's
            // success/FAIL pair.
            if (form.at("user") != kJournalUser || form.at("password") != kJournalPassword)
                return MakeReply(200, "text/plain", "success\nFAIL\nerrmsg\nInvalid password\n");
            if (form.at("mode") == "login")
                return MakeReply(200, "text/plain", loginAnswer);
            // Any mode other than login is taken as a post.
            event = form;
            return MakeReply(200, "text/plain", postAnswer);
        }
        if (request.rfind("PUT /interface/upload ", 0) == 0) {
            pictureRequests.push_back(request);
            if (stall)
                return HttpReply{"", 0};
            // A request asking for a challenge is counted in challenges and never in uploads,
            // whatever its answer.
            if (Header(request, "X-FB-MakeChallenge") == "1") {
                ++challenges;
                if (challengeStatus != 200)
                    return MakeReply(challengeStatus, "text/plain", "Pictures are not allowed");
                // Each silent challenge answers 200 with no challenge header, so the client sees a
                // failed attempt and must ask again.
                if (silentChallenges > 0) {
                    --silentChallenges;
                    return MakeReply(200, "text/plain", "");
                }
                return MakeReply(200, "text/plain", "", "X-FB-NewChallenge: " + kChallenge + "\r\n");
            }
            ++uploads;
            const std::string body = JournalBodyOf(request);
            // The upload must carry "crp:", the challenge, and the MD5 of the challenge followed
            // by the password's hex MD5, so the password itself never has to reach this host. The
            // magic header is the hex of the first 10 body bytes, and the MD5 header covers the
            // whole body.
            const std::string expected = "crp:" + kChallenge + ":" + Md5(kChallenge + Md5(kJournalPassword));
            if (Header(request, "X-FB-Auth") != expected ||
                Header(request, "X-FB-Magic") !=
                    QByteArray::fromStdString(body.substr(0, 10)).toHex().toStdString() ||
                Header(request, "X-FB-MD5") != Md5(body) || Header(request, "X-FB-Username") != kJournalUser)
                return MakeReply(403, "text/plain", "bad auth");
            // The address uses the running upload count, so the first accepted upload is p1.jpg
            // and the second is p2.jpg.
            return MakeReply(200, "text/plain",
                             "<Result>\nURL: https://pics.journal.example/p" + std::to_string(uploads) +
                                 ".jpg\n");
        }
        return MakeReply(404, "text/plain", "no");
    }
};

// Writes a 150×400 JPEG of uniform grey into a fresh scratch folder. It then saves a note into
// that same file with one tag whose text carries an apostrophe and double quotes, for the escaping
// checks on the alt text.
std::string TaggedPicture() {
    const std::string path = pvtest::MakeScratchDir("journal") + "/picture.jpg";
    std::ofstream(path, std::ios::binary)
        << pvtest::EncodeJpegRows(150, 400, 3, JCS_RGB, 80, [](int, std::vector<unsigned char>& row) {
               std::fill(row.begin(), row.end(), 60);
           });
    CQuillNote note;
    note.SetImageSize(150, 400);
    TagInfo tag;
    tag.text = "it's \"here\"";
    tag.width = 50;
    tag.height = 20;
    EXPECT_TRUE(note.AddTag(tag));
    EXPECT_TRUE(note.SaveToFile(path, path, false));
    return path;
}

class JournalClient : public ::testing::Test {
public:
    void SetUp() override {
        // The publish error is global state, so each test starts from a cleared one.
        ResetPublishError();
        SetShippedFileFolders({});
        // Answer runs on the server's thread for every request; the service is a fixture member,
        // so its state lives as long as the test.
        server = std::make_unique<LocalHttpsServer>(
            LocalHttpsServer::Kind::Https, [this](const std::string& r) { return service.Answer(r); });
        // Only the picture host is set here; the flat interface address is passed to Login on each
        // sign-in.
        ServiceSettings::WriteHost(ServiceSettings::kJournalPictureHost,
                                   "127.0.0.1:" + std::to_string(server->Port()));
        // The test CA lets the client accept the local server's certificate.
        ServiceSettings::SetConfig({pvtest::GetTestPki().caCert});
        client = std::make_shared<CLJAPIProvider>();
        // A short first pause keeps retries from slowing the tests.
        client->m_firstPauseMs = 10;
        // tm_year counts from 1900 and tm_mon from 0, so the publish test's year and mon fields
        // show that the client converts both; mon 0 must be sent as "1".
        client->m_localTime = [] {
            std::tm t{};
            t.tm_year = 126;
            t.tm_mon = 0;
            t.tm_mday = 9;
            t.tm_hour = 7;
            t.tm_min = 5;
            return t;
        };
    }

    std::shared_ptr<BlogCollection> LogIn() {
        return client->Login("127.0.0.1", "/interface/flat", server->Port(), kJournalUser, kJournalPassword);
    }

    Post MakePost() {
        Post post;
        // Title and text carry quotes, '&' and a tag, so the publish test can check how each one
        // is escaped.
        post.SetTitle("Title 'quoted' & <b>");
        post.SetText("Text \"said\"");
        post.SetImagePath(TaggedPicture());
        // The merged image is the same file, yet the publish test still sees two uploads, one for
        // each picture address in the entry.
        post.SetMergedImagePath(post.GetImagePath());
        return post;
    }

    JournalService service;
    std::unique_ptr<LocalHttpsServer> server;
    std::shared_ptr<CLJAPIProvider> client;
};

TEST_F(JournalClient, SignInListsTheUsersJournals) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> ids; // empty: the sign-in fails
    };
    // Each case is a whole login answer, and the expected ids show that names must match exactly.
    // With access_count 2, only access_1 and access_2 are read, and the earlier access_10 is
    // skipped. "ok" in lower case is not taken as success.
    const Case cases[] = {
        {"none", "success\nOK\naccess_count\n0\n", {"alice"}},
        {"no count", "success\nOK\n", {"alice"}},
        {"two, access_10 first",
         "success\nOK\naccess_count\n2\naccess_10\nten\naccess_1\nfriends\naccess_2\nclub\n",
         {"alice", "friends", "club"}},
        {"count beyond the answer",
         "success\nOK\naccess_count\n999999999\naccess_1\nfriends\n",
         {"alice", "friends"}},
        {"value named like a name", "name\nsuccess\nsuccess\nOK\n", {"alice"}},
        {"refused", "success\nFAIL\nerrmsg\nInvalid password\n", {}},
        {"ok in lower case", "success\nok\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Service state persists across cases, so each case resets the error state and swaps only
        // the login answer.
        ResetPublishError();
        {
            std::lock_guard<std::mutex> guard(service.lock);
            service.loginAnswer = c.answer;
        }
        const auto journals = LogIn();
        // A null collection is how a refused sign-in shows.
        ASSERT_EQ(journals != nullptr, !c.ids.empty());
        if (!journals) {
            // A refused sign-in says so, in the service's words when it gave some.
            EXPECT_EQ(GetPublishErrorKind(), PublishErrorStatus);
            EXPECT_EQ(GetPublishErrorText(),
                      std::string(c.answer).find("Invalid password") != std::string::npos ? "Invalid password"
                                                                                          : "");
            continue;
        }
        EXPECT_EQ(GetPublishErrorKind(), 0);
        std::vector<std::string> ids;
        for (int i = 0; i < journals->GetCount(); ++i)
            ids.push_back(journals->GetBlog(i)->GetId());
        EXPECT_EQ(ids, c.ids);
        // The first journal is the user's own, with its id, title and address built from the user
        // name.
        EXPECT_EQ(journals->GetBlog(0)->GetTitle(), "alice's Journal");
        EXPECT_EQ(journals->GetBlog(0)->GetUrl(), "http://alice.journal.service.example/");
        EXPECT_EQ(journals->GetBlog(0)->GetOwner(), client.get());
    }
    {
        std::lock_guard<std::mutex> guard(service.lock);
        // A non-200 status from the flat interface is a send failure carrying the HTTP status. A
        // FAIL answer, by contrast, is a status failure.
        service.flatStatus = 503;
    }
    EXPECT_EQ(LogIn(), nullptr);
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorSend);
    EXPECT_EQ(GetPublishErrorCode(), 503);
    // A journal name containing a dot and a slash yields no address.
    EXPECT_EQ(client->GetBlogUrl("bad.name/x"), "");
}

TEST_F(JournalClient, PublishAnswersTheChallengeAndNeverSendsThePasswordToThePictureHost) {
    const auto journals = LogIn();
    ASSERT_TRUE(journals);
    {
        std::lock_guard<std::mutex> guard(service.lock);
        // With two silent challenges first, the two pictures need 2 + 2 = 4 challenges but only 2
        // uploads.
        service.silentChallenges = 2; // two failed attempts before the first upload
    }
    Post post = MakePost();
    ASSERT_TRUE(journals->GetBlog(0)->Publish(&post))
        << GetPublishErrorKind() << " " << GetPublishErrorCode();

    std::lock_guard<std::mutex> guard(service.lock);
    EXPECT_EQ(service.challenges, 4);
    EXPECT_EQ(service.uploads, 2);
    EXPECT_EQ(service.event["mode"], "postevent");
    EXPECT_EQ(service.event["usejournal"], "alice");
    // Quotes become backticks, and '&', '<' and '>' become numeric entities.
    EXPECT_EQ(service.event["subject"], "Title `quoted` &#038; &#060;b&#062;");
    EXPECT_EQ(service.event["year"], "2026");
    EXPECT_EQ(service.event["mon"], "1");
    EXPECT_EQ(service.event["day"], "9");
    EXPECT_EQ(service.event["hour"], "7");
    EXPECT_EQ(service.event["min"], "5");
    EXPECT_EQ(service.event["prop_opt_preformatted"], "1");
    EXPECT_EQ(service.event["ver"], "1");
    const std::string& html = service.event["event"];
    EXPECT_NE(html.find("href=\"https://pics.journal.example/p1.jpg\""), std::string::npos) << html;
    EXPECT_NE(html.find("src=\"https://pics.journal.example/p2.jpg\""), std::string::npos) << html;
    EXPECT_NE(html.find("alt=\"it`s `here` \""), std::string::npos) << html;
    EXPECT_NE(html.find("Text `said`"), std::string::npos) << html;
    // The 150×400 picture is shown at height 300, and 150 × 300 / 400 = 112.5 appears as 112.
    EXPECT_NE(html.find("width=\"112\" height=\"300\""), std::string::npos) << html;
    // No picture request may carry the password in plain, percent-encoded or hashed form; only the
    // challenge answer stands for it.
    for (const std::string& request : service.pictureRequests) {
        EXPECT_EQ(request.find(kJournalPassword), std::string::npos);
        EXPECT_EQ(request.find(platform::PercentEncodeAll(kJournalPassword)), std::string::npos);
        EXPECT_EQ(request.find(Md5(kJournalPassword)), std::string::npos);
    }
}

TEST_F(JournalClient, FailuresStopWhereTheyShould) {
    const auto journals = LogIn();
    ASSERT_TRUE(journals);
    Post post = MakePost();

    // Pictures not allowed: one challenge, no retry.
    {
        std::lock_guard<std::mutex> guard(service.lock);
        // A 403 on the challenge means pictures are refused, and the test expects that to end the
        // publish after a single challenge.
        service.challengeStatus = 403;
    }
    EXPECT_FALSE(journals->GetBlog(0)->Publish(&post));
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorPicturesNotAllowed);
    EXPECT_EQ(GetPublishErrorCode(), 403);
    EXPECT_EQ(GetPublishErrorText(), "Pictures are not allowed");
    {
        std::lock_guard<std::mutex> guard(service.lock);
        EXPECT_EQ(service.challenges, 1);
        EXPECT_EQ(service.uploads, 0);
        service.challengeStatus = 200;
        // After the uploads succeed, this makes postevent answer FAIL, which the client reports
        // with code 409.
        service.postAnswer = "success\nFAIL\nerrmsg\nPosting is not allowed\n";
    }

    // The entry refused.
    EXPECT_FALSE(journals->GetBlog(0)->Publish(&post));
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorRefused);
    EXPECT_EQ(GetPublishErrorCode(), 409);
    EXPECT_EQ(GetPublishErrorText(), "Posting is not allowed");

    // A picture over 20 MiB fails before any request.
    const std::string big = pvtest::MakeScratchDir("big") + "/big.jpg";
    { std::ofstream(big, std::ios::binary) << "x"; }
    // truncate grows the one-byte file to 21 << 20 = 22020096 bytes, just over 20 MiB, without
    // writing the data.
    ASSERT_EQ(::truncate(big.c_str(), off_t(21) << 20), 0);
    // The request count is taken first, so an unchanged count proves the size was refused before
    // anything was sent.
    const size_t before = server->Requests().size();
    std::string url;
    EXPECT_FALSE(client->UploadWithRetries(big, url));
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorPictureFile);
    EXPECT_EQ(server->Requests().size(), before);
}

TEST_F(JournalClient, CancelEndsASilentPictureHostAtOnce) {
    const auto journals = LogIn();
    ASSERT_TRUE(journals);
    {
        std::lock_guard<std::mutex> guard(service.lock);
        service.stall = true;
    }
    // The stopper thread sets this flag while the publish runs on the test thread.
    std::atomic<bool> cancel{false};
    client->m_cancel = &cancel;
    client->m_firstPauseMs = 600000; // a cancel that waited for the pause before a retry would be seen
    Post post = MakePost();
    std::chrono::steady_clock::time_point cancelledAt;
    // the cancel comes once the picture host holds the upload
    std::thread stopper([this, &cancel, &cancelledAt] {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(service.lock);
                if (!service.pictureRequests.empty())
                    break;
            }
            // Yields rather than sleeping, so the cancel follows the first picture request
            // closely.
            std::this_thread::yield();
        }
        // Taken before the flag is set, so the measured time covers the client's whole reaction.
        cancelledAt = std::chrono::steady_clock::now();
        cancel = true;
    });
    EXPECT_FALSE(journals->GetBlog(0)->Publish(&post));
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    // the host is silent until the test ends and the client would give up after 60 s: a cancel
    // that took half of that waited for the time-out
    EXPECT_LT(ended - cancelledAt, std::chrono::seconds(30));
    EXPECT_EQ(GetPublishErrorCode(), kCodeCancelled);
    std::lock_guard<std::mutex> guard(service.lock);
    // Exactly one picture request shows that no retry followed the cancel.
    EXPECT_EQ(service.pictureRequests.size(), 1u);
}

// With "\n" as the separator, names sit on alternate lines with the value on the line after. With
// ": ", each line holds a name and its value. Names must match whole, "\r" line ends are dropped,
// and a missing value comes back empty.
TEST(JournalAnswers, ValuesAreExactLinePairs) {
    struct Case {
        const char* answer;
        const char* name;
        const char* separator;
        const char* value;
    };
    const Case cases[] = {
        {"access_10\nten\naccess_1\none\n", "access_1", "\n", "one"},
        {"success\r\nOK\r\n", "success", "\n", "OK"},
        {"x\nsuccess\nsuccess\nFAIL\n", "success", "\n", "FAIL"},
        {"success\n", "success", "\n", ""},
        {"Result\nURL: https://p/1.jpg\nMyURL: https://evil/\n", "URL", ": ", "https://p/1.jpg"},
        {"XURL: https://p/1.jpg\n", "URL", ": ", ""},
        {"", "URL", ": ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLJAPIProvider::FindValue(c.answer, c.name, c.separator), c.value) << c.answer;
    // AuthAnswer builds the same form that the picture host checks.
    EXPECT_EQ(CLJAPIProvider::AuthAnswer("ch", "pw"), "crp:ch:" + Md5("ch" + Md5("pw")));
}

} // namespace
