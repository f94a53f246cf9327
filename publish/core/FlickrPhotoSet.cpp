/*
 * Builds a set's page address on a given web host, or on the one the service settings name.
 */
#include "publish/core/FlickrPhotoSet.h"

#include "platform/HttpClient.h"

std::string FlickrPhotoSet::GetPageUrl(const ServiceHost& webHost) const {
    return ServiceSettings::Url(webHost, "/photos/me/sets/" + platform::UrlEncode(id));
}

std::string FlickrPhotoSet::GetPageUrl() const {
    return GetPageUrl(ServiceSettings::Host(ServiceSettings::kPhotoWebHost));
}
