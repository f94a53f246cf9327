/*
 * Keeps the list of blog accounts stored under the settings group and makes the client object for
 * each account's "API" value. LoadAccounts picks the group key, writes a default account when the
 * group is missing and builds one BlogProvider for each sub-key. Credentials, the last used
 * account and the last used blog are read from and written under each account's sub-key; the
 * password is stored in the secret store. The table of client makers is shared by all callers and
 * guarded by one mutex.
 */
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

// A function-local static, so the mutex exists before its first use from any translation unit.
std::mutex& MakersLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, ProviderFactory::ClientMaker>& Makers() {
    // Kinds 0 to 5 are filled in at first use; only kind 4 passes the account key to its client.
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

// Splits at the last slash: "Plumavista/Blogs" looks for the sub-key "Blogs" under "Plumavista". A
// key that holds only values and no sub-keys also counts as existing.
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

// For example, 2, 6 and 100 all map to kind 2.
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

// The maker is copied under the lock and called after it is released, so a maker may call
// RegisterClient without deadlocking on the non-recursive mutex.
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

// Replaces any maker already installed for that kind.
void ProviderFactory::RegisterClient(int kind, ClientMaker maker) {
    std::lock_guard<std::mutex> lock(MakersLock());
    Makers()[kind] = std::move(maker);
}

void ProviderFactory::WriteDefaultAccounts(const std::string& blogsKey) {
    const ServiceHost atom = ServiceSettings::Host(ServiceSettings::kBlogAtomHost);
    const std::string account = blogsKey + "/Blogger";
    platform::RegWriteString(account, "Server", atom.host);
    platform::RegWriteString(account, "Path", "/atom");
    // A host setting without a port gives 443, the https port.
    platform::RegWriteDword(account, "Port", std::uint32_t(atom.port > 0 ? atom.port : 443));
    platform::RegWriteDword(account, "API", 0);
}

bool ProviderFactory::LoadAccounts(const std::string& appKeyName) {
    // The error state is reset so that a failure reported here is never mixed with an older one.
    SetPublishStep(PublishStepAccounts);
    SetPublishErrorKind(PublishErrorNone);
    SetPublishErrorCode(0);
    SetPublishErrorText({});
    m_accounts.clear(); // accounts still held elsewhere live on
    // The default application stores its accounts in "Blogs"; any other name gets "<name>/Blogs".
    m_key = appKeyName == "Plumavista" ? "Blogs" : appKeyName + "/Blogs";
    if (!KeyExists(m_key))
        WriteDefaultAccounts(m_key);
    // Accounts follow the order the settings list their sub-keys in.
    for (const std::string& name : platform::RegListKeys(m_key)) {
        auto account = std::make_shared<BlogProvider>();
        account->SetName(name);
        // One unreadable account empties the whole list, so callers never see a partial list.
        if (!account->Load(AccountKey(name))) {
            ClearAccounts();
            return false;
        }
        m_accounts.push_back(std::move(account));
    }
    return true;
}

std::string ProviderFactory::GetAccountName(int index) const {
    // Negative and too-large indexes both give an empty name.
    return index >= 0 && index < GetCount() ? m_accounts[std::size_t(index)]->GetName() : std::string();
}

// Compares names exactly, case included; the first match wins.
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

// Always returns true; a missing secret leaves an empty password rather than the caller's old
// value.
bool ProviderFactory::ReadCredentials(const std::string& account, std::string& user,
                                      std::string& password) const {
    user = platform::RegReadString(AccountKey(account), "User");
    if (!platform::LoadSecret(AccountKey(account), "Pwd", password))
        password.clear();
    return true;
}

bool ProviderFactory::SaveCredentials(const std::string& account, const std::string& user,
                                      const std::string& password) const {
    // The user name is written before the password and the password is written even when the user
    // name failed; either failure makes the result false.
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
