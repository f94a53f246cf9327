#pragma once

#include "publish/core/FlickrPhoto.h"
#include "publish/core/FlickrPhotoSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Readers of the photo-sharing service's answers: text in, records out, nothing else touched. The
// root is the answer's first element whatever its name; children are found by exact name (the
// first of that name); a missing attribute reads as an empty text or 0. Numbers are decimal 64-bit
// values with an optional minus sign, read up to the first other character; one that overflows
// reads as 0 and is marked not valid where the reader says so. Lists keep at most 1,000 records.

enum class FlickrAnswerStatus {
    NotXml,       // no root element: a failed exchange for the caller
    ServiceError, // the root has an "err" child: code and message are set
    Missing,      // XML without the element the call looks for
    Ok,
};

template <class T>
struct FlickrAnswer {
    FlickrAnswerStatus status = FlickrAnswerStatus::NotXml;
    int errorCode = 0;
    std::string errorMessage; // as received
    T value{};

    bool Ok() const { return status == FlickrAnswerStatus::Ok; }
};

inline constexpr std::size_t kFlickrMaxRecords = 1000;

// A decimal number as the readers take it (no digit: 0); false, and 0, when it overflows.
bool ParseFlickrNumber(std::string_view text, std::int64_t& value);

struct FlickrAuth {
    bool hasUser = false;  // auth/user present
    bool hasToken = false; // auth/token present
    std::string nsid;
    std::string userName; // as received
    std::string token;
};

struct FlickrBandwidth {
    std::int64_t max = 0;
    std::int64_t used = 0;
    bool valid = false; // both numbers read without overflow
};

struct FlickrTicket {
    std::string photoId; // empty while the upload is not finished
    bool failed = false; // the service gave up on the upload or does not know the ticket
};

struct FlickrNote {
    std::int64_t x = 0, y = 0, w = 0, h = 0;
    std::string text;
};

struct FlickrPhotoInfo {
    std::vector<FlickrNote> notes;
    std::string description; // as received
};

struct FlickrBlogEntry {
    std::string id;
    std::string name;
    std::string url;
};

// The error element alone: ServiceError with code and message, else Ok (NotXml for no XML).
FlickrAnswer<bool> ReadFlickrError(std::string_view text);
// Text of root/"frob".
FlickrAnswer<std::string> ReadFlickrFrob(std::string_view text);
// root/"auth" with its "user" (nsid, username) and "token"; Missing without auth.
FlickrAnswer<FlickrAuth> ReadFlickrAuth(std::string_view text);
// The children of root/"photosets"; thumbnails left empty, titles and descriptions as received.
FlickrAnswer<std::vector<FlickrPhotoSet>> ReadFlickrPhotosets(std::string_view text);
// The children of root/<container> ("photoset" or "photos"); size addresses left empty.
FlickrAnswer<std::vector<FlickrPhoto>> ReadFlickrPhotos(std::string_view text, std::string_view container);
// The six size addresses from root/"sizes" (labels compared exactly, others ignored).
FlickrAnswer<std::array<std::string, FlickrPhoto::kSizeCount>> ReadFlickrSizes(std::string_view text);
// root/"user"/"bandwidth" attributes "max" and "used".
FlickrAnswer<FlickrBandwidth> ReadFlickrBandwidth(std::string_view text);
// Text of root/"ticketid".
FlickrAnswer<std::string> ReadFlickrTicketId(std::string_view text);
// The first root/"uploader"/"ticket": "photoid", and whether it failed ("complete" 2, "invalid" 1).
FlickrAnswer<FlickrTicket> ReadFlickrTicket(std::string_view text);
// Whether root/"note" is there (Missing otherwise).
FlickrAnswer<bool> ReadFlickrNoteAdded(std::string_view text);
// The "id" of root/"photoset".
FlickrAnswer<std::string> ReadFlickrCreatedSet(std::string_view text);
// Whether the root's "stat" is "ok", case ignored (Missing otherwise).
FlickrAnswer<bool> ReadFlickrStat(std::string_view text);
// root/"photo": the children of "notes" (Missing without "notes") and the text of "description".
FlickrAnswer<FlickrPhotoInfo> ReadFlickrPhotoInfo(std::string_view text);
// The children of root/"blogs": "id", "name", "url" as received. The error element is not looked at.
FlickrAnswer<std::vector<FlickrBlogEntry>> ReadFlickrBlogs(std::string_view text);

// "%d%% of month traffic used (%dMb of %dMb)"; empty when max is not above 0, a value is negative
// or the numbers were not read.
std::string FormatFlickrUploadStatus(const FlickrBandwidth& bandwidth);
