#include "annotation/JpegCarryOver.h"

#include "annotation/ExifRewriter.h"
#include "annotation/JpegSectionFile.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int kMarkerApp2 = 0xE2;
constexpr int kMarkerApp14 = 0xEE;
constexpr std::string_view kJfif("JFIF\0", 5);
constexpr std::string_view kJfxx("JFXX\0", 5);
constexpr std::string_view kExif("Exif\0\0", 6);
constexpr std::string_view kIcc("ICC_PROFILE\0", 12);
constexpr std::string_view kAdobe("Adobe", 5);

bool StartsWith(std::string_view body, std::string_view prefix) {
    return body.substr(0, prefix.size()) == prefix;
}

// Frame headers, Huffman, quantisation and arithmetic tables, restart interval, DNL, DHP, EXP and
// the start of scan: the encoder writes all of these anew.
bool IsCodingSegment(int marker) {
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDA && marker <= 0xDF);
}

bool IsFrameHeader(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::string Segment(int marker, std::string_view body) {
    const std::size_t n = body.size() + 2;
    std::string s{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    return s.append(body);
}

// Where the bytes after the end-of-image marker begin, or npos when the image data has no EOI.
// Segments between the scans of a progressive picture are stepped over by their length.
std::size_t AfterEndOfImage(std::string_view data) {
    std::size_t i = 0;
    while (i + 1 < data.size()) {
        if (static_cast<std::uint8_t>(data[i]) != 0xFF) {
            ++i;
            continue;
        }
        const int m = static_cast<std::uint8_t>(data[i + 1]);
        if (m == 0xFF) {
            ++i;
        } else if (m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
        } else if (m == 0xD9) {
            return i + 2;
        } else {
            if (i + 3 >= data.size())
                return std::string_view::npos;
            i += 2 + ((std::size_t(static_cast<std::uint8_t>(data[i + 2])) << 8) |
                      static_cast<std::uint8_t>(data[i + 3]));
        }
    }
    return std::string_view::npos;
}

// The data colour space named by the ICC profile whose first chunk this is; empty when unknown.
std::string_view IccColourSpace(std::string_view body) {
    constexpr std::size_t kAt = 14 + 16; // identifier, chunk number and count, then the header
    if (body.size() < kAt + 4 || static_cast<std::uint8_t>(body[12]) != 1)
        return {};
    return body.substr(kAt, 4);
}

// What the new encoding is: its components and its own APP0 and APP14 segments.
struct Fresh {
    int components = 0;
    std::uint32_t width = 0, height = 0;
    std::string jfif;  // the encoder's JFIF body
    std::string adobe; // the encoder's Adobe body
    bool icc = false;  // the encoder wrote a colour profile of the pixels
    std::string coding;
    std::string imageData;
};

bool ReadFresh(std::string_view encoded, Fresh& fresh) {
    JpegSectionFile table;
    if (!table.ReadSections(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size(),
                            JpegReadImage))
        return false;
    for (int i = 0; i + 1 < table.Count(); ++i) {
        const JpegSection& s = table.Section(i);
        const std::string_view body = s.Body();
        if (s.marker == JpegMarkerAPP0 && StartsWith(body, kJfif))
            fresh.jfif = body;
        else if (s.marker == kMarkerApp14 && StartsWith(body, kAdobe))
            fresh.adobe = body;
        else
            fresh.coding += Segment(s.marker, body);
        fresh.icc = fresh.icc || (s.marker == kMarkerApp2 && StartsWith(body, kIcc));
        if (IsFrameHeader(s.marker) && body.size() >= 6) {
            const auto byte = [&](std::size_t at) {
                return std::uint32_t{static_cast<std::uint8_t>(body[at])};
            };
            fresh.height = byte(1) << 8 | byte(2);
            fresh.width = byte(3) << 8 | byte(4);
            fresh.components = static_cast<int>(byte(5));
        }
    }
    fresh.imageData = table.Section(table.Count() - 1).Body();
    return true;
}

// An old Adobe segment fits pixels of the new encoding when its transform says what they are.
bool AdobeFits(std::string_view body, int components) {
    if (body.size() < 12)
        return false;
    const int transform = static_cast<std::uint8_t>(body[11]);
    return components == 1 || (components == 3 && transform == 1);
}

// The old JFIF's density unit and densities in the encoder's JFIF.
std::string WithDensity(std::string jfif, std::string_view old) {
    constexpr std::size_t kUnits = 7, kEnd = 12;
    if (jfif.size() >= kEnd && old.size() >= kEnd)
        jfif.replace(kUnits, kEnd - kUnits, old.substr(kUnits, kEnd - kUnits));
    return jfif;
}

// The old file's segments as they go into the new one; jfifAt is where the JFIF goes.
struct Carried {
    std::vector<std::string> segments;
    std::size_t jfifAt = 0;
    std::string oldJfif;
    bool adobeKept = false;
};

Carried CarrySegments(const JpegSectionFile& old, const Fresh& fresh) {
    Carried carried;
    bool jfifPlaced = false;
    bool iccFits = true;
    for (int i = 0; i + 1 < old.Count(); ++i) {
        const JpegSection& s = old.Section(i);
        const std::string_view space = s.marker == kMarkerApp2 && StartsWith(s.Body(), kIcc)
                                           ? IccColourSpace(s.Body())
                                           : std::string_view();
        if (!space.empty())
            iccFits = space == "RGB ";
    }
    for (int i = 0; i + 1 < old.Count(); ++i) {
        const JpegSection& s = old.Section(i);
        std::string body(s.Body());
        if (IsCodingSegment(s.marker))
            continue;
        if (s.marker == JpegMarkerAPP0 && StartsWith(body, kJfif)) {
            if (!jfifPlaced)
                carried.jfifAt = carried.segments.size();
            jfifPlaced = true;
            carried.oldJfif = body;
            continue;
        }
        if (s.marker == JpegMarkerAPP0 && StartsWith(body, kJfxx))
            continue;
        // The encoder's own profile of the pixels wins over the old one.
        if (s.marker == kMarkerApp2 && StartsWith(body, kIcc) && (!iccFits || fresh.icc))
            continue;
        if (s.marker == kMarkerApp14 && StartsWith(body, kAdobe)) {
            if (!fresh.adobe.empty() || !AdobeFits(body, fresh.components))
                continue;
            carried.adobeKept = true;
        }
        if (s.marker == JpegMarkerAPP1 && StartsWith(body, kExif))
            ExifRewriter::ForNewPixels(body, fresh.width, fresh.height);
        carried.segments.push_back(Segment(s.marker, body));
    }
    return carried;
}

} // namespace

bool JpegCarryOver::Merge(std::string_view oldJpeg, std::string_view encoded, std::string& out) {
    Fresh fresh;
    if (!ReadFresh(encoded, fresh))
        return false;
    JpegSectionFile old;
    const bool haveOld = old.ReadSections(reinterpret_cast<const std::uint8_t*>(oldJpeg.data()),
                                          oldJpeg.size(), JpegReadImage);
    Carried carried = haveOld ? CarrySegments(old, fresh) : Carried{};

    // The encoder's own colour markers: its Adobe segment wins; a JFIF only where no Adobe segment is.
    std::string markers;
    if (!fresh.adobe.empty())
        markers += Segment(kMarkerApp14, fresh.adobe);
    if (fresh.adobe.empty() && !carried.adobeKept && (fresh.components == 1 || fresh.components == 3)) {
        const std::string_view standard(reinterpret_cast<const char*>(JpegSectionFile::kDefaultJfif) + 4,
                                        sizeof JpegSectionFile::kDefaultJfif - 4);
        markers +=
            Segment(JpegMarkerAPP0,
                    WithDensity(fresh.jfif.empty() ? std::string(standard) : fresh.jfif, carried.oldJfif));
    }

    std::string result("\xFF\xD8", 2);
    for (std::size_t i = 0; i <= carried.segments.size(); ++i) {
        if (i == carried.jfifAt)
            result += markers;
        if (i < carried.segments.size())
            result += carried.segments[i];
    }
    result += fresh.coding;
    result += fresh.imageData;
    if (haveOld) {
        const std::string_view oldData = old.Section(old.Count() - 1).Body();
        const std::size_t trailing = AfterEndOfImage(oldData);
        if (trailing != std::string_view::npos)
            result.append(oldData.substr(trailing));
    }
    JpegSectionFile check;
    if (!check.ReadSections(result, JpegReadImage))
        return false;
    out = std::move(result);
    return true;
}
