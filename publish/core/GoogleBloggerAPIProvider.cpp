/*
 * Talks to the blog service over HTTP. It signs in with an account name and password to get a
 * token, reads the user's blogs from an Atom feed, opens a web session, uploads pictures through
 * the service's upload page and posts an entry as Atom XML. Publish sets the order: it prepares
 * the HTML, opens the web session, uploads two pictures, then posts. Before each stage it sets a
 * publish step, and failures go through the shared failure reporting. The token that Login stores
 * is used by WebLogin and by the post.
 */
#include "publish/core/GoogleBloggerAPIProvider.h"

#include "annotation/XmlTreeDoc.h"
#include "export/core/PublishErrorState.h"
#include "platform/HTTPRequest.h"
#include "publish/core/AnswerXml.h"
#include "publish/core/AtomEntry.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BloggerPostHtml.h"
#include "publish/core/Post.h"
#include "publish/core/PublishFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The text between the two double quotes that follow pos; false when they are not both there.
bool DoubleQuotedAfter(const std::string& page, std::size_t pos, std::string& out) {
    // Searches for the opening quote from pos, then for the closing quote. For example,
    // `value="abc"` gives "abc". An opening quote with no closing one gives false.
    const std::size_t open = page.find('"', pos);
    const std::size_t close = open == std::string::npos ? open : page.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    out = page.substr(open + 1, close - open - 1);
    return true;
}

std::string HostText(const ServiceHost& host) {
    // The port is added only when it is positive, so the default port gives the bare host name.
    return host.port > 0 ? host.host + ":" + std::to_string(host.port) : host.host;
}

} // namespace

// Every request of this class shares the provider's cancel flag, so one cancel stops whichever
// request is running.
void GoogleBloggerAPIProvider::Prepare(HTTPRequest& request, const char* hostSetting) const {
    ServiceSettings::Prepare(request, ServiceSettings::Host(hostSetting));
    request.m_options.cancel = m_cancel;
}

void GoogleBloggerAPIProvider::AddTokenHeader(HTTPRequest& request) const {
    request.AddHeader("Authorization", "GoogleLogin auth=" + m_token);
}

// ---- sign-in and the blog list -----------------------------------------------------------------

std::string GoogleBloggerAPIProvider::ExtractAuthToken(const std::string& text) {
    // Reads the answer line by line and keeps the first line that starts with "Auth=". For
    // example, "SID=x\nAuth=abc\n" gives "abc". No such line gives an empty text.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, 5, "Auth=") == 0) {
            const std::string token = text.substr(start + 5, end - start - 5);
            // A token holding CR (for example from CRLF line ends) or NUL is refused as empty, so
            // it never goes into the Authorization header.
            if (token.find_first_of(std::string("\r\0", 2)) != std::string::npos)
                return {};
            return token;
        }
        start = end + 1;
    }
    return {};
}

// Only the user and password are used. The user is kept for the author of later posts.
std::shared_ptr<BlogCollection> GoogleBloggerAPIProvider::Login(const std::string&, const std::string&, int,
                                                                const std::string& user,
                                                                const std::string& password) {
    m_user = user;
    // The old token is dropped first, so a failed sign-in leaves the provider without one.
    m_token.clear();
    HTTPRequest signIn;
    Prepare(signIn, ServiceSettings::kBlogAccountHost);
    signIn.Path = "/accounts/ClientLogin";
    signIn.AddField("accountType", "HOSTED_OR_GOOGLE");
    signIn.AddField("Email", user);
    signIn.AddField("Passwd", password);
    signIn.AddField("service", "blogger");
    signIn.AddField("source", kSource);
    std::string answer;
    if (!signIn.PostForm(answer)) {
        ReportRequestFailure(PublishErrorSend, signIn);
        return nullptr;
    }
    // A non-200 answer is treated like one without a token, and the body is reported with the
    // status.
    const std::string token = signIn.StatusCode == 200 ? ExtractAuthToken(answer) : std::string();
    if (token.empty()) {
        ReportStatusFailure(PublishErrorStatus, signIn, answer);
        return nullptr;
    }
    m_token = token;

    HTTPRequest list;
    Prepare(list, ServiceSettings::kBlogWebHost);
    list.Path = "/feeds/default/blogs";
    AddTokenHeader(list);
    list.AddHeader("Content-Type", "application/atom+xml");
    std::string feed;
    if (!list.Get(feed)) {
        ReportRequestFailure(PublishErrorSend, list);
        return nullptr;
    }
    if (list.StatusCode != 200) {
        ReportStatusFailure(PublishErrorStatus, list, feed);
        return nullptr;
    }
    return ParseBlogsFeed(feed);
}

// Builds one Blog for each "entry" child of the feed. A single entry whose id lacks ".blog-" fails
// the whole list.
std::shared_ptr<BlogCollection> GoogleBloggerAPIProvider::ParseBlogsFeed(const std::string& text) {
    XmlTreeDoc doc;
    const XmlTreeNode* feed = LoadAnswerXml(text, doc) ? doc.FindChild("feed") : nullptr;
    if (!feed) {
        ReportFailure(PublishErrorAnswer, 0);
        return nullptr;
    }
    auto blogs = std::make_shared<BlogCollection>();
    // shared_from_this needs the provider itself to be owned by a shared_ptr.
    blogs->SetOwner(shared_from_this());
    for (int i = 0; i < feed->GetChildCount(); ++i) {
        const XmlTreeNode* entry = feed->GetChildAt(i);
        if (!entry || entry->GetName() != "entry")
            continue;
        const XmlTreeNode* id = entry->FindChild("id");
        const std::size_t mark = id ? id->GetValue().find(".blog-") : std::string::npos;
        if (mark == std::string::npos) {
            ReportFailure(PublishErrorAnswer, 0);
            return nullptr;
        }
        auto blog = std::make_unique<Blog>();
        // The id is whatever follows ".blog-". For example, "tag:x,1999:user-1.blog-42" gives
        // "42".
        blog->SetId(id->GetValue().substr(mark + 6));
        if (const XmlTreeNode* title = entry->FindChild("title"))
            blog->SetTitle(title->GetValue());
        for (int j = 0; j < entry->GetChildCount(); ++j) {
            const XmlTreeNode* link = entry->GetChildAt(j);
            if (!link || link->GetName() != "link")
                continue;
            const std::string* rel = link->GetAttrValue("rel");
            const std::string* href = link->GetAttrValue("href");
            if (!rel || !href)
                continue;
            // Each rel ending in "#post" sets the post address, and a later matching link replaces
            // an earlier one. Links without rel or href are ignored.
            if (EndsWith(*rel, "#post"))
                blog->SetPostUrl(*href);
            else if (*rel == "self")
                blog->SetSelfUrl(*href);
            else if (*rel == "alternate")
                blog->SetUrl(*href);
        }
        blogs->AddBlog(std::move(blog));
    }
    return blogs;
}

bool GoogleBloggerAPIProvider::WebLogin() {
    HTTPRequest request;
    Prepare(request, ServiceSettings::kBlogUploadHost);
    request.Path = "/loginz";
    // "d" names the upload host's https address, with its port when one is set, and "auth" carries
    // the sign-in token.
    request.AddField("d", "https://" + HostText(ServiceSettings::Host(ServiceSettings::kBlogUploadHost)));
    request.AddField("auth", m_token);
    std::string body;
    // Only a failed transfer is reported here; any status code counts as success.
    if (!request.Get(body)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    return true;
}

bool GoogleBloggerAPIProvider::WebLogout() {
    HTTPRequest request;
    Prepare(request, ServiceSettings::kBlogWebHost);
    request.AddHeader("Referer",
                      ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kBlogWebHost), "/home"));
    request.AddHeader("User-Agent", kBrowserAgent);
    request.Path = "/logout.do";
    std::string body;
    // AnsweredOk decides about both the transfer and the status; its failure is reported as
    // PublishErrorStatus with the body.
    if (!AnsweredOk(request.Get(body), request, PublishErrorStatus, body))
        return false;
    return true;
}

// ---- pictures ----------------------------------------------------------------------------------

std::string GoogleBloggerAPIProvider::ExtractSecurityToken(const std::string& page) {
    // Finds the first "securityToken", then the first "value" after it, then the quoted text after
    // that. If any of these is missing the result is empty.
    const std::size_t name = page.find("securityToken");
    const std::size_t value = name == std::string::npos ? name : page.find("value", name);
    std::string token;
    if (value == std::string::npos || !DoubleQuotedAfter(page, value, token))
        return {};
    return token;
}

bool GoogleBloggerAPIProvider::ParseUploadedImages(const std::string& page, std::string& thumbUrl,
                                                   std::string& pictureUrl) {
    // Each search starts after the one before, so thumbSrc must come before mainSrc. For example,
    // `var IMAGES = [{thumbSrc: "t.jpg", mainSrc: "m.jpg"}]` gives "t.jpg" and "m.jpg". A marker
    // found at position 0 counts as not found.
    const std::size_t images = page.find("var IMAGES");
    std::size_t thumbName =
        images == std::string::npos || images == 0 ? std::string::npos : page.find("thumbSrc", images);
    const std::size_t thumbColon = thumbName == std::string::npos ? thumbName : page.find(':', thumbName);
    const std::size_t mainName =
        thumbColon == std::string::npos ? thumbColon : page.find("mainSrc", thumbColon + 1);
    const std::size_t mainColon = mainName == std::string::npos ? mainName : page.find(':', mainName);
    std::string thumb, picture;
    // Each address is the first quoted text after its colon.
    if (mainColon == std::string::npos || !DoubleQuotedAfter(page, thumbColon + 1, thumb) ||
        !DoubleQuotedAfter(page, mainColon + 1, picture)) {
        ReportFailure(PublishErrorAnswer, 0);
        return false;
    }
    thumbUrl = thumb;
    pictureUrl = picture;
    return true;
}

bool GoogleBloggerAPIProvider::UploadImage(Blog* blog, const std::string& picturePath, std::string& thumbUrl,
                                           std::string& pictureUrl) {
    if (!blog)
        return false;
    // The GET of the upload form supplies the security token that the multipart post must carry.
    const std::string id = blog->GetId();
    HTTPRequest form;
    Prepare(form, ServiceSettings::kBlogUploadHost);
    form.Path = "/upload-image.g";
    form.AddField("blogID", id);
    std::string page;
    if (!form.Get(page)) {
        ReportRequestFailure(PublishErrorOpen, form);
        return false;
    }
    const std::string token = ExtractSecurityToken(page);

    // The picture is opened only to report a missing or unreadable file, with its errno, before
    // any upload; it is closed again at once.
    const int fd = ::open(picturePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportFailure(PublishErrorPictureFile, errno);
        return false;
    }
    ::close(fd);
    HTTPRequest request;
    const ServiceHost upload = ServiceSettings::Host(ServiceSettings::kBlogUploadHost);
    Prepare(request, ServiceSettings::kBlogUploadHost);
    request.AddHeader("Referer",
                      ServiceSettings::Url(upload, "/upload-image.g?blogID=" + platform::UrlEncode(id)));
    request.AddHeader("User-Agent", kBrowserAgent);
    request.Path = "/upload-image.do";
    request.UploadProgress = m_uploadProgress;
    request.UploadProgressData = m_uploadProgressData;
    request.AddPart("blogID", id);
    request.AddPart("image-web0", "");
    request.AddPart("postImagesPosition", "LEFT");
    request.AddPart("postImagesSize", "MEDIUM");
    request.AddPart("keepThisLayout", "true");
    request.AddPart("securityToken", token);
    request.AddPart("acceptTerms", "true");
    request.AddFilePart("image-file0", picturePath);
    std::string body;
    if (!request.PostMultipart(body)) {
        // A timeout gets its own failure kind; every other transfer failure is reported with the
        // request's details.
        const int code = FailureCode(request);
        if (code == kCodeTimedOut)
            ReportFailure(PublishErrorUploadTimeout, code);
        else
            ReportRequestFailure(PublishErrorUpload, request);
        return false;
    }
    return ParseUploadedImages(body, thumbUrl, pictureUrl);
}

// ---- posting -----------------------------------------------------------------------------------

bool GoogleBloggerAPIProvider::Publish(Blog* blog, Post* post) {
    if (!blog || !post)
        return false;
    // The post's HTML is prepared first: a missing or unfit template stops before any request.
    BloggerPostHtml html(PostHtmlStyle::Token);
    if (!html.Prepare(post->GetImagePath(), post->GetText()))
        return false;
    SetPublishStep(PublishStepWebLogin);
    if (!WebLogin())
        return false;
    SetPublishStep(PublishStepPictures);
    std::string plainThumb, plainUrl, mergedThumb, mergedUrl;
    // The plain picture is uploaded first and the merged one second. The first failure stops the
    // publish, and nothing is posted.
    if (!UploadImage(blog, post->GetImagePath(), plainThumb, plainUrl) ||
        !UploadImage(blog, post->GetMergedImagePath(), mergedThumb, mergedUrl))
        return false;
    ResetPublishError();
    SetPublishStep(PublishStepPost);
    std::string body;
    // The post uses the plain address, the merged address and the merged thumbnail. The plain
    // thumbnail is not used.
    if (!html.Fill(plainUrl, mergedUrl, mergedThumb, body)) {
        ReportFailure(PublishErrorAnswer, 0);
        return false;
    }
    return PostEntry(blog, post->GetTitle(), post->GetText(), mergedThumb, mergedUrl, plainUrl, body);
}

bool GoogleBloggerAPIProvider::PostEntry(Blog* blog, const std::string& title, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string& html) {
    AtomEntry entry;
    entry.title = title;
    entry.html = html;
    std::string xml;
    // The Atom entry names m_user as author. If the HTML cannot be built into the entry, the
    // failure is reported with a readable text.
    if (!entry.BuildAtom10(m_user, xml)) {
        ReportFailure(PublishErrorUnexpected, 0);
        SetPublishErrorText("The post's HTML is not well-formed");
        return false;
    }
    HTTPRequest request;
    Prepare(request, ServiceSettings::kBlogWebHost);
    // Without a blog the path is empty, and this is reported as a send failure without any
    // request.
    request.Path = blog ? blog->GetPostUrlPath() : std::string();
    AddTokenHeader(request);
    request.AddHeader("Content-Type", "application/atom+xml");
    std::string body;
    if (request.Path.empty() || !request.PostData(xml, body)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    // The service may answer a new entry with 201 or 200, and both count as posted.
    if (request.StatusCode != 201 && request.StatusCode != 200) {
        ReportStatusFailure(PublishErrorRefused, request, body);
        return false;
    }
    return true;
}

// Builds the same HTML as Publish. If Prepare or Fill fails, the result is an empty text.
std::string BuildGooglePostHtml(const std::string& picturePath, const std::string& plainUrl,
                                const std::string& mergedUrl, const std::string& mergedThumbUrl,
                                const std::string& text) {
    BloggerPostHtml post(PostHtmlStyle::Token);
    std::string html;
    if (post.Prepare(picturePath, text))
        post.Fill(plainUrl, mergedUrl, mergedThumbUrl, html);
    return html;
}
