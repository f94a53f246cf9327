/*
 * Exercises the blog accounts kept under the Blogs registry key. WriteInstallationAccounts seeds
 * accounts per client kind, and LoadAccounts reads them into providers whose API value picks the
 * client class. Credentials and the last provider and blog are stored through the same factory.
 * The fixture deletes the whole Blogs key before each test, so every test starts with no accounts.
 * Further tests cover the Blog and BlogCollection model and the parsing of service host settings.
 */
#include "export/core/PublishErrorState.h"
#include "platform/Registry.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/CLJAPIProvider.h"
#include "publish/core/CombinedBloggerAPIProvider.h"
#include "publish/core/GoogleBloggerAPIProvider.h"
#include "publish/core/ProviderFactory.h"
#include "publish/core/ServiceSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <typeinfo>

namespace {

// Writes an account's values by hand. withServer false leaves out Server, and a negative api
// leaves out API, so loading falls back as ApiValueSelectsTheClientKind shows.
void WriteAccount(const std::string& name, bool withServer, int api) {
    const std::string key = "Blogs/" + name;
    if (withServer)
        platform::RegWriteString(key, "Server", "blog.service.example");
    platform::RegWriteString(key, "Path", "/atom");
    platform::RegWriteDword(key, "Port", 443);
    if (api >= 0)
        platform::RegWriteDword(key, "API", std::uint32_t(api));
}

class BlogAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        platform::RegDeleteKey("Blogs");
    }
};

// The six kinds' names in API order: installation gives Classic API 0 up to Token API 5, as the
// first test's table shows.
const ProviderFactory::AccountNames kNames = {"Classic", "Form", "Combined", "Journal", "Photos", "Token"};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Hosts written before installation set Server and Port for the kinds that use them, with
// atom.example:8443 split into server and port. Photos and Token keep their default hosts on port
// 443.
TEST_F(BlogAccounts, InstallationWritesOneAccountPerKindAimedAtTheServiceHosts) {
    ServiceSettings::WriteHost(ServiceSettings::kBlogAtomHost, "atom.example:8443");
    ServiceSettings::WriteHost(ServiceSettings::kJournalHost, "127.0.0.1:4000");
    EXPECT_EQ(ProviderFactory::WriteInstallationAccounts(kNames).size(), 6u);

    struct Case {
        const char* name;
        std::uint32_t api;
        std::string server;
        const char* path;
        int port;
    };
    const Case cases[] = {
        {"Classic", 0, "atom.example", "/atom", 8443},
        {"Form", 1, "atom.example", "/atom", 8443},
        {"Combined", 2, "atom.example", "/atom", 8443},
        {"Journal", 3, "127.0.0.1", "/interface/flat", 4000},
        {"Photos", 4, ServiceSettings::DefaultHost(ServiceSettings::kPhotoApiHost), "/services/rest/", 443},
        {"Token", 5, ServiceSettings::DefaultHost(ServiceSettings::kBlogAccountHost), "/accounts/ClientLogin",
         443},
    };
    ProviderFactory factory;
    ASSERT_TRUE(factory.LoadAccounts());
    ASSERT_EQ(factory.GetCount(), 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto account = factory.FindProvider(c.name);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->GetApiKind(), c.api);
        EXPECT_EQ(account->Server, c.server);
        EXPECT_EQ(account->Path, c.path);
        EXPECT_EQ(account->Port, c.port);
    }
    // Indexes outside 0 to 5 give an empty name.
    EXPECT_EQ(factory.GetAccountName(-1), "");
    EXPECT_EQ(factory.GetAccountName(6), "");
}

// A second installation returns no names. Classic keeps its edited Path, Form keeps the API
// changed to 2, and Journal, which the user deleted, is not written again.
TEST_F(BlogAccounts, InstallationWritesAKindOnceAndKeepsWhatTheUserChanged) {
    ProviderFactory::WriteInstallationAccounts(kNames);
    platform::RegWriteString("Blogs/Classic", "Path", "/mine");
    platform::RegWriteDword("Blogs/Form", "API", 2);
    platform::RegDeleteKey("Blogs/Journal");

    EXPECT_TRUE(ProviderFactory::WriteInstallationAccounts(kNames).empty());
    ProviderFactory factory;
    ASSERT_TRUE(factory.LoadAccounts());
    EXPECT_EQ(factory.GetCount(), 5);
    EXPECT_EQ(factory.FindProvider("Classic")->Path, "/mine");
    EXPECT_EQ(factory.FindProvider("Form")->GetApiKind(), 2u);
    EXPECT_FALSE(factory.FindProvider("Journal"));
}

// Installation matches by kind, not name. My blog has API 0, so Classic is skipped. The user's
// Photos has API 2, so Combined is skipped. The photo kind takes the free name Photos (2).
TEST_F(BlogAccounts, InstallationAddsOnlyTheKindsAUserLacks) {
    WriteAccount("My blog", true, 0);
    WriteAccount("Photos", true, 2); // a user's account under the name the photo account would get
    platform::RegWriteString("Blogs/My blog", "User", "me");

    EXPECT_EQ(Sorted(ProviderFactory::WriteInstallationAccounts(kNames)),
              Sorted({"Form", "Journal", "Photos (2)", "Token"}));
    ProviderFactory factory;
    ASSERT_TRUE(factory.LoadAccounts());
    EXPECT_EQ(factory.GetCount(), 6);
    EXPECT_EQ(factory.FindProvider("Photos")->GetApiKind(), 2u);
    EXPECT_EQ(factory.FindProvider("Photos (2)")->GetApiKind(), 4u);
    EXPECT_EQ(factory.FindProvider("My blog")->User, "me");
    EXPECT_FALSE(factory.FindProvider("Classic"));
}

// Loading an empty store succeeds and writes nothing. Accounts appear only through
// WriteInstallationAccounts.
TEST_F(BlogAccounts, LoadingAddsNoAccount) {
    ProviderFactory factory;
    EXPECT_TRUE(factory.LoadAccounts());
    EXPECT_EQ(factory.GetCount(), 0);
    EXPECT_TRUE(platform::RegListKeys("Blogs").empty());
}

TEST_F(BlogAccounts, ApiValueSelectsTheClientKind) {
    struct Case {
        int api; // -1: no value
        int kind;
    };
    // No API value gives kind 1, and values 0 to 5 map to themselves. Anything higher, such as 6
    // or 99, falls back to kind 2.
    const Case cases[] = {{-1, 1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 2}, {99, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api);
        platform::RegDeleteKey("Blogs");
        WriteAccount("A", true, c.api);
        ProviderFactory factory;
        ASSERT_TRUE(factory.LoadAccounts());
        const auto account = factory.FindProvider("A");
        ASSERT_TRUE(account);
        EXPECT_EQ(ProviderFactory::ClientKind(account->GetApiKind()), c.kind);
    }
}

// One account without Server fails the whole load: even the good account is dropped, and the error
// state records an account-settings error at the accounts step.
TEST_F(BlogAccounts, AccountWithoutServerFailsTheWholeLoad) {
    WriteAccount("Good", true, 0);
    WriteAccount("NoServer", false, 0);
    ProviderFactory factory;
    EXPECT_FALSE(factory.LoadAccounts());
    EXPECT_EQ(factory.GetCount(), 0);
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorAccountSettings);
    EXPECT_EQ(GetPublishErrorStep(), PublishStepAccounts);
}

// A shared_ptr from FindProvider keeps its account alive through a reload and ClearAccounts. Saved
// credentials read back, but the password text never appears in the settings file.
TEST_F(BlogAccounts, HeldAccountOutlivesItsListAndCredentialsStayProtected) {
    WriteAccount("A", true, 0);
    ProviderFactory factory;
    ASSERT_TRUE(factory.LoadAccounts());
    EXPECT_TRUE(factory.SaveCredentials("A", "alice", "pa55word"));
    std::shared_ptr<BlogProvider> held = factory.FindProvider("A");
    ASSERT_TRUE(factory.LoadAccounts());
    factory.ClearAccounts();
    EXPECT_EQ(held->GetName(), "A");

    std::string user, password;
    EXPECT_TRUE(factory.ReadCredentials("A", user, password));
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(password, "pa55word");
    std::ifstream in(platform::RegistryFilePath());
    std::ostringstream settings;
    settings << in.rdbuf();
    EXPECT_EQ(settings.str().find("pa55word"), std::string::npos);

    // A plain password of an older version is read by the account and moves into the store.
    platform::RegWriteString("Blogs/A", "Pwd", "old-plain");
    ASSERT_TRUE(factory.LoadAccounts());
    EXPECT_EQ(factory.FindProvider("A")->Pwd, "old-plain");
    EXPECT_FALSE(platform::RegIsStringValue("Blogs/A", "Pwd"));
    // The last provider and the last blog for a provider read back as written.
    factory.WriteLastProvider("A");
    factory.WriteLastBlog("A", "42");
    EXPECT_EQ(factory.ReadLastProvider(), "A");
    EXPECT_EQ(factory.ReadLastBlog("A"), "42");
}

TEST_F(BlogAccounts, KindsWithoutAClientDoNotConnect) {
    // A kind whose client is not there (as one that failed to register) never signs in.
    ProviderFactory::RegisterClient(1, [](const std::string&) { return std::shared_ptr<APIProvider>(); });
    WriteAccount("Web", true, 1);
    ProviderFactory factory;
    ASSERT_TRUE(factory.LoadAccounts());
    EXPECT_FALSE(factory.FindProvider("Web")->Connect());
    EXPECT_EQ(factory.FindProvider("Web")->GetBlogs(), nullptr);
    // RegisterClient is called on the class and its registration outlives this test, so kind 1
    // gets its ordinary client back, which EachKindGetsItsClient expects.
    ProviderFactory::RegisterClient(
        1, [](const std::string&) { return std::make_shared<HTTPBloggerAPIProvider>(); });
}

// The unknown value 99 gets CombinedBloggerAPIProvider, the same fallback that ClientKind gives as
// kind 2.
TEST(BlogClients, EachKindGetsItsClient) {
    struct Case {
        std::uint32_t api;
        const std::type_info& type;
    };
    const Case cases[] = {
        {0, typeid(BloggerAPIProvider)},
        {1, typeid(HTTPBloggerAPIProvider)},
        {2, typeid(CombinedBloggerAPIProvider)},
        {99, typeid(CombinedBloggerAPIProvider)},
        {3, typeid(CLJAPIProvider)},
        {5, typeid(GoogleBloggerAPIProvider)},
    };
    for (const Case& c : cases) {
        const auto client = ProviderFactory::MakeClient(c.api, "Blogs/A");
        ASSERT_TRUE(client) << c.api;
        const APIProvider& made = *client;
        // typeid on a reference to a polymorphic object gives its dynamic type, so this compares
        // the class actually made, not APIProvider.
        EXPECT_TRUE(typeid(made) == c.type) << c.api;
    }
}

// The id is the path segment after /atom/, without any query, so /atom/7?x=1 gives 7. An address
// without /atom/, or no address at all, gives an empty id. An id set with SetId wins over a later
// post address.
TEST(BlogModel, IdsComeFromThePostAddress) {
    struct Case {
        const char* postUrl;
        const char* id;
    };
    const Case cases[] = {{"https://blog.service.example/atom/42", "42"},
                          {"https://blog.service.example/42", ""},
                          {"https://blog.service.example/atom/7?x=1", "7"},
                          {"not an address", ""}};
    for (const Case& c : cases) {
        Blog blog;
        blog.SetPostUrl(c.postUrl);
        EXPECT_EQ(blog.GetId(), c.id) << c.postUrl;
    }
    Blog named;
    named.SetId("own");
    named.SetPostUrl("https://h/atom/42");
    EXPECT_EQ(named.GetId(), "own");
    // An empty title is refused, and publishing with a null argument fails.
    EXPECT_FALSE(named.SetTitle(""));
    EXPECT_FALSE(named.Publish(nullptr));

    BlogCollection blogs;
    // A null blog is refused. With one blog in the list, indexes 1 and -1 are both out of range
    // and give null.
    EXPECT_FALSE(blogs.AddBlog(nullptr));
    blogs.AddBlog(std::make_unique<Blog>());
    EXPECT_EQ(blogs.FindBlog("missing"), nullptr);
    EXPECT_EQ(blogs.GetBlog(1), nullptr);
    EXPECT_EQ(blogs.GetBlog(-1), nullptr);
}

// A host is a name or address with an optional port from 1 to 65535, and a port of 0 in the result
// means none was given. Schemes, paths, user parts, empty text, a leading hyphen and empty labels
// are refused.
TEST(ServiceHosts, SettingsAreHostAndPortOrTheirDefault) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {{"blog.example.org", true, "blog.example.org", 0},
                          {"127.0.0.1:8443", true, "127.0.0.1", 8443},
                          {"host:0", false, "", 0},
                          {"host:65536", false, "", 0},
                          {"host:", false, "", 0},
                          {"https://host", false, "", 0},
                          {"host/path", false, "", 0},
                          {"user@host", false, "", 0},
                          {"", false, "", 0},
                          {"-host", false, "", 0},
                          {"a..b", false, "", 0}};
    for (const Case& c : cases) {
        ServiceHost host;
        EXPECT_EQ(ServiceSettings::ParseHost(c.text, host), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host.host, c.host);
            EXPECT_EQ(host.port, c.port);
        }
    }
    // A stored value that fails to parse is ignored, and Host falls back to its default. WriteHost
    // refuses such text, and Url joins host, port and path into an https address.
    platform::RegWriteString(ServiceSettings::kGroup, ServiceSettings::kBlogWebHost, "evil.host/../x");
    EXPECT_EQ(ServiceSettings::Host(ServiceSettings::kBlogWebHost).host, "www.blog.service.example");
    EXPECT_FALSE(ServiceSettings::WriteHost(ServiceSettings::kBlogWebHost, "http://x"));
    EXPECT_TRUE(ServiceSettings::WriteHost(ServiceSettings::kBlogWebHost, "web.example.org:444"));
    EXPECT_EQ(ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kBlogWebHost), "/a"),
              "https://web.example.org:444/a");
}

} // namespace
