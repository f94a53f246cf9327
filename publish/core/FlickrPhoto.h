#pragma once

#include "publish/core/ServiceSettings.h"

#include <array>
#include <cstdint>
#include <string>

// One photo as the service lists it, with the addresses of its six sizes once GetPhotoSizes filled
// them. A record copied by value.
struct FlickrPhoto {
    // The size labels in the order of the addresses.
    static constexpr int kSizeCount = 6;
    static const std::array<const char*, kSizeCount> kSizeLabels; // "Square" ... "Original"

    std::string id;
    std::string secret;
    std::int64_t server = 0;
    std::string title;
    std::array<std::string, kSizeCount> sizeUrls;

    // The address of size index 0 ("Square") to 5 ("Original"); empty for another index.
    std::string GetSizeUrl(int index) const;
    // https address of the 75 x 75 square image on the image host: "/<server>/<id>_<secret>_s.jpg",
    // id and secret percent-encoded.
    std::string GetSquareUrl(const ServiceHost& imageHost) const;
    std::string GetSquareUrl() const;
};
