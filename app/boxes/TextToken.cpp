#include "app/boxes/TextToken.h"

#include "export/core/TextConversions.h"

QUrl LinkTargetUrl(const TextToken& token) {
    if (token.kind != TextToken::Link || token.text.empty())
        return {};
    std::string target = token.mail ? "mailto:" + token.text : token.text;
    if (StartsWithNoCase(target, "www."))
        target = "http://" + target;
    const QUrl url(QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto")
        return {};
    if (scheme != "mailto" && url.host().isEmpty())
        return {};
    return url;
}
