#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class HTTPRequest;
struct FlickrSettings;

// One call of the photo-sharing service's REST interface: its parameters in the order they are sent,
// with the place of the signature among them. Values are the raw texts (UTF-8, decimal numbers); the
// signature is taken over them, while the request forms carry them percent-encoded (query) or as
// separate multipart parts, so no value can add a parameter.
class FlickrCall {
public:
    using Param = std::pair<std::string, std::string>;

    FlickrCall& Add(const std::string& name, const std::string& value);
    FlickrCall& Add(const std::string& name, std::int64_t value);
    // api_sig goes here when the call is sent.
    FlickrCall& AddSignature();

    // Md5HexOfString of the shared secret followed by every other parameter's name and value, sorted
    // by name in ascending byte order, without separators.
    std::string Signature(const std::string& sharedSecret) const;
    // The parameters to send: api_sig filled in at its place.
    std::vector<Param> Signed(const std::string& sharedSecret) const;

    // Query form: every parameter as a percent-encoded field of a GET.
    void ToQuery(HTTPRequest& request, const std::string& sharedSecret) const;
    // Form form: every parameter as one multipart text part.
    void ToParts(HTTPRequest& request, const std::string& sharedSecret) const;

    const std::vector<Param>& Params() const { return m_params; }

private:
    std::vector<Param> m_params;
    int m_signatureAt = -1;
};

// The signing rule over a list of (name, value) pairs; an "api_sig" among them is left out.
std::string FlickrSignature(const std::string& sharedSecret, std::vector<FlickrCall::Param> params);

// https address of the authorization page for a frob on the authorization host, with write
// permission, signed over api_key, frob and perms; the values percent-encoded.
std::string FlickrAuthorizationUrl(const FlickrSettings& settings, const std::string& frob);

// A call of a signed-in method: api_key, api_sig, auth_token, method.
FlickrCall FlickrSignedCall(const std::string& apiKey, const std::string& token, const std::string& method);
// The sign-in calls both photo-sharing clients make, with the parameters in the order sent.
FlickrCall FlickrFrobCall(const std::string& apiKey);
FlickrCall FlickrTokenCall(const std::string& apiKey, const std::string& frob);
FlickrCall FlickrCheckTokenCall(const std::string& apiKey, const std::string& token);

// A token kept in the secret store under a settings key as the value "Token"; empty when none can be
// read (a plain value of an older version is read and moved into the store).
std::string LoadFlickrToken(const std::string& key);
bool StoreFlickrToken(const std::string& key, const std::string& token);
bool DeleteFlickrToken(const std::string& key);
