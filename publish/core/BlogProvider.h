#pragma once

#include "publish/core/APIProvider.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class BlogCollection;

// One blog account from the settings ("Blogs/<name>"): where its service answers, its credentials
// and the client its "API" value selects. Held by std::shared_ptr, so an account a wizard keeps
// stays valid after the factory's list is rebuilt.
class BlogProvider {
public:
    // False and no change for an empty name.
    bool SetName(const std::string& name);
    std::string GetName() const { return m_name; }
    // Reads "Server", "Path", "Port" (required: kind 2 when one is missing), "User", the protected
    // "Pwd" and "API" (1 when missing).
    bool Load(const std::string& key);
    // A new client of the account's kind, signed in; false when there is no client for the kind or
    // the sign-in failed.
    bool Connect();
    std::shared_ptr<BlogCollection> GetBlogs() const { return m_blogs; }
    APIProvider* GetClient() const { return m_client.get(); }
    // Step 7, then the client's Logout; false without a client.
    bool Logout();
    std::string GetStatusUrl() const;

    std::uint32_t GetApiKind() const { return m_apiKind; }
    std::string GetKey() const { return m_key; }

    ConfirmCallback m_confirmCallback = nullptr;
    void* m_confirmUserData = nullptr;
    // Given to the client by Connect: set from another thread, it ends the sign-in in progress.
    const std::atomic<bool>* m_cancel = nullptr;

    std::string Server;
    std::string Path;
    int Port = 0;
    std::string User;
    std::string Pwd;

private:
    std::string m_key;
    std::string m_name;
    std::uint32_t m_apiKind = 2;
    std::shared_ptr<APIProvider> m_client;
    std::shared_ptr<BlogCollection> m_blogs;
};
