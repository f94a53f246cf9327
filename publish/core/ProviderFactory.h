#pragma once

#include "publish/core/BlogProvider.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class APIProvider;

// The blog accounts of the settings group "Blogs": one sub-key per account, named as the user sees
// it. The installation writes them (WriteInstallationAccounts); loading never adds or changes one.
class ProviderFactory {
public:
    // The client kinds, by their "API" value.
    static constexpr int kKindCount = 6;
    // The installation's account names, by client kind.
    using AccountNames = std::array<std::string, kKindCount>;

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
    // The installation's accounts: one per client kind, aimed at the service hosts of the settings
    // ("Server", "Path", "Port", "API"). A kind is written once: not when an account of that kind is
    // there already, nor when it was written before (and since removed or changed by the user). An
    // account is never changed; when its name is taken by another account, the new one gets the first
    // free "name (n)". Returns the names written.
    static std::vector<std::string> WriteInstallationAccounts(const AccountNames& names,
                                                              const std::string& appKeyName = "Plumavista");
    // Where the installation aims an account of the kind: host, path and port.
    static void InstallationEndpoint(int kind, std::string& server, std::string& path, std::uint32_t& port);

private:
    static std::string BlogsKey(const std::string& appKeyName);
    std::string AccountKey(const std::string& account) const { return m_key + "/" + account; }

    std::string m_key = "Blogs";
    std::vector<std::shared_ptr<BlogProvider>> m_accounts;
};

// The program's account list.
ProviderFactory& GetProviderFactory();
