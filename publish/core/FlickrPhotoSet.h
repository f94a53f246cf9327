#pragma once

#include "publish/core/ServiceSettings.h"

#include <cstdint>
#include <string>

// One of the user's sets as the service lists it. A record copied by value; an empty one has empty
// texts and zero numbers.
struct FlickrPhotoSet {
    std::string id;
    std::int64_t primaryPhotoId = 0;
    std::string thumbnailUrl; // the "Square" size of the primary photo
    std::string secret;
    std::int64_t server = 0;
    std::int64_t photoCount = 0;
    std::string title;
    std::string description;

    // https address of the set's page on the web host: "/photos/me/sets/<id>", the id percent-encoded.
    std::string GetPageUrl(const ServiceHost& webHost) const;
    std::string GetPageUrl() const;
};
