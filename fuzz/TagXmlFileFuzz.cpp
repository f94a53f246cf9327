// Outside bytes as a tag XML file: the sizes it records are scanned from the text, and a text the
// import takes is refitted to a picture as the import does (view size, stored size, rebuilt packet,
// mat). Nothing may crash, and every size found must lie in 1..1,000,000 or be absent.
#include "annotation/AnnotationPacket.h"
#include "annotation/CQuillNote.h"
#include "annotation/TagXmlFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckSize(int32_t v) {
    if (v != 0 && (v < 1 || v > 1000000))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size < kTagXmlReadLimit ? size : kTagXmlReadLimit);
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    const TagXmlSizes s = ReadTagXmlSizes(text);
    CheckSize(s.viewX);
    CheckSize(s.viewY);
    CheckSize(s.imageX);
    CheckSize(s.imageY);
    if (!IsNotePacket(text))
        return 0;
    CQuillNote note;
    note.SetPacketText(text);
    note.SetDisplaySize(640, 480);
    const bool fromStored = s.imageX != 0 && s.imageY != 0;
    note.SetStoredImageSize(fromStored ? s.imageX : 640, fromStored ? s.imageY : 480);
    note.SetImageSize(s.viewX != 0 && s.viewY != 0 ? s.viewX : 640, s.viewY != 0 ? s.viewY : 480);
    note.RebuildPacket(fromStored);
    note.GetMatte();
    TagInfo tag;
    for (int32_t i = 0; i < note.GetTagCount() && i < 16; ++i)
        note.GetTag(i, tag);
    return 0;
}
