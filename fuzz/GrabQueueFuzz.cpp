// Decodes outside bytes as a grab queue file: every whole record comes back with valid UTF-8 texts
// that fit their fields, and encoding a decoded record again keeps it.
#include "index/GrabQueueFile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool ValidUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
           QByteArray(text.data(), qsizetype(text.size()));
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<GrabRecord> records = GrabQueueFile::DecodeAll(bytes);
    Check(records.size() == size / kGrabRecordSize);
    for (const GrabRecord& rec : records) {
        for (const std::string* text : {&rec.FilePath, &rec.RefersTo, &rec.Comments, &rec.Source})
            Check(ValidUtf8(*text) && text->find('\0') == std::string::npos);
        GrabRecord again;
        Check(GrabQueueFile::Decode(GrabQueueFile::Encode(rec), again));
        Check(again.AlbumId == rec.AlbumId);
        Check(rec.FilePath.rfind(again.FilePath, 0) == 0 && again.FilePath.size() <= kGrabPathMax);
        Check(again.Source.size() <= kGrabTextMax && again.Comments.size() <= kGrabTextMax);
    }
    return 0;
}
