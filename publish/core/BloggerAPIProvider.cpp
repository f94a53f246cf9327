/*
 * Implements the classic blog account client in the order a publication runs. Login stores the
 * server, path, port and credentials in members and reads the Atom blog feed. ParseBlogsFeed turns
 * that feed into a BlogCollection owned by this provider. Publish prepares the post HTML, signs in
 * through the web form, uploads the plain and annotated pictures and hands their addresses to
 * PostEntry. PrepareAtom sends the stored credentials to the account host, while PrepareWeb builds
 * browser-like requests with a Referer on a given host. Failures go to the shared publish error
 * state, and callers see only false, null or an empty string.
 */
#include "publish/core/BloggerAPIProvider.h"

#include "annotation/XmlTreeDoc.h"
#include "export/core/PublishErrorState.h"
#include "export/core/TextConversions.h"
#include "platform/HTTPRequest.h"
#include "publish/core/AnswerXml.h"
#include "publish/core/AtomEntry.h"
#include "publish/core/Blog.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BloggerPostHtml.h"
#include "publish/core/Post.h"
#include "publish/core/PublishFailure.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Accept header for every web-form request built by PrepareWeb; the Atom requests do not send it.
const char* const kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// Empty when the node has no href attribute, so a feed link without one gives a blog with an empty
// address rather than a failure.
std::string HrefOf(const XmlTreeNode* node) {
    const std::string* href = node->GetAttrValue("href");
    return href ? *href : std::string();
}

// The text between the next two apostrophes from pos; false when they are not both there.
bool QuotedAfter(const std::string& page, std::size_t& pos, std::string& out) {
    // The search starts at pos itself, and on success pos moves just past the closing apostrophe,
    // so consecutive calls read consecutive quoted strings; on failure pos is unchanged. Example:
    // page "['a','b']" with pos 1 gives "a" and pos 4, and a second call gives "b".
    const std::size_t open = page.find('\'', pos);
    if (open == std::string::npos)
        return false;
    const std::size_t close = page.find('\'', open + 1);
    if (close == std::string::npos)
        return false;
    out = page.substr(open + 1, close - open - 1);
    pos = close + 1;
    return true;
}

// Checks only that the file opens for reading, and closes the descriptor at once; error receives
// errno from the failed open for the PictureFile report.
bool CanReadFile(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

// Atom requests go to the account host, with the stored user and password as request options and
// the provider's cancel setting.
void BloggerAPIProvider::PrepareAtom(HTTPRequest& request) const {
    ServiceSettings::Prepare(request, AccountHost());
    request.AddHeader("User-Agent", "Plumavista");
    request.m_options.user = m_user;
    request.m_options.password = m_password;
    request.m_options.cancel = m_cancel;
}

// Web-form requests carry no user or password options and depend on WebLogin's earlier form post.
// The Referer is the host's address joined with refererPath.
void BloggerAPIProvider::PrepareWeb(HTTPRequest& request, const ServiceHost& host,
                                    const std::string& refererPath) const {
    ServiceSettings::Prepare(request, host);
    request.AddHeader("Accept", kAccept);
    request.AddHeader("Referer", ServiceSettings::Url(host, refererPath));
    request.AddHeader("User-Agent", kBrowserAgent);
    request.m_options.cancel = m_cancel;
}

// ---- sign-in and the blog list -----------------------------------------------------------------

std::shared_ptr<BlogCollection> BloggerAPIProvider::Login(const std::string& server, const std::string& path,
                                                          int port, const std::string& user,
                                                          const std::string& password) {
    // The members are set before the host check, so even a rejected server string stays in place
    // for later calls such as WebLogin and PrepareAtom.
    m_server = server;
    m_path = path;
    m_port = port;
    m_user = user;
    m_password = password;
    ServiceHost checked;
    // checked is discarded because the parse only validates server; a failure is reported as an
    // open error with code 0 before any request.
    if (!ServiceSettings::ParseHost(server, checked)) {
        ReportFailure(PublishErrorOpen, 0);
        return nullptr;
    }
    HTTPRequest request;
    PrepareAtom(request);
    request.Path = path;
    std::string body;
    if (!AnsweredOk(request.Get(body), request, PublishErrorStatus, body))
        return nullptr;
    return ParseBlogsFeed(body);
}

std::shared_ptr<BlogCollection> BloggerAPIProvider::ParseBlogsFeed(const std::string& text) {
    XmlTreeDoc doc;
    // A parse failure and a missing feed or userid element all end as the same answer failure.
    const XmlTreeNode* feed = LoadAnswerXml(text, doc) ? doc.FindChild("feed") : nullptr;
    const XmlTreeNode* userId = feed ? feed->FindChild("userid") : nullptr;
    if (!userId) {
        ReportFailure(PublishErrorAnswer, 0);
        return nullptr;
    }
    m_userId = userId->GetValue();
    auto blogs = std::make_shared<BlogCollection>();
    blogs->SetOwner(shared_from_this());
    // The feed is read by position: the first child is skipped, and each blog takes the next three
    // children. Those three are a post link, a self link carrying the title, and a view link.
    // Example: 7 children give (7-1)/3 = 2 blogs, at children 1-3 and 4-6; any leftover children
    // are ignored.
    const int count = (feed->GetChildCount() - 1) / 3;
    for (int i = 0; i < count; ++i) {
        const XmlTreeNode* first = feed->GetChildAt(1 + 3 * i);
        const XmlTreeNode* second = feed->GetChildAt(2 + 3 * i);
        const XmlTreeNode* third = feed->GetChildAt(3 + 3 * i);
        // A missing child discards the whole list rather than skipping one blog.
        if (!first || !second || !third) {
            ReportFailure(PublishErrorAnswer, 0);
            return nullptr;
        }
        auto blog = std::make_unique<Blog>();
        const std::string* title = second->GetAttrValue("title");
        blog->SetTitle(title ? *title : std::string());
        blog->SetPostUrl(HrefOf(first));
        blog->SetSelfUrl(HrefOf(second));
        blog->SetUrl(HrefOf(third));
        blogs->AddBlog(std::move(blog));
    }
    return blogs;
}

bool BloggerAPIProvider::WebLogin() {
    HTTPRequest request;
    PrepareWeb(request, AccountHost(), "/login.do");
    request.Path = "/login.do";
    // Encoded, so a password holding "&" or "=" arrives whole.
    request.AddField("destination", "");
    request.AddField("username", m_user);
    request.AddField("password", m_password);
    request.AddField("writeCookie", "true");
    std::string body;
    // Success depends only on the request and AnsweredOk; the returned page is not inspected.
    if (!AnsweredOk(request.PostForm(body), request, PublishErrorStatus, body))
        return false;
    return true;
}

// A GET of the logout page with the home page as Referer; the body is not inspected.
bool BloggerAPIProvider::WebLogout() {
    HTTPRequest request;
    PrepareWeb(request, AccountHost(), "/home");
    request.Path = "/logout.do";
    std::string body;
    if (!AnsweredOk(request.Get(body), request, PublishErrorStatus, body))
        return false;
    return true;
}

// ---- blog address ------------------------------------------------------------------------------

std::string BloggerAPIProvider::GetBlogUrl(const std::string& blogId) {
    // The posts page is on the web host and needs the form sign-in first; a failure at any step
    // returns an empty address with the error already reported.
    if (!WebLogin())
        return {};
    HTTPRequest request;
    const ServiceHost web = ServiceSettings::Host(ServiceSettings::kBlogWebHost);
    PrepareWeb(request, web, "/home");
    // The blog id is URL-encoded into the query, so an id containing & or = cannot add parameters.
    request.Path = "/posts.g?blogID=" + platform::UrlEncode(blogId);
    std::string body;
    // Sent as a POST with an empty body; failures here are classed as send errors, unlike the
    // sign-in's status errors.
    if (!AnsweredOk(request.PostData({}, body), request, PublishErrorSend, body))
        return {};
    return ExtractBlogViewUrl(body);
}

std::string BloggerAPIProvider::ExtractBlogViewUrl(const std::string& page) {
    const std::size_t nav = page.find("nav-viewblog");
    if (nav == std::string::npos)
        return {};
    const std::size_t href = page.find("href=", nav);
    if (href == std::string::npos || href + 7 > page.size())
        return {};
    const std::size_t end = page.find('"', href + 7);
    if (end == std::string::npos)
        return {};
    const std::string url = DecodeXmlReferences(page.substr(href + 6, end - href - 6));
    // A relative link or a value with any other scheme is dropped, so only http or https addresses
    // are returned.
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    return web ? url : std::string();
}

// A fixed address, the root of the configured status host; no request is made.
std::string BloggerAPIProvider::GetStatusUrl() {
    return ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kBlogStatusHost), "/");
}

// ---- pictures ----------------------------------------------------------------------------------

bool BloggerAPIProvider::UploadImage(Blog* blog, const std::string& picturePath, std::string& thumbUrl,
                                     std::string& pictureUrl) {
    // A null blog uploads with an empty blog id rather than failing.
    const std::string id = blog ? blog->GetId() : std::string();
    int error = 0;
    // The file is checked before any network traffic, so an unreadable picture is reported as
    // PictureFile with its errno, apart from upload errors.
    if (!CanReadFile(picturePath, error)) {
        ReportFailure(PublishErrorPictureFile, error);
        return false;
    }
    HTTPRequest request;
    const ServiceHost pictures = ServiceSettings::Host(ServiceSettings::kBlogPictureHost);
    PrepareWeb(request, pictures, "/upload-image.g?blogID=" + platform::UrlEncode(id));
    request.Path = "/upload-image.do";
    // The provider's progress callback and its data are passed on, so the caller sees the progress
    // of each picture.
    request.UploadProgress = m_uploadProgress;
    request.UploadProgressData = m_uploadProgressData;
    // Only blogID and the file part vary between calls; the other parts are fixed values.
    request.AddPart("blogID", id);
    request.AddPart("image-web0", "");
    request.AddPart("postImagesPosition", "none");
    request.AddPart("postImagesSize", "medium");
    request.AddPart("keepThisLayout", "on");
    request.AddPart("scribble", "Upload Image");
    request.AddFilePart("image-file0", picturePath);
    std::string body;
    if (!request.PostMultipart(body)) {
        // A timeout gets its own kind, UploadTimeout, with the code; every other transport failure
        // is reported from the request.
        const int code = FailureCode(request);
        if (code == kCodeTimedOut)
            ReportFailure(PublishErrorUploadTimeout, code);
        else
            ReportRequestFailure(PublishErrorUpload, request);
        return false;
    }
    // Only 200 counts as success; the body must then contain the IMAGES list.
    if (request.StatusCode != 200) {
        ReportStatusFailure(PublishErrorUpload, request, body);
        return false;
    }
    if (!ParseUploadedImages(body, thumbUrl, pictureUrl)) {
        ReportFailure(PublishErrorAnswer, 0);
        return false;
    }
    return true;
}

bool BloggerAPIProvider::ParseUploadedImages(const std::string& page, std::string& thumbUrl,
                                             std::string& pictureUrl) {
    // Finds the 'var IMAGES' marker and then the second '[' after it, and reads the next two
    // apostrophe-quoted strings as the thumbnail and then the picture. A marker at offset 0 is
    // treated like a missing one. Example: "var IMAGES = [['t.jpg','p.jpg']]" gives t.jpg and
    // p.jpg.
    const std::size_t images = page.find("var IMAGES");
    std::size_t pos = images == std::string::npos || images == 0 ? std::string::npos : page.find('[', images);
    if (pos != std::string::npos)
        pos = page.find('[', pos + 1);
    std::string thumb, picture;
    if (pos == std::string::npos || !QuotedAfter(page, ++pos, thumb) || !QuotedAfter(page, pos, picture)) {
        ReportFailure(PublishErrorAnswer, 0);
        return false;
    }
    // The outputs are written only on success, so a failed parse leaves the caller's strings as
    // they were.
    thumbUrl = thumb;
    pictureUrl = picture;
    return true;
}

// ---- posting -----------------------------------------------------------------------------------

bool BloggerAPIProvider::Publish(Blog* blog, Post* post) {
    if (!blog || !post)
        return false;
    // The post's HTML is prepared first: a missing or unfit template stops before any request.
    BloggerPostHtml html;
    if (!html.Prepare(post->GetImagePath(), post->GetText()))
        return false;

    // Each stage sets the publish step first, so a failure is reported under the stage where it
    // happened.
    SetPublishStep(PublishStepWebLogin);
    if (!WebLogin())
        return false;
    SetPublishStep(PublishStepPictures);
    std::string plainThumb, plainUrl, mergedThumb, mergedUrl;
    // The plain picture and then its annotated (merged) copy are uploaded; the first failure stops
    // before the second upload.
    if (!UploadImage(blog, post->GetImagePath(), plainThumb, plainUrl) ||
        !UploadImage(blog, post->GetMergedImagePath(), mergedThumb, mergedUrl))
        return false;
    // Clears the error state left by the earlier stages before the post step begins.
    ResetPublishError();
    SetPublishStep(PublishStepPost);
    std::string body;
    // Fill fails on an address that is not http(s) or on a template it cannot fill; both are
    // reported as an answer error.
    if (!html.Fill(plainUrl, mergedUrl, body)) {
        ReportFailure(PublishErrorAnswer, 0);
        return false;
    }
    // Every address is passed on, so an override of PostEntry has them, even though this class
    // reads only blog, title and html.
    return PostEntry(blog, post->GetTitle(), post->GetText(), mergedThumb, mergedUrl, plainUrl, body);
}

bool BloggerAPIProvider::PostEntry(Blog* blog, const std::string& title, const std::string&,
                                   const std::string&, const std::string&, const std::string&,
                                   const std::string& html) {
    AtomEntry entry;
    entry.title = title;
    // issued is the current time from the system clock as a time_t.
    entry.issued = std::time(nullptr);
    entry.generatorUrl = ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kProductHost), "/");
    entry.html = html;
    std::string xml;
    // A Build failure stops before any request is made.
    if (!entry.Build(xml)) {
        ReportFailure(PublishErrorUnexpected, 0);
        SetPublishErrorText("The post's HTML is not well-formed");
        return false;
    }
    HTTPRequest request;
    PrepareAtom(request);
    // Without a blog or a post path, the request has no path and is reported as a send failure
    // without being sent.
    request.Path = blog ? blog->GetPostUrlPath() : std::string();
    request.AddHeader("Content-Type", "application/xml");
    std::string body;
    if (request.Path.empty() || !request.PostData(xml, body)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    // A status of 0 after a send that returned true is treated as an unreadable answer.
    if (request.StatusCode == 0) {
        ReportFailure(PublishErrorAnswer, 0);
        return false;
    }
    // Both 200 and 201 count as posted.
    if (request.StatusCode != 200 && request.StatusCode != 201) {
        ReportStatusFailure(PublishErrorRefused, request, body);
        return false;
    }
    return true;
}

bool BloggerAPIProvider::PostFromFile(Blog* blog, const std::string& htmlPath, const std::string& title,
                                      const std::string& text, std::string& answer) {
    // Reads at most the first 20000 bytes, using a pre-sized buffer trimmed to gcount after a
    // short read. Example: a 3000-byte file fails the stream with gcount 3000, so fileText keeps
    // 3000 bytes; a file of 20000 bytes or more keeps exactly 20000. A missing file gives an empty
    // string, not an error.
    std::string fileText(20000, '\0');
    std::ifstream in(htmlPath, std::ios::binary);
    in.read(fileText.data(), std::streamsize(fileText.size()));
    fileText.resize(std::size_t(in ? fileText.size() : std::size_t(in.gcount())));
    AtomEntry entry;
    entry.title = title;
    entry.issued = std::time(nullptr);
    entry.generatorUrl = ServiceSettings::Url(ServiceSettings::Host(ServiceSettings::kProductHost), "/");
    // The note text is appended as its own paragraph after the file's HTML.
    entry.html = fileText + "<p>" + NoteTextToHtml(text, false, false) + "</p>";
    std::string xml;
    if (!entry.Build(xml)) {
        ReportFailure(PublishErrorUnexpected, 0);
        return false;
    }
    HTTPRequest request;
    PrepareAtom(request);
    request.Path = blog ? blog->GetPostUrlPath() : std::string();
    request.AddHeader("Content-Type", "application/xml");
    // answer receives the service's reply body for the caller.
    if (request.Path.empty() || !request.PostData(xml, answer)) {
        ReportRequestFailure(PublishErrorSend, request);
        return false;
    }
    if (request.StatusCode != 200 && request.StatusCode != 201) {
        ReportStatusFailure(PublishErrorRefused, request, answer);
    }
    return true;
}
