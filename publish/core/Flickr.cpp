#include "publish/core/Flickr.h"

#include "annotation/TextEncodings.h"
#include "publish/core/FlickrCall.h"
#include "publish/core/PublishFailure.h"

namespace {

// The token sits beside the program's top-level settings.
const char* const kTokenKey = "";

} // namespace

Flickr::Flickr() : m_settings(FlickrSettings::Read()) {}

Flickr::~Flickr() = default;

void Flickr::SetAuthCallback(FlickrAuthCallback callback, void* userData) {
    m_authCallback = callback;
    m_authUserData = userData;
}

void Flickr::SetProgressCallback(ProgressCallback callback, void* userData) {
    m_progress = callback;
    m_progressData = userData;
}

bool Flickr::Cancelled() const {
    return m_cancel && m_cancel->load();
}

FlickrCall Flickr::SignedCall(const std::string& method) const {
    return FlickrSignedCall(m_settings.apiKey, m_token, method);
}

bool Flickr::Exchange(const FlickrCall& call, Form form, std::string& body) {
    HTTPRequest request;
    ServiceSettings::Prepare(request, m_settings.apiHost);
    request.m_options.cancel = m_cancel;
    request.Path = kRestPath;
    bool answered = false;
    if (form == Form::Query) {
        call.ToQuery(request, m_settings.sharedSecret);
        answered = request.Get(body);
    } else {
        call.ToParts(request, m_settings.sharedSecret);
        answered = request.PostMultipart(body);
    }
    m_noAnswer = {};
    if (!answered)
        m_noAnswer = {request.m_lastResult, RequestHostText(request), request.ErrorText};
    return answered;
}

// ---- sign-in ---------------------------------------------------------------------------------------

std::string Flickr::LoadToken() {
    return LoadFlickrToken(kTokenKey);
}

bool Flickr::SaveToken() {
    return StoreFlickrToken(kTokenKey, m_token);
}

bool Flickr::Login() {
    ClearError();
    m_declined = false;
    m_token = LoadToken();
    if (CheckToken(m_token))
        return true;
    // A missing or stale token is no failure of its own: what the service says next is.
    ClearError();
    // Without a frob there is no page the user could authorize: asking would only loop.
    const std::string frob = GetFrob();
    if (frob.empty())
        return false;
    m_token = GetToken(frob);
    if (!m_token.empty())
        return SaveToken();
    if (m_refused) {
        m_refused = false;
        m_declined = true;
        return false;
    }
    return true;
}

void Flickr::Logout() {
    HTTPRequest request;
    ServiceSettings::Prepare(request, m_settings.apiHost);
    request.m_options.cancel = m_cancel;
    request.Path = "/logout.gne";
    std::string ignored;
    request.Get(ignored);
    m_token.clear();
    m_userName.clear();
    m_userId.clear();
    DeleteFlickrToken(kTokenKey);
}

bool Flickr::CheckToken(const std::string& token) {
    m_userId.clear();
    m_userName.clear();
    std::string body;
    if (!Exchange(FlickrCheckTokenCall(m_settings.apiKey, token), Form::Query, body))
        return false;
    const FlickrAnswer<FlickrAuth> answer = ReadFlickrAuth(body);
    if (!Accept(answer) || !answer.value.hasUser)
        return false;
    m_userId = answer.value.nsid;
    m_userName = answer.value.userName;
    return true;
}

std::string Flickr::GetFrob() {
    std::string body;
    if (!Exchange(FlickrFrobCall(m_settings.apiKey), Form::Query, body))
        return {};
    const FlickrAnswer<std::string> answer = ReadFlickrFrob(body);
    return Accept(answer) ? answer.value : std::string();
}

std::string Flickr::GetAuthorizationUrl(const std::string& frob) const {
    return FlickrAuthorizationUrl(m_settings, frob);
}

bool Flickr::ShowAuthorizationUrl(const std::string& frob) {
    return m_authCallback ? m_authCallback(m_authUserData, GetAuthorizationUrl(frob)) : false;
}

std::string Flickr::GetToken(const std::string& frob) {
    if (!ShowAuthorizationUrl(frob)) {
        m_refused = true;
        return {};
    }
    m_refused = false;
    std::string body;
    if (!Exchange(FlickrTokenCall(m_settings.apiKey, frob), Form::Query, body))
        return {};
    const FlickrAnswer<FlickrAuth> answer = ReadFlickrAuth(body);
    if (!Accept(answer) || !answer.value.hasUser)
        return {};
    m_userId = answer.value.nsid;
    m_userName = Utf8ToAnsi(answer.value.userName);
    return answer.value.token;
}

std::string Flickr::GetUploadStatus() {
    ClearError();
    std::string body;
    if (!Exchange(SignedCall("flickr.people.getUploadStatus"), Form::Query, body))
        return {};
    const FlickrAnswer<FlickrBandwidth> answer = ReadFlickrBandwidth(body);
    return Accept(answer) ? FormatFlickrUploadStatus(answer.value) : std::string();
}

// ---- queries ---------------------------------------------------------------------------------------

bool Flickr::GetSets() {
    ClearError();
    std::string body;
    if (!Exchange(SignedCall("flickr.photosets.getList"), Form::Query, body))
        return false;
    FlickrAnswer<std::vector<FlickrPhotoSet>> answer = ReadFlickrPhotosets(body);
    if (!Accept(answer))
        return false;
    for (FlickrPhotoSet& set : answer.value) {
        if (Cancelled())
            return false;
        set.title = Utf8ToAnsi(set.title);
        set.description = Utf8ToAnsi(set.description);
        FlickrPhoto primary;
        primary.id = std::to_string(set.primaryPhotoId);
        if (GetPhotoSizes(primary))
            set.thumbnailUrl = primary.GetSizeUrl(0);
    }
    m_sets = std::move(answer.value);
    return true;
}

bool Flickr::QueryPhotos(const FlickrCall& call, std::string_view container) {
    ClearError();
    std::string body;
    if (!Exchange(call, Form::Query, body))
        return false;
    FlickrAnswer<std::vector<FlickrPhoto>> answer = ReadFlickrPhotos(body, container);
    if (!Accept(answer))
        return false;
    for (FlickrPhoto& photo : answer.value)
        photo.title = Utf8ToAnsi(photo.title);
    m_photos = std::move(answer.value);
    return true;
}

bool Flickr::GetSetPhotos(const std::string& setId) {
    if (setId == "-1")
        return GetPhotosNotInSet();
    FlickrCall call = SignedCall("flickr.photosets.getPhotos");
    call.Add("photoset_id", setId);
    return QueryPhotos(call, "photoset");
}

bool Flickr::GetPhotosNotInSet() {
    FlickrCall call = SignedCall("flickr.photos.getNotInSet");
    call.Add("per_page", 500);
    return QueryPhotos(call, "photos");
}

bool Flickr::GetPhotoSizes(FlickrPhoto& photo) {
    photo.sizeUrls = {};
    FlickrCall call = SignedCall("flickr.photos.getSizes");
    call.Add("photo_id", photo.id);
    std::string body;
    if (!Exchange(call, Form::Query, body))
        return false;
    const auto answer = ReadFlickrSizes(body);
    if (!Accept(answer))
        return false;
    photo.sizeUrls = answer.value;
    return true;
}

FlickrPhotoSet Flickr::GetSetAt(int index) const {
    return index >= 0 && index < GetSetCount() ? m_sets[std::size_t(index)] : FlickrPhotoSet();
}

FlickrPhotoSet Flickr::FindSet(const std::string& id) const {
    for (const FlickrPhotoSet& set : m_sets) {
        if (set.id == id)
            return set;
    }
    return {};
}

FlickrPhoto Flickr::GetPhotoAt(int index) const {
    return index >= 0 && index < GetPhotoCount() ? m_photos[std::size_t(index)] : FlickrPhoto();
}
