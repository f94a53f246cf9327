#include "publish/core/ProviderFactory.h"

#include "export/core/PublishErrorState.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "publish/core/BloggerAPIProvider.h"
#include "publish/core/CLJAPIProvider.h"
#include "publish/core/CombinedBloggerAPIProvider.h"
#include "publish/core/FlickrAPIProvider.h"
#include "publish/core/GoogleBloggerAPIProvider.h"
#include "publish/core/ServiceSettings.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// At the "Blogs" key: the client kinds the installation has written, one bit each.
const char* const kInstalledKinds = "InstalledKinds";

std::mutex& MakersLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, ProviderFactory::ClientMaker>& Makers() {
    static std::map<int, ProviderFactory::ClientMaker> makers = {
        {0, [](const std::string&) { return std::make_shared<BloggerAPIProvider>(); }},
        {1, [](const std::string&) { return std::make_shared<HTTPBloggerAPIProvider>(); }},
        {2, [](const std::string&) { return std::make_shared<CombinedBloggerAPIProvider>(); }},
        {3, [](const std::string&) { return std::make_shared<CLJAPIProvider>(); }},
        {4, [](const std::string& key) { return std::make_shared<FlickrAPIProvider>(key); }},
        {5, [](const std::string&) { return std::make_shared<GoogleBloggerAPIProvider>(); }},
    };
    return makers;
}

bool KeyExists(const std::string& key) {
    const std::size_t slash = key.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : key.substr(0, slash);
    const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
    const std::vector<std::string> keys = platform::RegListKeys(parent);
    return std::find(keys.begin(), keys.end(), name) != keys.end() || !platform::RegListValues(key).empty();
}

} // namespace

ProviderFactory& GetProviderFactory() {
    static ProviderFactory factory;
    return factory;
}

int ProviderFactory::ClientKind(std::uint32_t api) {
    switch (api) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 5:
        return int(api);
    default:
        return 2;
    }
}

std::shared_ptr<APIProvider> ProviderFactory::MakeClient(std::uint32_t api, const std::string& key) {
    ClientMaker maker;
    {
        std::lock_guard<std::mutex> lock(MakersLock());
        const auto it = Makers().find(ClientKind(api));
        if (it == Makers().end())
            return nullptr;
        maker = it->second;
    }
    return maker(key);
}

void ProviderFactory::RegisterClient(int kind, ClientMaker maker) {
    std::lock_guard<std::mutex> lock(MakersLock());
    Makers()[kind] = std::move(maker);
}

std::string ProviderFactory::BlogsKey(const std::string& appKeyName) {
    return appKeyName == "Plumavista" ? "Blogs" : appKeyName + "/Blogs";
}

void ProviderFactory::InstallationEndpoint(int kind, std::string& server, std::string& path,
                                           std::uint32_t& port) {
    const char* setting = ServiceSettings::kBlogAtomHost;
    path = "/atom";
    switch (kind) {
    case 3:
        setting = ServiceSettings::kJournalHost;
        path = "/interface/flat";
        break;
    case 4:
        setting = ServiceSettings::kPhotoApiHost;
        path = "/services/rest/";
        break;
    case 5:
        // The token client signs in at the account host; the account's own values are not used.
        setting = ServiceSettings::kBlogAccountHost;
        path = "/accounts/ClientLogin";
        break;
    default:
        break;
    }
    const ServiceHost host = ServiceSettings::Host(setting);
    server = host.host;
    port = std::uint32_t(host.port > 0 ? host.port : 443);
}

std::vector<std::string> ProviderFactory::WriteInstallationAccounts(const AccountNames& names,
                                                                    const std::string& appKeyName) {
    const std::string blogsKey = BlogsKey(appKeyName);
    // One bit per kind the installation has written (or found), so a kind comes once only.
    std::uint32_t done = platform::RegReadDword(blogsKey, kInstalledKinds, 0);
    const std::vector<std::string> existing = platform::RegListKeys(blogsKey);
    for (const std::string& name : existing) {
        const std::string key = blogsKey + "/" + name;
        done |= 1u << ClientKind(platform::RegReadDword(key, "API", 1));
    }
    std::vector<std::string> written;
    for (int kind = 0; kind < kKindCount; ++kind) {
        const std::uint32_t bit = 1u << kind;
        if ((done & bit) != 0 || names[std::size_t(kind)].empty())
            continue;
        std::string name = names[std::size_t(kind)];
        for (int n = 2; KeyExists(blogsKey + "/" + name); ++n)
            name = names[std::size_t(kind)] + " (" + std::to_string(n) + ")";
        std::string server, path;
        std::uint32_t port = 0;
        InstallationEndpoint(kind, server, path, port);
        const std::string key = blogsKey + "/" + name;
        platform::RegWriteString(key, "Server", server);
        platform::RegWriteString(key, "Path", path);
        platform::RegWriteDword(key, "Port", port);
        platform::RegWriteDword(key, "API", std::uint32_t(kind));
        done |= bit;
        written.push_back(name);
    }
    platform::RegWriteDword(blogsKey, kInstalledKinds, done);
    return written;
}

bool ProviderFactory::LoadAccounts(const std::string& appKeyName) {
    SetPublishStep(PublishStepAccounts);
    SetPublishErrorKind(PublishErrorNone);
    SetPublishErrorCode(0);
    SetPublishErrorText({});
    m_accounts.clear(); // accounts still held elsewhere live on
    m_key = BlogsKey(appKeyName);
    for (const std::string& name : platform::RegListKeys(m_key)) {
        auto account = std::make_shared<BlogProvider>();
        account->SetName(name);
        if (!account->Load(AccountKey(name))) {
            ClearAccounts();
            return false;
        }
        m_accounts.push_back(std::move(account));
    }
    return true;
}

std::string ProviderFactory::GetAccountName(int index) const {
    return index >= 0 && index < GetCount() ? m_accounts[std::size_t(index)]->GetName() : std::string();
}

std::shared_ptr<BlogProvider> ProviderFactory::FindProvider(const std::string& name) const {
    for (const auto& account : m_accounts) {
        if (account->GetName() == name)
            return account;
    }
    return nullptr;
}

std::string ProviderFactory::ReadLastProvider() const {
    return platform::RegReadString(m_key, "LastProvider");
}

bool ProviderFactory::WriteLastProvider(const std::string& name) const {
    return platform::RegWriteString(m_key, "LastProvider", name);
}

bool ProviderFactory::ReadCredentials(const std::string& account, std::string& user,
                                      std::string& password) const {
    user = platform::RegReadString(AccountKey(account), "User");
    if (!platform::LoadSecret(AccountKey(account), "Pwd", password))
        password.clear();
    return true;
}

bool ProviderFactory::SaveCredentials(const std::string& account, const std::string& user,
                                      const std::string& password) const {
    const bool userKept = platform::RegWriteString(AccountKey(account), "User", user);
    return platform::StoreSecret(AccountKey(account), "Pwd", password) && userKept;
}

std::string ProviderFactory::ReadLastBlog(const std::string& account) const {
    return platform::RegReadString(AccountKey(account), "LastBlogStr");
}

bool ProviderFactory::WriteLastBlog(const std::string& account, const std::string& blogId) const {
    return platform::RegWriteString(AccountKey(account), "LastBlogStr", blogId);
}

bool ProviderFactory::ClearAccounts() {
    m_accounts.clear();
    return true;
}
