/*
 * Reads the blog wizard's link and account settings from the registry group and falls back to
 * built-in addresses when they are missing. HttpsSetting is the shared gate for both sign-up
 * links. A stored link is returned only when it parses in strict mode as https with a non-empty
 * host, so a blank or http value yields the fallback.
 */
#include "publish/core/BlogServiceLinks.h"

#include "platform/Registry.h"
#include "publish/core/ServiceSettings.h"

#include <QUrl>

namespace BlogServiceLinks {

namespace {

std::string HttpsSetting(const char* name, const std::string& fallback) {
    const std::string value = platform::RegReadString(ServiceSettings::kGroup, name);
    const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return value;
    return fallback;
}

} // namespace

std::string SignUpUrl() {
    return HttpsSetting(kSignUpUrl,
                        ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kBlogWebHost), "/signup.g"));
}

std::string JournalCreateUrl() {
    const ServiceHost domain = ServiceSettings::Host(ServiceSettings::kJournalDomain);
    return HttpsSetting(kJournalCreateUrl, ServiceSettings::Url({"www." + domain.host, domain.port}, "/create.bml"));
}

std::string ClassicAccountName() {
    return platform::RegReadString(ServiceSettings::kGroup, kClassicAccount, "Blogger");
}

// Looser than HttpsSetting: it also accepts http, and it lowercases the scheme before comparing
// it.
bool IsWebLink(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace BlogServiceLinks
