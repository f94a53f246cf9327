// Reads outside bytes as every answer of the photo-sharing service: frob, sign-in, sets, photos,
// sizes, the month's upload use, tickets, notes, created sets, status, photo notes, the blog list
// and the error element. Each reader either refuses the text or gives records within their limits.

#include "publish/core/FlickrAnswers.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

template <class T>
void CheckStatus(const FlickrAnswer<T>& answer) {
    Check(answer.status != FlickrAnswerStatus::ServiceError || !answer.Ok());
    Check(answer.status == FlickrAnswerStatus::ServiceError || answer.errorMessage.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto error = ReadFlickrError(text);
    CheckStatus(error);
    CheckStatus(ReadFlickrFrob(text));
    CheckStatus(ReadFlickrAuth(text));
    CheckStatus(ReadFlickrTicketId(text));
    CheckStatus(ReadFlickrNoteAdded(text));
    CheckStatus(ReadFlickrCreatedSet(text));
    CheckStatus(ReadFlickrStat(text));

    const auto sets = ReadFlickrPhotosets(text);
    CheckStatus(sets);
    Check(sets.value.size() <= kFlickrMaxRecords);
    Check(sets.status == error.status || error.status == FlickrAnswerStatus::Ok);
    for (const char* container : {"photos", "photoset"}) {
        const auto photos = ReadFlickrPhotos(text, container);
        CheckStatus(photos);
        Check(photos.value.size() <= kFlickrMaxRecords);
    }
    CheckStatus(ReadFlickrSizes(text));

    const auto bandwidth = ReadFlickrBandwidth(text);
    CheckStatus(bandwidth);
    const std::string status = FormatFlickrUploadStatus(bandwidth.value);
    Check(status.empty() || (bandwidth.value.valid && bandwidth.value.max > 0 && bandwidth.value.used >= 0));

    const auto ticket = ReadFlickrTicket(text);
    CheckStatus(ticket);

    const auto info = ReadFlickrPhotoInfo(text);
    CheckStatus(info);
    Check(info.value.notes.size() <= kFlickrMaxRecords);

    const auto blogs = ReadFlickrBlogs(text);
    Check(blogs.status != FlickrAnswerStatus::ServiceError);
    Check(blogs.value.size() <= kFlickrMaxRecords);

    std::int64_t number = 0;
    if (!ParseFlickrNumber(text, number))
        Check(number == 0);
    return 0;
}
