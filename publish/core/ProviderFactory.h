#pragma once

#include "publish/core/BlogProvider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class APIProvider;

// The blog accounts of the settings group "Blogs": one sub-key per account, named as the user sees
// it. On the first run (no "Blogs" group yet) the default accounts are written.
class ProviderFactory {
public:
    // Makes a client; key is the account's settings key (the photo-sharing provider keeps its token
    // there).
    using ClientMaker = std::function<std::shared_ptr<APIProvider>(const std::string& key)>;

    // Rebuilds the list; accounts of the previous list that a caller still holds stay valid. False
    // (list empty, kind 2) when an account lacks "Server", "Path" or "Port".
    bool LoadAccounts(const std::string& appKeyName = "Plumavista");
    int GetCount() const { return int(m_accounts.size()); }
    // Empty for an index out of range.
    std::string GetAccountName(int index) const;
    std::shared_ptr<BlogProvider> FindProvider(const std::string& name) const;
    std::string ReadLastProvider() const;
    bool WriteLastProvider(const std::string& name) const;
    // Missing values read as empty; the password comes from the secret store.
    bool ReadCredentials(const std::string& account, std::string& user, std::string& password) const;
    // The password goes to the secret store, never into the settings. False when either could not
    // be kept (the stored values are then the old ones).
    bool SaveCredentials(const std::string& account, const std::string& user,
                         const std::string& password) const;
    std::string ReadLastBlog(const std::string& account) const;
    bool WriteLastBlog(const std::string& account, const std::string& blogId) const;
    bool ClearAccounts();

    std::string GetKey() const { return m_key; }

    // The client class of an "API" value: 0, 1, 3, 4, 5 their own, every other value 2.
    static int ClientKind(std::uint32_t api);
    // A client for the value, or null when no client of that kind is part of the program yet.
    static std::shared_ptr<APIProvider> MakeClient(std::uint32_t api, const std::string& key);
    // Installs the maker of a client kind (the wizards' libraries add theirs).
    static void RegisterClient(int kind, ClientMaker maker);
    // The accounts a first run writes.
    static void WriteDefaultAccounts(const std::string& blogsKey);

private:
    std::string AccountKey(const std::string& account) const { return m_key + "/" + account; }

    std::string m_key = "Blogs";
    std::vector<std::shared_ptr<BlogProvider>> m_accounts;
};

// The program's account list.
ProviderFactory& GetProviderFactory();
