/*
 * Exercises the photo-sharing account's blog provider against a local PhotoShareServer. SetUp
 * writes the account's server, path, port and API number to the registry under kAccount. It then
 * loads the accounts through ProviderFactory, finds the Photos provider and hooks Confirm in as
 * its confirmation callback. Tests compare the ordered list of REST methods the service received
 * to check which steps Connect takes with a stored token, a new authorization or a refusal. Faults
 * come from canned answers placed in the service's fixed map.
 */
#include "publish/core/FlickrAPIProvider.h"
#include "export/core/PublishErrorState.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/Post.h"
#include "publish/core/ProviderFactory.h"
#include "publish/core/PublishFailure.h"

#include "PhotoShareService.h"
#include "support/TestIsolation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using pvtest::PhotoShareServer;

const std::string kAccount = "Blogs/Photos";

// Answers the authorization prompt: it counts calls, has the service authorize the address in the
// prompt, and returns answer as the user's choice.
struct Confirm {
    pvtest::PhotoShareService* service = nullptr;
    bool answer = true;
    int calls = 0;
    static bool Callback(void* data, std::string& prompt, std::string& answer) {
        auto* confirm = static_cast<Confirm*>(data);
        ++confirm->calls;
        // The reply text is left empty; only the returned choice matters.
        answer.clear();
        EXPECT_TRUE(confirm->service->AuthorizeFromUrl(prompt, true)) << prompt;
        return confirm->answer;
    }
};

class PhotoShareBlogAccount : public ::testing::Test {
public:
    void SetUp() override {
        // Ignoring SIGPIPE turns a write to a socket the peer has closed into an error instead of
        // ending the test process.
        std::signal(SIGPIPE, SIG_IGN);
        ResetPublishError();
        site = std::make_unique<PhotoShareServer>();
        confirm.service = &site->service;
        platform::RegWriteString(kAccount, "Server", "127.0.0.1");
        platform::RegWriteString(kAccount, "Path", "/services/rest/");
        platform::RegWriteDword(kAccount, "Port", std::uint32_t(site->server->Port()));
        platform::RegWriteDword(kAccount, "API", 4);
        ASSERT_TRUE(factory.LoadAccounts());
        account = factory.FindProvider("Photos");
        ASSERT_TRUE(account);
        // The callback gets &confirm as its user data; confirm lives in the fixture, so the
        // pointer outlives every Connect.
        account->m_confirmCallback = &Confirm::Callback;
        account->m_confirmUserData = &confirm;
    }

    std::vector<std::string> Methods() { return site->service.Methods(); }

    std::unique_ptr<PhotoShareServer> site;
    ProviderFactory factory;
    std::shared_ptr<BlogProvider> account;
    Confirm confirm;
};

TEST_F(PhotoShareBlogAccount, StoredTokenListsTheBlogsWithoutAsking) {
    {
        std::lock_guard<std::mutex> guard(site->service.lock);
        // StoreToken reads service state, so it is called under the service's lock.
        ASSERT_TRUE(platform::StoreSecret(kAccount, "Token", site->service.StoreToken()));
    }
    ASSERT_TRUE(account->Connect());
    EXPECT_NE(dynamic_cast<FlickrAPIProvider*>(account->GetClient()), nullptr);
    EXPECT_EQ(confirm.calls, 0);
    // A good stored token skips the frob steps and the prompt entirely.
    EXPECT_EQ(Methods(), (std::vector<std::string>{"flickr.auth.checkToken", "flickr.blogs.getList"}));
    // The service refuses unsigned calls, so the check carried a good signature.
    EXPECT_TRUE(pvtest::HasParam(site->service.Calls()[0].params, "api_sig"));

    const auto blogs = account->GetBlogs();
    ASSERT_EQ(blogs->GetCount(), 2);
    const Blog* blog = blogs->GetBlog(0);
    EXPECT_EQ(blog->GetId(), "73");
    EXPECT_EQ(blog->GetTitle(), "My \"Travel\" & Food");
    EXPECT_EQ(blog->GetUrl(), "https://blog73.example/");
    EXPECT_EQ(blog->GetPostUrl(), "https://blog73.example/");
    EXPECT_EQ(blog->GetOwner(), account->GetClient());
}

TEST_F(PhotoShareBlogAccount, NewAuthorizationStoresTheTokenUnderTheAccountOnly) {
    ASSERT_TRUE(account->Connect());
    EXPECT_EQ(confirm.calls, 1);
    // Without a stored token the order is check, frob, prompt, token, list.
    EXPECT_EQ(Methods(), (std::vector<std::string>{"flickr.auth.checkToken", "flickr.auth.getFrob",
                                                   "flickr.auth.getToken", "flickr.blogs.getList"}));
    std::string token;
    ASSERT_TRUE(platform::LoadSecret(kAccount, "Token", token));
    EXPECT_FALSE(token.empty());
    // The whole settings file is read to prove the token lives only in the secret store, never in
    // plain settings.
    std::ifstream in(platform::RegistryFilePath());
    std::stringstream settings;
    settings << in.rdbuf();
    EXPECT_EQ(settings.str().find(token), std::string::npos);

    // The next sign-in uses it.
    ResetPublishError();
    ASSERT_TRUE(account->Connect());
    // The stored token is reused, so the prompt is not shown again.
    EXPECT_EQ(confirm.calls, 1);
}

TEST_F(PhotoShareBlogAccount, RefusalStoresNothingAndAsksForNoList) {
    confirm.answer = false;
    EXPECT_FALSE(account->Connect());
    EXPECT_EQ(account->GetBlogs(), nullptr);
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorCancelled);
    EXPECT_FALSE(platform::RegHasValue(kAccount, "Token"));
    // After a refusal neither getToken nor the blog list is requested.
    EXPECT_EQ(Methods(), (std::vector<std::string>{"flickr.auth.checkToken", "flickr.auth.getFrob"}));
}

TEST_F(PhotoShareBlogAccount, PublishIsRefusedWithAReasonAndNotRetried) {
    {
        std::lock_guard<std::mutex> guard(site->service.lock);
        ASSERT_TRUE(platform::StoreSecret(kAccount, "Token", site->service.StoreToken()));
    }
    ASSERT_TRUE(account->Connect());
    const size_t before = Methods().size();
    Post post;
    post.SetTitle("t");
    // Posting on this account fails locally with a fixed reason, and the method count shows no
    // call reached the service.
    EXPECT_FALSE(account->GetBlogs()->GetBlog(0)->Publish(&post));
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorRefused);
    EXPECT_EQ(GetPublishErrorCode(), 409);
    EXPECT_EQ(GetPublishErrorText(), "Posting is not supported for this kind of account");
    EXPECT_FALSE(PublishErrorWorthRetrying());
    EXPECT_EQ(Methods().size(), before);
    // Logout also sends nothing to the service.
    EXPECT_TRUE(account->Logout());
    EXPECT_EQ(Methods().size(), before);
}

TEST_F(PhotoShareBlogAccount, UnreadableListOrUnreachableServiceFails) {
    {
        std::lock_guard<std::mutex> guard(site->service.lock);
        ASSERT_TRUE(platform::StoreSecret(kAccount, "Token", site->service.StoreToken()));
        // A failed list answer is a malformed answer to the list reader, not a status error.
        site->service.fixed["flickr.blogs.getList"] = "<rsp stat=\"fail\"><err code=\"98\" msg=\"x\"/></rsp>";
    }
    EXPECT_FALSE(account->Connect());
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorAnswer); // the list's reader takes no error element

    // No answer at all: no authorization page is shown for a frob that never came.
    ResetPublishError();
    // An unresolvable server name means no frob arrives, so no prompt may be shown.
    account->Server = "not a host name";
    EXPECT_FALSE(account->Connect());
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorOpen);
    EXPECT_EQ(confirm.calls, 0);

    ResetPublishError();
    account->Server = "127.0.0.1";
    // The token check fails and getFrob answers ok but holds no frob, so the prompt is never
    // reached.
    site->service.fixed["flickr.auth.checkToken"] =
        "<rsp><err code=\"98\" msg=\"Invalid auth token\"/></rsp>";
    site->service.fixed["flickr.auth.getFrob"] = "<rsp stat=\"ok\"></rsp>";
    EXPECT_FALSE(account->Connect());
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorAnswer);
    EXPECT_EQ(confirm.calls, 0);

    // The service refuses the program itself (a wrong key or secret): its refusal, in its words.
    ResetPublishError();
    // A getFrob failure carries the service's own code and message into the error state.
    site->service.fixed["flickr.auth.getFrob"] =
        "<rsp stat=\"fail\"><err code=\"100\" msg=\"Invalid API Key\"/></rsp>";
    EXPECT_FALSE(account->Connect());
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorStatus);
    EXPECT_EQ(GetPublishErrorCode(), 100);
    EXPECT_EQ(GetPublishErrorText(), "Invalid API Key");
    EXPECT_EQ(confirm.calls, 0);
}

} // namespace
