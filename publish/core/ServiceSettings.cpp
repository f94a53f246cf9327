/*
 * Holds the service host names and the common https setup of every request. Each host is read from
 * the settings group and checked by ParseHost, and a built-in default is used when the stored
 * value is missing or invalid. Url builds addresses from a host, and Prepare fills an HTTPRequest
 * with host, TLS, timeouts, size cap and cookies. The extra configuration is stored behind a mutex
 * and copied out on each read.
 */
#include "publish/core/ServiceSettings.h"

#include "platform/HTTPRequest.h"
#include "platform/Registry.h"

#include <map>
#include <mutex>

namespace {

std::mutex& ConfigLock() {
    static std::mutex lock;
    return lock;
}

ServiceSettings::Config& StoredConfig() {
    static ServiceSettings::Config config;
    return config;
}

// Accepts only ASCII letters, digits, '-' and '.', at most 253 characters, with no empty label and
// no leading dot or hyphen; "a..b" and ".a" are rejected.
bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.' || host.front() == '-')
        return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return host.find("..") == std::string::npos;
}

} // namespace

void ServiceSettings::SetConfig(Config config) {
    std::lock_guard<std::mutex> lock(ConfigLock());
    StoredConfig() = std::move(config);
}

ServiceSettings::Config ServiceSettings::GetConfig() {
    std::lock_guard<std::mutex> lock(ConfigLock());
    // Returns a copy, so callers never hold a reference into the shared value.
    return StoredConfig();
}

std::string ServiceSettings::DefaultHost(const std::string& name) {
    static const std::map<std::string, std::string> defaults = {
        {kBlogAtomHost, "blog.service.example"},
        {kBlogWebHost, "www.blog.service.example"},
        {kBlogPictureHost, "pictures.blog.service.example"},
        {kBlogStatusHost, "status.blog.service.example"},
        {kProductHost, "www.plumavista.example"},
        {kPhotoApiHost, "api.photos.service.example"},
        {kPhotoAuthHost, "www.photos.service.example"},
        {kPhotoWebHost, "www.photos.service.example"},
        {kPhotoImageHost, "static.photos.service.example"},
        {kBlogAccountHost, "accounts.service.example"},
        {kBlogUploadHost, "upload.blog.service.example"},
        {kJournalPictureHost, "pics.journal.service.example"},
        {kJournalDomain, "journal.service.example"},
        {kJournalHost, "www.journal.service.example"},
        {kJournalStatusHost, "status.journal.service.example"},
    };
    const auto it = defaults.find(name);
    // Names without a default get "service.example".
    return it == defaults.end() ? "service.example" : it->second;
}

// Splits at the first colon. "host" gives port 0, "host:8443" gives 8443, and "host:", "host:0"
// and "host:123456" are rejected. At most five digits are checked before std::stoi, so stoi cannot
// overflow. out is assigned only on success.
bool ServiceSettings::ParseHost(const std::string& text, ServiceHost& out) {
    const std::size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    int port = 0;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::stoi(digits);
        if (port < 1 || port > 65535)
            return false;
    }
    if (!IsHostName(host))
        return false;
    out = {host, port};
    return true;
}

ServiceHost ServiceSettings::Host(const std::string& name) {
    ServiceHost host;
    if (ParseHost(platform::RegReadString(kGroup, name), host))
        return host;
    // Every built-in default passes ParseHost, so the fallback always fills host.
    ParseHost(DefaultHost(name), host);
    return host;
}

bool ServiceSettings::WriteHost(const std::string& name, const std::string& value) {
    ServiceHost checked;
    // An invalid value is never written, so the stored setting keeps its old value.
    return ParseHost(value, checked) && platform::RegWriteString(kGroup, name, value);
}

std::string ServiceSettings::Url(const ServiceHost& host, const std::string& path) {
    std::string url = "https://" + host.host;
    if (host.port > 0)
        url += ":" + std::to_string(host.port);
    return url + (path.empty() || path.front() != '/' ? "/" : "") + path;
}

void ServiceSettings::Prepare(HTTPRequest& request, const ServiceHost& host) {
    request.Host = host.host;
    request.Port = host.port;
    request.Secure = true;
    request.Sensitive = true;
    // The extra CA file is read from the current configuration each time a request is prepared.
    request.m_options.caFile = GetConfig().extraCaFile;
    request.m_options.connectTimeoutMs = 15000;
    // The total timeout is set to zero; the connect timeout and the 60-second low-speed limit
    // bound the wait instead.
    request.m_options.totalTimeoutMs = 0;
    request.m_options.lowSpeedSeconds = 60;
    request.m_options.maxBodyBytes = kMaxAnswerBytes;
    request.m_options.useCookies = true;
}
