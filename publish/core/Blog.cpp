/*
 * Holds one listed blog's addresses, title and id, and passes publishing and the confirm callback
 * on to the client that owns it. Setters refuse empty text and keep the previous value; GetId
 * falls back to the last segment of the post address's path.
 */
#include "publish/core/Blog.h"

#include "publish/core/APIProvider.h"

#include <QUrl>

bool Blog::SetPostUrl(const std::string& url) {
    if (url.empty())
        return false;
    m_postUrl = url;
    return true;
}

bool Blog::SetSelfUrl(const std::string& url) {
    if (url.empty())
        return false;
    m_selfUrl = url;
    return true;
}

bool Blog::SetUrl(const std::string& url) {
    if (url.empty())
        return false;
    m_url = url;
    return true;
}

bool Blog::SetTitle(const std::string& title) {
    if (title.empty())
        return false;
    m_title = title;
    return true;
}

std::string Blog::GetPostUrlPath() const {
    // StrictMode makes a malformed address invalid instead of having it corrected.
    const QUrl url(QString::fromStdString(m_postUrl), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const std::string path = url.path(QUrl::FullyEncoded).toStdString();
    // A path longer than 259 characters is treated as unknown.
    return path.size() > 259 ? std::string() : path;
}

std::string Blog::GetId() const {
    if (!m_id.empty())
        return m_id;
    const std::string path = GetPostUrlPath();
    const std::size_t slash = path.rfind('/');
    // "/atom/1234" has its last slash at 5 and gives "1234"; "/1234" has it at 0 and gives an
    // empty id, as does a path ending in '/'.
    if (slash == std::string::npos || slash == 0)
        return {};
    return path.substr(slash + 1);
}

bool Blog::Publish(Post* post) {
    return m_owner ? m_owner->Publish(this, post) : false;
}

void Blog::SetConfirmCallback(bool (*callback)(void*, std::string&, std::string&), void* userData) {
    if (!m_owner)
        return;
    // The callback is stored on the client, so every blog of that client shares it.
    m_owner->m_confirmCallback = callback;
    m_owner->m_confirmUserData = userData;
}
