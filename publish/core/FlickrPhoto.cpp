/*
 * Looks up a photo's stored size addresses by index and builds the square-image address on an
 * image host, either one passed in or the host the service settings name.
 */
#include "publish/core/FlickrPhoto.h"

#include "platform/HttpClient.h"

const std::array<const char*, FlickrPhoto::kSizeCount> FlickrPhoto::kSizeLabels = {
    "Square", "Thumbnail", "Small", "Medium", "Large", "Original"};

std::string FlickrPhoto::GetSizeUrl(int index) const {
    // A negative or too-large index gives an empty text and never reads outside sizeUrls.
    return index >= 0 && index < kSizeCount ? sizeUrls[std::size_t(index)] : std::string();
}

std::string FlickrPhoto::GetSquareUrl(const ServiceHost& imageHost) const {
    return ServiceSettings::Url(imageHost, "/" + std::to_string(server) + "/" + platform::UrlEncode(id) + "_" +
                                               platform::UrlEncode(secret) + "_s.jpg");
}

std::string FlickrPhoto::GetSquareUrl() const {
    return GetSquareUrl(ServiceSettings::Host(ServiceSettings::kPhotoImageHost));
}
