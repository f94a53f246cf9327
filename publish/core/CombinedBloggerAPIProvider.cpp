#include "publish/core/CombinedBloggerAPIProvider.h"

#include "annotation/XmlTreeDoc.h"
#include "export/core/PublishErrorState.h"
#include "export/core/TextConversions.h"
#include "platform/HTTPRequest.h"
#include "platform/Registry.h"
#include "publish/core/AnswerXml.h"
#include "publish/core/Blog.h"
#include "publish/core/PublishFailure.h"

namespace {

std::string ChildValue(const XmlTreeNode* node, const char* name) {
    const XmlTreeNode* child = node->FindChild(name);
    return child ? child->GetValue() : std::string();
}

// The unlock page's address as the service names it in a refusal, without the scheme.
bool NamesUnlockPage(const std::string& text) {
    const ServiceHost web = ServiceSettings::Host(ServiceSettings::kBlogWebHost);
    std::string host = web.host;
    if (web.port > 0)
        host += ":" + std::to_string(web.port);
    const std::string page = host + "/unlock-blog.g?blogID=";
    return text.find("http://" + page) != std::string::npos ||
           text.find("https://" + page) != std::string::npos;
}

} // namespace

std::string CombinedBloggerAPIProvider::ServiceName() {
    const std::string name = platform::RegReadString(ServiceSettings::kGroup, kServiceNameSetting);
    return name.empty() ? std::string("Blogger") : name;
}

std::string CombinedBloggerAPIProvider::DraftNoticeText() {
    const std::string name = ServiceName();
    return name +
           " anti-spam system has blocked your blog and saved a copy of your last post as a draft. This copy "
           "will not appear in your blog and it is not really needed at all, but we can't remove it. Please "
           "delete it manualy, if you wish, using " +
           name + " Dashboard. Press OK to continue publishing.";
}

bool CombinedBloggerAPIProvider::PostEntry(Blog* blog, const std::string& title, const std::string& text,
                                           const std::string& mergedThumbUrl, const std::string& mergedUrl,
                                           const std::string& plainUrl, const std::string& html) {
    if (BloggerAPIProvider::PostEntry(blog, title, text, mergedThumbUrl, mergedUrl, plainUrl, html))
        return true;
    if (GetPublishErrorCode() != kRefusedCode)
        return false;
    if (NamesUnlockPage(GetPublishErrorText())) {
        // The failed delete must not replace the refusal that sent us to the web form.
        const int kind = GetPublishErrorKind();
        const std::string refusal = PublishErrorState::Instance().Text();
        if (!DeleteLatestEntry(blog, title) && m_notice)
            m_notice(kDraftNoticeTitle, DraftNoticeText());
        ReportFailure(kind, kRefusedCode);
        SetPublishErrorText(refusal);
    }
    if (!HTTPBloggerAPIProvider::PostEntry(blog, title, text, mergedThumbUrl, mergedUrl, plainUrl, html))
        return false;
    SetPublishErrorKind(PublishErrorNone);
    return true;
}

bool CombinedBloggerAPIProvider::ParseLatestEntry(const std::string& feed, std::string& path,
                                                  std::string& title) {
    XmlTreeDoc doc;
    const XmlTreeNode* root = LoadAnswerXml(feed, doc) ? doc.FindChild("feed") : nullptr;
    if (!root)
        return false;
    std::string bestDate, bestPath, bestTitle;
    for (int i = 0; i < root->GetChildCount(); ++i) {
        const XmlTreeNode* entry = root->GetChildAt(i);
        if (!entry || entry->GetName() != "entry")
            continue;
        const XmlTreeNode* link = entry->FindChild("link");
        const std::string created = ChildValue(entry, "created");
        if (!link || created <= bestDate)
            continue;
        const std::string* href = link->GetAttrValue("href");
        const std::size_t atom = href ? href->find("/atom") : std::string::npos;
        if (atom == std::string::npos)
            continue;
        const std::string candidate = href->substr(atom);
        if (candidate.find_first_of(std::string(" \r\n\t\0", 5)) != std::string::npos)
            continue;
        bestDate = created;
        bestPath = candidate;
        bestTitle = ChildValue(entry, "title");
    }
    if (bestPath.empty())
        return false;
    path = bestPath;
    title = bestTitle;
    return true;
}

std::string CombinedBloggerAPIProvider::GetLatestEntryPath(Blog* blog, std::string* latestTitle) {
    HTTPRequest request;
    PrepareAtom(request);
    request.Path = "/atom/" + platform::UrlEncode(blog ? blog->GetId() : std::string());
    std::string body;
    if (!AnsweredOk(request.Get(body), request, PublishErrorStatus, body))
        return {};
    std::string path, title;
    if (!ParseLatestEntry(body, path, title))
        return {};
    if (latestTitle)
        *latestTitle = title;
    return path;
}

bool CombinedBloggerAPIProvider::DeleteLatestEntry(Blog* blog, const std::string& title) {
    std::string latestTitle;
    const std::string path = GetLatestEntryPath(blog, &latestTitle);
    // Only the refused post's copy is deleted: its title as sent (encoded) or as typed.
    if (path.empty() || (latestTitle != title && latestTitle != EncodeHtmlChars(title)))
        return false;
    HTTPRequest request;
    PrepareAtom(request);
    request.Path = path;
    std::string body;
    if (!request.Delete(body)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    if (request.StatusCode != 204) {
        ReportStatusFailure(PublishErrorStatus, request, body);
        return false;
    }
    return true;
}
