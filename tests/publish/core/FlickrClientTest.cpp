/*
 * Drives the photo-sharing client against a local service that logs each method it is called with.
 * The tests cover sign-in, token storage, the error record, set and photo listings, cancellation
 * and the monthly upload status. Sign-in first tries a stored token with checkToken. Without one,
 * it fetches a frob, passes the authorization page to a callback standing in for the user, then
 * exchanges the frob with getToken. The fixture connects a User record to that callback. Tests
 * read back the secret store, the settings file and the service's call log.
 */
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "publish/core/Flickr.h"

#include "PhotoShareService.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using pvtest::HttpReply;
using pvtest::LocalHttpsServer;
using pvtest::MakeReply;
using pvtest::PhotoShareServer;

// Reads the settings file as raw bytes so tests can show that a token or the shared secret never
// appears in it.
std::string SettingsFileText() {
    std::ifstream in(platform::RegistryFilePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The user at the browser: answers the authorization dialog and, when grant is set, authorizes the
// frob of the page first.
struct User {
    // Set by the fixture before any sign-in; Callback dereferences it.
    pvtest::PhotoShareService* service = nullptr;
    // Returned by the callback; false tells the client the user gave up.
    bool answer = true;
    // Whether the service authorizes the frob. With answer true and grant false, the user says
    // done without granting.
    bool grant = true;
    int calls = 0;
    // Records whether the service accepted the signature of the page URL.
    bool pageSignedWell = false;
    std::string url;

    // Called by the client with the authorization page URL; data is the User pointer passed to
    // SetAuthCallback.
    static bool Callback(void* data, const std::string& url) {
        auto* user = static_cast<User*>(data);
        ++user->calls;
        user->url = url;
        user->pageSignedWell = user->service->AuthorizeFromUrl(url, user->grant);
        return user->answer;
    }
};

class FlickrClient : public ::testing::Test {
public:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN); // the service writes on when a client gives up an answer
        // A new service object for each test, with the User and client wired to it.
        site = std::make_unique<PhotoShareServer>();
        user.service = &site->service;
        client = std::make_unique<Flickr>();
        client->SetAuthCallback(&User::Callback, &user);
    }

    // A token the service knows, stored as the program would have stored it.
    std::string StoredValidToken() {
        // The service's token table is shared with its server thread, so it is changed only under
        // its lock.
        std::lock_guard<std::mutex> guard(site->service.lock);
        const std::string token = site->service.StoreToken();
        EXPECT_TRUE(platform::StoreSecret("", "Token", token));
        return token;
    }

    std::unique_ptr<PhotoShareServer> site;
    User user;
    std::unique_ptr<Flickr> client;
};

// A token the service accepts makes checkToken the only call: no frob and no page.
TEST_F(FlickrClient, StoredTokenAcceptedSignsInWithOneRequestAndNoCallback) {
    StoredValidToken();
    EXPECT_TRUE(client->Login());
    EXPECT_EQ(client->GetUserName(), "alice");
    EXPECT_EQ(client->GetUserId(), site->service.nsid);
    EXPECT_EQ(user.calls, 0);
    EXPECT_EQ(site->service.Methods(), std::vector<std::string>{"flickr.auth.checkToken"});
}

// Without a callback the client still asks for a frob, then stops without reporting a refusal.
TEST_F(FlickrClient, SignInWithoutCallbackFailsRightAfterTheFrob) {
    client->SetAuthCallback(nullptr, nullptr);
    EXPECT_FALSE(client->Login());
    EXPECT_FALSE(client->IsRefused());
    EXPECT_EQ(site->service.Methods(),
              (std::vector<std::string>{"flickr.auth.checkToken", "flickr.auth.getFrob"}));
}

TEST_F(FlickrClient, AuthorizationSaidDoneButNotGivenLeavesTheUserEmpty) {
    user.grant = false;
    // Login returns true because the user said done. getToken then fails with code 108, so there
    // is no user name and no stored token.
    EXPECT_TRUE(client->Login());
    EXPECT_EQ(client->GetUserName(), "");
    EXPECT_TRUE(user.pageSignedWell);
    EXPECT_TRUE(client->HasError()); // the service's answer to getToken
    EXPECT_EQ(client->GetErrorCode(), 108);
    EXPECT_EQ(
        site->service.Methods(),
        (std::vector<std::string>{"flickr.auth.checkToken", "flickr.auth.getFrob", "flickr.auth.getToken"}));
    std::string stored;
    EXPECT_FALSE(platform::LoadSecret("", "Token", stored));
}

TEST_F(FlickrClient, SignInKeepsWhyItFailed) {
    // The user gave up: no failure to tell.
    user.answer = false;
    EXPECT_FALSE(client->Login());
    EXPECT_TRUE(client->LoginDeclined());
    // Declining is not a transport failure, so the last no-answer result stays Ok.
    EXPECT_EQ(client->LastNoAnswer().result, platform::HttpResult::Ok);

    // The service cannot be reached: what, where and why.
    const std::string host = site->Host();
    // With the server destroyed, the sign-in fails to connect. LastNoAnswer carries NotConnected,
    // the host tried and a description. The error record stays empty because no answer came.
    site.reset();
    EXPECT_FALSE(client->Login());
    EXPECT_FALSE(client->LoginDeclined());
    EXPECT_FALSE(client->HasError());
    EXPECT_EQ(client->LastNoAnswer().result, platform::HttpResult::NotConnected);
    EXPECT_EQ(client->LastNoAnswer().host, host);
    EXPECT_FALSE(client->LastNoAnswer().text.empty());
}

TEST_F(FlickrClient, NoFrobEndsSignInWithoutShowingAPage) {
    // A getFrob answer with no frob element ends sign-in before any page is shown.
    site->service.fixed["flickr.auth.getFrob"] = "<rsp stat=\"ok\"></rsp>";
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(user.calls, 0);
}

TEST_F(FlickrClient, RefusalEndsSignInWithTheFlagClearedAndNothingStored) {
    // After one page the client stops: no getToken call and no stored token.
    user.answer = false;
    EXPECT_FALSE(client->Login());
    EXPECT_FALSE(client->IsRefused());
    EXPECT_EQ(user.calls, 1);
    EXPECT_EQ(site->service.Methods(),
              (std::vector<std::string>{"flickr.auth.checkToken", "flickr.auth.getFrob"}));
    EXPECT_FALSE(platform::RegHasValue("", "Token"));
}

TEST_F(FlickrClient, NewTokenGoesToTheSecretStoreAndNeverIntoTheSettingsFile) {
    ASSERT_TRUE(client->Login());
    EXPECT_EQ(client->GetUserName(), "alice");
    EXPECT_TRUE(user.pageSignedWell);
    // rfind at position 0 is a prefix test: the page must be the https auth address on the service
    // host, with api_key first.
    EXPECT_EQ(user.url.rfind("https://" + site->Host() + "/services/auth/?api_key=", 0), 0u) << user.url;

    std::string token;
    ASSERT_TRUE(platform::LoadSecret("", "Token", token));
    // The stored value is a token the service actually issued.
    EXPECT_EQ(site->service.tokens.count(token), 1u);
    const std::string settings = SettingsFileText();
    EXPECT_EQ(settings.find(token), std::string::npos);
    EXPECT_EQ(settings.find(pvtest::kPhotoSecret), std::string::npos);

    // A second client signs in from the stored token without asking.
    Flickr again;
    again.SetAuthCallback(&User::Callback, &user);
    // The stored token lets a second client sign in with checkToken alone, so the callback count
    // stays at 1.
    EXPECT_TRUE(again.Login());
    EXPECT_EQ(user.calls, 1);

    // Signing out deletes the stored token; the next sign-in asks again.
    again.Logout();
    EXPECT_EQ(again.GetUserName(), "");
    EXPECT_FALSE(platform::RegHasValue("", "Token"));
    // Logout also calls the service's logout page, which is the last entry in the call log.
    EXPECT_EQ(site->service.Methods().back(), "/logout.gne");
    EXPECT_TRUE(again.Login());
    EXPECT_EQ(user.calls, 2);
}

TEST_F(FlickrClient, PlainTokenOfAnOlderInstallMovesIntoTheSecretStore) {
    std::string token;
    {
        std::lock_guard<std::mutex> guard(site->service.lock);
        token = site->service.StoreToken();
    }
    // The token is written as a plain registry string. After sign-in that string value is gone,
    // the settings file no longer holds the token, and no page was shown.
    ASSERT_TRUE(platform::RegWriteString("", "Token", token));
    EXPECT_TRUE(client->Login());
    EXPECT_EQ(user.calls, 0);
    EXPECT_FALSE(platform::RegIsStringValue("", "Token"));
    EXPECT_EQ(SettingsFileText().find(token), std::string::npos);
}

TEST_F(FlickrClient, ErrorElementIsKeptByteForByte) {
    StoredValidToken();
    ASSERT_TRUE(client->Login());
    // The message holds multi-byte UTF-8 and entity-escaped characters; the client must return the
    // decoded bytes exactly.
    const std::string message = "Invalid signature \xC3\xA9 <&>";
    site->service.fixed["flickr.photosets.getList"] =
        "<?xml version=\"1.0\"?><rsp stat=\"fail\"><err code=\"96\" msg=\"Invalid signature \xC3\xA9 "
        "&lt;&amp;&gt;\"/>"
        "</rsp>";
    EXPECT_FALSE(client->GetSets());
    EXPECT_TRUE(client->HasError());
    EXPECT_EQ(client->GetErrorCode(), 96);
    EXPECT_EQ(client->GetErrorMessage(), message);

    // The next query clears the flag; queries that must not clear it leave it.
    site->service.fixed.clear();
    EXPECT_TRUE(client->GetSets());
    EXPECT_FALSE(client->HasError());
}

TEST_F(FlickrClient, WrongSharedSecretIsRefusedByTheService) {
    StoredValidToken();
    // The service rejects signatures made with a secret it does not know (code 96), so GetFrob
    // returns empty with the error set.
    FlickrSettings::WriteSharedSecret("0000000000000000");
    Flickr wrong;
    EXPECT_EQ(wrong.GetFrob(), "");
    EXPECT_TRUE(wrong.HasError());
    EXPECT_EQ(wrong.GetErrorCode(), 96);
}

TEST_F(FlickrClient, FailedExchangesLeaveTheErrorRecordUntouched) {
    StoredValidToken();
    ASSERT_TRUE(client->Login());
    // Code 5 with message "first" is recorded here; GetPhotoSizes then runs against broken
    // answers.
    site->service.fixed["flickr.photosets.getList"] =
        "<?xml version=\"1.0\"?><rsp stat=\"fail\"><err code=\"5\" msg=\"first\"/></rsp>";
    ASSERT_FALSE(client->GetSets());
    ASSERT_TRUE(client->HasError());

    // GetPhotoSizes does not clear the record: each fault below must leave code 5 and "first".
    const auto untouched = [&](const char* what) {
        FlickrPhoto photo;
        photo.id = "1";
        photo.sizeUrls[0] = "old";
        EXPECT_FALSE(client->GetPhotoSizes(photo)) << what;
        // The photo's size slots are cleared even when the call fails.
        EXPECT_EQ(photo.GetSizeUrl(0), "") << what;
        EXPECT_TRUE(client->HasError()) << what;
        EXPECT_EQ(client->GetErrorCode(), 5) << what;
        EXPECT_EQ(client->GetErrorMessage(), "first") << what;
    };
    site->service.fixed["flickr.photos.getSizes"] = "this is not xml";
    untouched("not xml");
    site->service.fixed["flickr.photos.getSizes"] =
        "<rsp><err code=\"1\" msg=\"" + std::string(5u << 20, 'x') + "\"/></rsp>";
    untouched("over the cap");

    // The self-signed HTTPS host records no request, so the other client gets no frob, shows no
    // page and sets no error.
    LocalHttpsServer stranger(LocalHttpsServer::Kind::HttpsSelfSigned, [](const std::string&) {
        return MakeReply(200, "text/xml", "<rsp><err code=\"2\" msg=\"stranger\"/></rsp>");
    });
    ServiceSettings::WriteHost(ServiceSettings::kPhotoApiHost,
                               "127.0.0.1:" + std::to_string(stranger.Port()));
    Flickr other;
    other.SetAuthCallback(&User::Callback, &user);
    EXPECT_FALSE(other.Login()); // no answer at all: no frob, no page
    EXPECT_EQ(user.calls, 0);
    EXPECT_EQ(other.GetUserName(), "");
    EXPECT_FALSE(other.HasError());
    EXPECT_TRUE(stranger.Requests().empty());
}

TEST_F(FlickrClient, SetsPhotosAndSizes) {
    StoredValidToken();
    ASSERT_TRUE(client->Login());
    {
        std::lock_guard<std::mutex> guard(site->service.lock);
        auto& s = site->service;
        s.photos = {{"11", "aa", "First \xC3\xA9", "", 3, {}, {}},
                    {"12", "bb", "Second", "", 3, {}, {}},
                    {"13", "cc", "Loose", "", 4, {}, {}}};
        // The first set id contains "&x=1", to check that it travels as one value.
        s.sets = {{"7&x=1", "Trip", "Summer", "11", {"11", "12"}}, {"8", "Empty", "", "12", {}}};
    }
    ASSERT_TRUE(client->GetSets());
    ASSERT_EQ(client->GetSetCount(), 2);
    const FlickrPhotoSet first = client->GetSetAt(0);
    EXPECT_EQ(first.id, "7&x=1");
    EXPECT_EQ(first.title, "Trip");
    // photoCount is 2, the set's two member ids. The thumbnail is the Square size URL of photo 11,
    // the set's primary.
    EXPECT_EQ(first.primaryPhotoId, 11);
    EXPECT_EQ(first.photoCount, 2);
    EXPECT_EQ(first.thumbnailUrl, "https://img/11_Square.jpg");
    EXPECT_EQ(client->FindSet("8").title, "Empty");
    // Unknown ids and out-of-range indexes return an empty record rather than failing.
    EXPECT_EQ(client->FindSet("9").id, "");
    EXPECT_EQ(client->GetSetAt(2).id, "");
    EXPECT_EQ(client->GetSetAt(-1).id, "");

    // The id read from an answer reaches the service as one parameter.
    ASSERT_TRUE(client->GetSetPhotos(first.id));
    const pvtest::PhotoCall call = site->service.Calls().back();
    EXPECT_EQ(pvtest::ParamOf(call.params, "photoset_id"), "7&x=1");
    // No stray x parameter appears, because the & in the id was encoded.
    EXPECT_FALSE(pvtest::HasParam(call.params, "x"));
    ASSERT_EQ(client->GetPhotoCount(), 2);
    EXPECT_EQ(client->GetPhotoAt(0).title, "First \xC3\xA9");
    EXPECT_EQ(client->GetPhotoAt(1).server, 3);

    // The id -1 selects photos outside any set through getNotInSet, at 500 per page.
    ASSERT_TRUE(client->GetSetPhotos("-1"));
    EXPECT_EQ(site->service.Calls().back().method(), "flickr.photos.getNotInSet");
    EXPECT_EQ(pvtest::ParamOf(site->service.Calls().back().params, "per_page"), "500");
    ASSERT_EQ(client->GetPhotoCount(), 1);
    FlickrPhoto loose = client->GetPhotoAt(0);
    EXPECT_EQ(loose.id, "13");
    // The square URL is built from server 4, id 13 and secret cc with the _s suffix; port 0 leaves
    // the port out.
    EXPECT_EQ(loose.GetSquareUrl({"img.example", 0}), "https://img.example/4/13_cc_s.jpg");

    ASSERT_TRUE(client->GetPhotoSizes(loose));
    EXPECT_EQ(loose.GetSizeUrl(0), "https://img/13_Square.jpg"); // not the lower-case "square"
    EXPECT_EQ(loose.GetSizeUrl(5), "https://img/13_Original.jpg");

    // A failed query keeps the tables as they were.
    EXPECT_FALSE(client->GetSetPhotos("missing"));
    EXPECT_EQ(client->GetPhotoCount(), 1);
    // The missing set's error code 1 is recorded, while the photo table is left as it was.
    EXPECT_EQ(client->GetErrorCode(), 1);
}

TEST_F(FlickrClient, CancelBetweenTheThumbnailRequestsOfSets) {
    StoredValidToken();
    ASSERT_TRUE(client->Login());
    {
        std::lock_guard<std::mutex> guard(site->service.lock);
        site->service.photos = {{"11", "aa", "a", "", 3, {}, {}}};
        site->service.sets = {{"1", "A", "", "11", {"11"}}, {"2", "B", "", "11", {}}};
    }
    // The flag is already set, so GetSets fails and leaves no sets; clearing it lets the same call
    // fill both.
    std::atomic<bool> cancel{true};
    client->SetCancelFlag(&cancel);
    EXPECT_FALSE(client->GetSets());
    EXPECT_EQ(client->GetSetCount(), 0);
    cancel = false;
    EXPECT_TRUE(client->GetSets());
    EXPECT_EQ(client->GetSetCount(), 2);
}

TEST_F(FlickrClient, UploadStatusOfTheMonth) {
    StoredValidToken();
    ASSERT_TRUE(client->Login());
    // The service's default bandwidth gives the 50% line; a zero max turns it into an empty
    // string.
    EXPECT_EQ(client->GetUploadStatus(), "50% of month traffic used (50Mb of 100Mb)");
    site->service.bandwidthMax = 0;
    EXPECT_EQ(client->GetUploadStatus(), "");
}

} // namespace
