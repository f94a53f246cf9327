// Outside bytes as an annotation packet: loaded from a picture's APP9 segment and handed to the
// note directly, then read, edited, turned and saved. Nothing may crash or grow without bound.
#include "annotation/CQuillNote.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string Segment(uint8_t marker, const std::string& body) {
    const size_t len = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(len >> 8),
                       static_cast<char>(len & 0xFF)} +
           body;
}

std::string JpegWith(const std::string& packet) {
    std::string jpeg = "\xFF\xD8";
    jpeg += Segment(0xE9, packet);
    jpeg += Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
    jpeg += "\x12\x34\xFF\xD9";
    return jpeg;
}

void Exercise(CQuillNote& note) {
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(800, 600);
    const int32_t count = note.GetTagCount();
    for (int32_t i = 0; i < count && i < 16; ++i) {
        TagInfo tag;
        note.GetTag(i, tag);
    }
    CaptionInfo caption;
    note.GetCaption(caption);
    LOGFONT font;
    note.GetTagFont(font);
    note.GetCaptionFont(font);
    note.GetTagColor();
    note.GetCaptionTransparency();
    note.GetMatte();
    note.GetVersion();
    note.HasAnnotation();
    note.RotateLeft();
    note.RotateRight();
    TagInfo added;
    added.text = "fuzz \"text\" \\ & <";
    added.region = {1, 2, 3, 4, RegionKindRect};
    note.AddTag(added);
    note.UpdateTag(added, 0);
    note.SetCaption(CaptionInfo{1, 2, 3, 4, "c"});
    note.SetMatte(-1, -1, 900, 700, false);
    std::string out;
    note.SaveToJpegBytes(JpegWith(""), out, true);
    note.RemoveTag(0);
    note.Clear();
}

// Outside text in every place a user can type: it must never break the packet.
void CheckTexts(const std::string& text) {
    CQuillNote note;
    note.SetImageSize(1600, 1200);
    TagInfo tag;
    tag.text = text;
    tag.width = 10;
    tag.height = 10;
    if (!note.AddTag(tag) || !note.SetCaption(CaptionInfo{1, 2, 3, 4, text}))
        return;
    LOGFONT font;
    text.copy(font.lfFaceName, LF_FACESIZE - 1);
    note.SetTagFont(font);
    note.SetStyle("pvx:x", text);
    std::string saved;
    if (!note.SaveToJpegBytes(JpegWith(""), saved, false))
        return;
    CQuillNote back;
    TagInfo read;
    LOGFONT readFont;
    if (!back.LoadFromBytes(saved, true) || back.GetTagCount() != 1 || !back.GetTag(0, read) ||
        !back.GetTagFont(readFont))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000)
        return 0;
    const std::string packet(reinterpret_cast<const char*>(data), size);
    {
        CQuillNote note;
        note.SetPacketText(packet);
        Exercise(note);
    }
    if (size <= 4096)
        CheckTexts(packet);
    if (size <= 65533) {
        CQuillNote note;
        if (note.LoadFromBytes(JpegWith(packet), false))
            Exercise(note);
    }
    return 0;
}
