/*
 * Builds and signs the named parameter lists sent to the photo-sharing service, and keeps its
 * token in the secret store. A FlickrCall collects parameters in order and may mark one position
 * for the signature. Signed copies the list and inserts api_sig there, computed by
 * FlickrSignature, and ToQuery or ToParts hand the result to an HTTPRequest. The factory functions
 * fix the parameter set of each auth call, and FlickrAuthorizationUrl signs the same three values
 * it writes into the authorization address.
 */
#include "publish/core/FlickrCall.h"

#include "annotation/TextEncodings.h"
#include "platform/HTTPRequest.h"
#include "platform/SecretStore.h"
#include "publish/core/FlickrSettings.h"

#include <algorithm>

namespace {

constexpr const char* kSignatureName = "api_sig";
constexpr const char* kTokenName = "Token";

} // namespace

// Appends in call order; a repeated name is kept as a further parameter, and both copies are
// signed.
FlickrCall& FlickrCall::Add(const std::string& name, const std::string& value) {
    m_params.emplace_back(name, value);
    return *this;
}

FlickrCall& FlickrCall::Add(const std::string& name, std::int64_t value) {
    return Add(name, std::to_string(value));
}

// Marks where api_sig goes in the sent list, as the count of parameters added so far; calling it
// again moves the mark. The place does not change the signature, which is taken over sorted names.
FlickrCall& FlickrCall::AddSignature() {
    m_signatureAt = int(m_params.size());
    return *this;
}

std::string FlickrSignature(const std::string& sharedSecret, std::vector<FlickrCall::Param> params) {
    // Any api_sig already present is dropped so the signature never covers itself.
    std::erase_if(params, [](const FlickrCall::Param& p) { return p.first == kSignatureName; });
    // std::string compares bytes as unsigned char: ascending byte order.
    std::stable_sort(params.begin(), params.end(),
                     [](const FlickrCall::Param& a, const FlickrCall::Param& b) { return a.first < b.first; });
    // Example: secret s with method=x added before api_key=k hashes "sapi_keykmethodx". The stable
    // sort keeps repeated names in the order they were added.
    std::string text = sharedSecret;
    for (const auto& [name, value] : params)
        text += name + value;
    try {
        return Md5HexOfString(text);
    } catch (int) {
        return {}; // no digest: the service refuses the call
    }
}

std::string FlickrCall::Signature(const std::string& sharedSecret) const {
    return FlickrSignature(sharedSecret, m_params);
}

std::vector<FlickrCall::Param> FlickrCall::Signed(const std::string& sharedSecret) const {
    std::vector<Param> params = m_params;
    // Without AddSignature, the list goes out unsigned.
    if (m_signatureAt >= 0)
        params.insert(params.begin() + m_signatureAt, Param(kSignatureName, Signature(sharedSecret)));
    return params;
}

void FlickrCall::ToQuery(HTTPRequest& request, const std::string& sharedSecret) const {
    // Query fields are sent URL-encoded; ToParts leaves the request's encoding setting as it was.
    request.EncodeValues = true;
    for (const auto& [name, value] : Signed(sharedSecret))
        request.AddField(name, value);
}

void FlickrCall::ToParts(HTTPRequest& request, const std::string& sharedSecret) const {
    for (const auto& [name, value] : Signed(sharedSecret))
        request.AddPart(name, value);
}

std::string FlickrAuthorizationUrl(const FlickrSettings& settings, const std::string& frob) {
    FlickrCall call;
    call.Add("api_key", settings.apiKey).Add("perms", "write").Add("frob", frob);
    // The address is written out by hand with the same three values the call signs, so the two
    // have to stay in step.
    return ServiceSettings::Url(settings.authHost, "/services/auth/") + "?api_key=" +
           platform::UrlEncode(settings.apiKey) + "&perms=write&frob=" + platform::UrlEncode(frob) +
           "&api_sig=" + call.Signature(settings.sharedSecret);
}

FlickrCall FlickrSignedCall(const std::string& apiKey, const std::string& token, const std::string& method) {
    FlickrCall call;
    call.Add("api_key", apiKey).AddSignature().Add("auth_token", token).Add("method", method);
    return call;
}

FlickrCall FlickrFrobCall(const std::string& apiKey) {
    FlickrCall call;
    call.Add("api_key", apiKey).AddSignature().Add("method", "flickr.auth.getFrob");
    return call;
}

FlickrCall FlickrTokenCall(const std::string& apiKey, const std::string& frob) {
    FlickrCall call;
    call.Add("api_key", apiKey).AddSignature().Add("frob", frob).Add("method", "flickr.auth.getToken");
    return call;
}

FlickrCall FlickrCheckTokenCall(const std::string& apiKey, const std::string& token) {
    FlickrCall call;
    // Here api_sig is marked last; only its place in the sent list differs from the other calls.
    call.Add("api_key", apiKey).Add("auth_token", token).Add("method", "flickr.auth.checkToken").AddSignature();
    return call;
}

std::string LoadFlickrToken(const std::string& key) {
    std::string token;
    // A failed load yields an empty token whatever LoadSecret left behind; Login then sends it to
    // CheckToken.
    if (!platform::LoadSecret(key, kTokenName, token))
        token.clear();
    return token;
}

bool StoreFlickrToken(const std::string& key, const std::string& token) {
    return platform::StoreSecret(key, kTokenName, token);
}

bool DeleteFlickrToken(const std::string& key) {
    return platform::DeleteSecret(key, kTokenName);
}
