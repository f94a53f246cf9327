// Outside bytes as an annotation packet: handed to the note directly, or loaded from a picture's
// APP9 segment, then read and put through one sequence of edits; or typed as tag, caption, font and
// style texts, which must never break the packet. The first byte picks the way in, the second the
// edits, so each input costs one parse per edit it asks for. Nothing may crash or grow without bound.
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

void Read(CQuillNote& note) {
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
}

// One edit per bit of edits, in a fixed order.
void Exercise(CQuillNote& note, unsigned edits) {
    note.SetImageSize(1600, 1200);
    note.SetDisplaySize(800, 600);
    Read(note);
    if (edits & 0x01)
        note.RotateLeft();
    if (edits & 0x02)
        note.RotateRight();
    if (edits & 0x04) {
        TagInfo added;
        added.text = "fuzz \"text\" \\ & <";
        added.region = {1, 2, 3, 4, RegionKindRect};
        note.AddTag(added);
        note.UpdateTag(added, 0);
    }
    if (edits & 0x08)
        note.SetCaption(CaptionInfo{1, 2, 3, 4, "c"});
    if (edits & 0x10)
        note.SetMatte(-1, -1, 900, 700, false);
    if (edits & 0x20) {
        std::string out;
        note.SaveToJpegBytes(JpegWith(""), out, true);
    }
    if (edits & 0x40)
        note.RemoveTag(0);
    if (edits & 0x80)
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
    if (size < 2 || size > 70000)
        return 0;
    const unsigned way = data[0] % 3;
    const unsigned edits = data[1];
    const std::string packet(reinterpret_cast<const char*>(data + 2), size - 2);
    if (way == 0) {
        CQuillNote note;
        note.SetPacketText(packet);
        Exercise(note, edits);
    } else if (way == 1) {
        CQuillNote note;
        if (packet.size() <= 65533 && note.LoadFromBytes(JpegWith(packet), false))
            Exercise(note, edits);
    } else if (packet.size() <= 4096) {
        CheckTexts(packet);
    }
    return 0;
}
