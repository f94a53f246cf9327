/*
 * Reads one blog account from the settings and signs in through a client that ProviderFactory
 * makes for the account's API kind. Load must run before Connect, which uses the key, address,
 * credentials and kind it read. Connect gives the new client the account's confirm callback and
 * cancel pointer before Login; Logout and GetStatusUrl then go to that client.
 */
#include "publish/core/BlogProvider.h"

#include "export/core/PublishErrorState.h"
#include "index/DbDate.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/ProviderFactory.h"
#include "publish/core/PublishFailure.h"

namespace {

constexpr std::size_t kMaxAccountText = 259;
constexpr int kCodeValueMissing = 2; // the value the settings do not have

} // namespace

bool BlogProvider::SetName(const std::string& name) {
    if (name.empty())
        return false;
    m_name = name;
    return true;
}

bool BlogProvider::Load(const std::string& key) {
    m_key = key;
    // All three required values are checked before any is read, so a failed Load leaves the
    // account's fields as they were, though m_key has already changed.
    for (const char* required : {"Server", "Path", "Port"}) {
        if (!platform::RegHasValue(key, required)) {
            ReportFailure(PublishErrorAccountSettings, kCodeValueMissing);
            return false;
        }
    }
    // Each text is cut to at most kMaxAccountText by CutUtf8.
    Server = CutUtf8(platform::RegReadString(key, "Server"), kMaxAccountText);
    Path = CutUtf8(platform::RegReadString(key, "Path"), kMaxAccountText);
    Port = int(platform::RegReadDword(key, "Port", 0));
    User = CutUtf8(platform::RegReadString(key, "User"), kMaxAccountText);
    // A missing or unreadable password becomes empty instead of failing the load.
    if (!platform::LoadSecret(key, "Pwd", Pwd))
        Pwd.clear();
    // A missing "API" value gives kind 1; the member's default of 2 holds only when Load never
    // ran.
    m_apiKind = platform::RegReadDword(key, "API", 1);
    return true;
}

bool BlogProvider::Connect() {
    SetPublishStep(PublishStepLogin);
    std::shared_ptr<APIProvider> client = ProviderFactory::MakeClient(m_apiKind, m_key);
    if (!client)
        return false;
    // The client is kept before Login, so even after a failed sign-in Logout and GetStatusUrl
    // reach it.
    m_client = client;
    client->m_confirmCallback = m_confirmCallback;
    client->m_confirmUserData = m_confirmUserData;
    client->m_cancel = m_cancel;
    // A failed Login stores null and replaces any collection from an earlier sign-in.
    m_blogs = client->Login(Server, Path, Port, User, Pwd);
    return m_blogs != nullptr;
}

bool BlogProvider::Logout() {
    SetPublishStep(PublishStepLogout);
    return m_client ? m_client->Logout() : false;
}

std::string BlogProvider::GetStatusUrl() const {
    return m_client ? m_client->GetStatusUrl() : std::string();
}
