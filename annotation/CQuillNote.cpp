/*
 * Keeps a picture's annotation as the text of its RDF/XML packet and edits it through parsed
 * trees. CQuillNote reads the packet from the first APP9 section that holds one. It hands out
 * tags, caption, styles, fonts and mat in display units and writes them back in the image units
 * the packet stores. Readers go through Read, which keeps one parse per ParseMode while m_packet
 * is unchanged; editors take a tree with TakeParse, change it and write m_packet from it. Saving
 * runs Normalise, which brings the tree to the current version, and then puts the packet into the
 * JPEG sections. Quarter turns remember each box's unclamped place, so turning back restores it.
 */
#include "annotation/CQuillNote.h"

#include "annotation/AnnotationPacket.h"
#include "annotation/JpegSectionFile.h"
#include "annotation/TextEncodings.h"
#include "annotation/XmlTreeDoc.h"
#include "annotation/XmlTreeNode.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <strings.h>

namespace {

// Element and attribute names of the packet.
constexpr const char* kRdf = "rdf:RDF";
constexpr const char* kDescription = "rdf:Description";
constexpr const char* kLayer = "pvx:layer";
// HasLayerText searches for this as plain text, which answers without parsing.
constexpr const char* kLayerText = "<pvx:layer";
constexpr const char* kUid = "pvx:UID";
constexpr const char* kName = "pvx:name";
constexpr const char* kPosX = "pvx:pos_x";
constexpr const char* kPosY = "pvx:pos_y";
constexpr const char* kWidth = "pvx:width";
constexpr const char* kHeight = "pvx:height";
constexpr const char* kRegion = "pvx:region";
constexpr const char* kRegionType = "pvx:region_type";
constexpr const char* kRegionLeft = "pvx:region_left";
constexpr const char* kRegionTop = "pvx:region_top";
constexpr const char* kRegionWidth = "pvx:region_width";
constexpr const char* kRegionHeight = "pvx:region_height";
constexpr const char* kImageSizeX = "pvx:image_size_x";
constexpr const char* kImageSizeY = "pvx:image_size_y";
constexpr const char* kSizeX = "pvx:size_x";
constexpr const char* kSizeY = "pvx:size_y";
constexpr const char* kLastSizeX = "pvx:last_size_x";
constexpr const char* kLastSizeY = "pvx:last_size_y";
constexpr const char* kCaptionX = "pvx:caption_x";
constexpr const char* kCaptionY = "pvx:caption_y";
constexpr const char* kCaptionWidth = "pvx:caption_width";
constexpr const char* kCaptionHeight = "pvx:caption_height";
constexpr const char* kOldCaption = "pvx:caption";
constexpr const char* kCapText = "pvx:cap_text";
constexpr const char* kVersion = "pvx:version";
constexpr const char* kStyle = "pvx:style";
constexpr const char* kMatte = "pvx:matte";
constexpr const char* kMatteLeft = "pvx:matte_left";
constexpr const char* kMatteRight = "pvx:matte_right";
constexpr const char* kMatteTop = "pvx:matte_top";
constexpr const char* kMatteBottom = "pvx:matte_bottom";
constexpr const char* kCaptionFont = "pvx:caption_font";
constexpr const char* kTagFont = "pvx:tag_font";
constexpr const char* kFaceName = "pvx:font_FaceName";

constexpr const char* kGdCreatorText = "CREATOR: gd-jpeg v1.0 (using IJG JPEG v62), default quality";
constexpr const char* kOnlineEditorCaption = "Created with Plumavista online editor";

// The three ways the packet is read.
enum class ParseMode { Defaults, Trim, TrimNoEscape };

// v * num / den, formed in 64 bits and truncated toward zero.
int32_t Scale(int64_t v, int64_t num, int64_t den) {
    // A zero denominator leaves the value unscaled. Example: Scale(7, 300, 1000) is 2100 / 1000,
    // truncated to 2, and Scale(-7, 300, 1000) is -2.
    if (den == 0)
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return static_cast<int32_t>(std::clamp<int64_t>(v * num / den, INT32_MIN, INT32_MAX));
}

// A value written back in display units: the stored number stays when the value is what that number
// reads as, so an unmoved box or side survives a read and a write at any zoom.
int32_t KeepOrConvert(int32_t shown, int32_t stored, int32_t read, int32_t converted) {
    // Example: a picture 1000 wide shown 300 wide stores x = 7, which reads as Scale(7, 300, 1000)
    // = 2. Converting 2 back gives Scale(2, 1000, 300) = 6, so without this an untouched box would
    // move from 7 to 6.
    return shown == read ? stored : converted;
}

// A rectangle given by its top-left corner and size lies inside the bounds.
bool SpanInside(int64_t x, int64_t y, int64_t w, int64_t h, const RECT& bounds) {
    return x >= bounds.left && y >= bounds.top && x + w <= bounds.right && y + h <= bounds.bottom;
}

// v moved so that a span of len from it lies within lo..hi; a span longer than that starts at lo.
int64_t ClampSpan(int64_t v, int64_t len, int64_t lo, int64_t hi) {
    // Example: v = 90 and len = 20 in 0..100 gives min(90, 80) = 80. With len = 150 the upper
    // limit is -50, and max with lo gives 0.
    return std::max(lo, std::min(v, hi - len));
}

// A rectangle after a quarter turn of a picture whose width (left) or height (right) is extent.
RECT TurnRect(const RECT& r, bool left, int32_t extent) {
    // Example, turning left with extent (width) 100: {10, 20, 30, 40} becomes {20, 70, 40, 90}.
    if (left)
        return RECT{r.top, extent - r.right, r.bottom, extent - r.left};
    return RECT{extent - r.bottom, r.left, extent - r.top, r.right};
}

// Where boxes must stay: the picture, and the mat around it.
struct BoxBounds {
    RECT picture;
    RECT matte;
};

BoxBounds TurnBounds(const BoxBounds& b, bool left, int32_t extent) {
    return {TurnRect(b.picture, left, extent), TurnRect(b.matte, left, extent)};
}

// Each side times num / den of its axis, where den is not 0.
BoxBounds ScaleBounds(const BoxBounds& b, int32_t numX, int32_t numY, int32_t denX, int32_t denY) {
    auto scale = [&](const RECT& r) {
        return RECT{Scale(r.left, numX, denX), Scale(r.top, numY, denY), Scale(r.right, numX, denX),
                    Scale(r.bottom, numY, denY)};
    };
    return {scale(b.picture), scale(b.matte)};
}

// Which of the bounds a w x h box at (x, y) is to stay in: 1 the picture, 2 the mat, 0 neither.
int KeepInsideOf(int64_t x, int64_t y, int64_t w, int64_t h, const BoxBounds& bounds) {
    // The picture is tested first, so a box inside both counts as kept in the picture.
    return SpanInside(x, y, w, h, bounds.picture) ? 1 : SpanInside(x, y, w, h, bounds.matte) ? 2 : 0;
}

const RECT* KeptBounds(int keep, const BoxBounds& bounds) {
    return keep == 1 ? &bounds.picture : keep == 2 ? &bounds.matte : nullptr;
}

// The least rectangle holding both.
RECT UnionRect(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// v as it is while a span of len from it reaches into lo..hi; else moved within them.
int64_t ReachSpan(int64_t v, int64_t len, int64_t lo, int64_t hi) {
    // Example with lo..hi = 0..100: v = 120 with len = 10 does not reach in and moves to 90. v =
    // 95 with len = 10 reaches in and stays.
    return v < hi && v + len > lo ? v : ClampSpan(v, len, lo, hi);
}

// Where a turned box is shown: inside the bounds it lay in before the turns (at their start when it
// is longer than they are). One that lay in neither stays within reach: on each axis it keeps at
// least a part inside picture and mat together.
std::pair<int64_t, int64_t> ShowTurned(int64_t x, int64_t y, int64_t w, int64_t h, int keep,
                                       const BoxBounds& to) {
    if (const RECT* kept = KeptBounds(keep, to))
        return {ClampSpan(x, w, kept->left, kept->right), ClampSpan(y, h, kept->top, kept->bottom)};
    const RECT all = UnionRect(to.picture, to.matte);
    return {ReachSpan(x, w, all.left, all.right), ReachSpan(y, h, all.top, all.bottom)};
}

// A w x h box at (x, y) moved inside the bounds `keep` names, keeping its size.
std::pair<int64_t, int64_t> KeepInside(int64_t x, int64_t y, int64_t w, int64_t h, int keep,
                                       const BoxBounds& to) {
    const RECT* bounds = KeptBounds(keep, to);
    // A box that lay in neither bound keeps the place it was given, unclamped.
    if (bounds == nullptr)
        return {x, y};
    return {ClampSpan(x, w, bounds->left, bounds->right), ClampSpan(y, h, bounds->top, bounds->bottom)};
}

// The place of a w x h box whose top-left corner (x, y) moved to (nx, ny) as the picture was turned
// or rescaled (from `from` to `to`): a box that lay inside the picture, else inside the mat, and now
// reaches past the new one is moved back inside it, keeping its size (which is never scaled).
std::pair<int64_t, int64_t> KeepBoxInside(int64_t x, int64_t y, int64_t w, int64_t h, int64_t nx, int64_t ny,
                                          const BoxBounds& from, const BoxBounds& to) {
    return KeepInside(nx, ny, w, h, KeepInsideOf(x, y, w, h, from), to);
}

} // namespace

// A fresh parse of a packet text with its rdf:RDF and rdf:Description, when present.
struct NoteParse {
    XmlTreeDoc doc;
    // Both pointers point into doc. Anything that rebuilds the tree, such as BuildDefaultPacket or
    // removing the root, leaves them stale until Refind.
    XmlTreeNode* rdf = nullptr;
    XmlTreeNode* desc = nullptr;

    NoteParse(const std::string& text, ParseMode mode) {
        XmlParseOptions options = Options(mode);
        // An empty text is not loaded, so the tree stays empty and Ok() is false.
        if (!text.empty())
            doc.Load(text, &options);
        Refind();
    }
    static XmlParseOptions Options(ParseMode mode) {
        XmlParseOptions options;
        // Defaults keeps values untrimmed; Trim and TrimNoEscape trim them. Only TrimNoEscape sets
        // the escape character to zero instead of a backslash.
        options.trimValues = mode != ParseMode::Defaults;
        options.escapeChar = mode == ParseMode::TrimNoEscape ? '\0' : '\\';
        return options;
    }
    void Refind() {
        rdf = doc.FindChild(kRdf);
        desc = rdf != nullptr ? rdf->FindChild(kDescription) : nullptr;
    }
    bool Ok() const { return desc != nullptr; }
    XmlTreeNode* Layer() const { return desc != nullptr ? desc->FindChild(kLayer) : nullptr; }
    XmlTreeNode* Tag(int32_t index) const {
        XmlTreeNode* layer = Layer();
        // index is a position among the layer's children; every child counts, whatever its element
        // name.
        return layer != nullptr ? layer->GetChildAt(index) : nullptr;
    }
};

namespace {

// Every write of the packet uses these options, and StorePacket checks the tree against the same
// ones.
XmlWriteOptions PacketWriteOptions() {
    XmlWriteOptions options;
    options.newlineAndIndent = false;
    options.encodeEntities = true;
    options.quote = '"';
    options.depth = 0;
    return options;
}

std::string WritePacket(const XmlTreeDoc& doc) {
    return doc.Serialize(PacketWriteOptions());
}

const char* ValueOrNull(const std::string* value) {
    return value != nullptr ? value->c_str() : nullptr;
}

int32_t ChildInt(const XmlTreeNode& node, const char* name) {
    // A missing element reads as 0, since ParseNoteInt takes null as 0.
    return ParseNoteInt(ValueOrNull(node.GetChildValue(name)));
}

int32_t AttrInt(const XmlTreeNode& node, const char* name) {
    // A missing attribute reads as 0, as with ChildInt.
    return ParseNoteInt(ValueOrNull(node.GetAttrValue(name)));
}

bool HasChild(const XmlTreeNode& node, const char* name) {
    return node.FindChild(name) != nullptr;
}

void AppendElement(XmlTreeNode& parent, const char* name, std::string_view value) {
    parent.AppendChild(XmlTreeNode::CreateNode(name, value));
}

void AppendInt(XmlTreeNode& parent, const char* name, int64_t value) {
    AppendElement(parent, name, FormatNoteInt(value));
}

void RemoveChildren(XmlTreeNode& parent, const char* name) {
    // Loops until none is left, so duplicates of the name go too.
    while (XmlTreeNode* child = parent.FindChild(name))
        parent.RemoveChild(child);
}

// Replaces the text of the first child of that name; false when there is none.
bool SetChildValue(XmlTreeNode& parent, const char* name, std::string_view value) {
    XmlTreeNode* child = parent.FindChild(name);
    if (child == nullptr)
        return false;
    child->SetValue(value);
    return true;
}

XmlTreeNode& FindOrAppend(XmlTreeNode& parent, const char* name) {
    // When there is no element of that name, a new empty one is appended.
    if (XmlTreeNode* child = parent.FindChild(name))
        return *child;
    return *parent.AppendChild(XmlTreeNode::CreateNode(name));
}

void SetAttr(XmlTreeNode& node, const char* name, std::string_view value) {
    // Only the first attribute of that name is changed; a new one is added when there is none.
    if (XmlTreeAttr* attr = node.FindAttr(name))
        attr->SetValue(value);
    else
        node.AddAttr(name, value);
}

void RemoveAttrs(XmlTreeNode& node, const char* name) {
    while (XmlTreeAttr* attr = node.FindAttr(name))
        node.RemoveAttr(attr);
}

int32_t DocVersion(const NoteParse& p) {
    // 0 when the packet does not parse or holds no version element.
    return p.Ok() ? ChildInt(*p.desc, kVersion) : 0;
}

void RenumberTagUids(XmlTreeNode* layer) {
    if (layer == nullptr)
        return;
    // The Collection parse type is added when absent, so every renumbered layer carries it.
    if (layer->FindAttr("rdf:parseType") == nullptr)
        layer->AddAttr("rdf:parseType", "Collection");
    // UIDs become 1..n in document order, so labels with UIDs 5, 9 and 12 get 1, 2 and 3. An old
    // plain "UID" attribute is dropped first.
    for (int i = 0; i < layer->GetChildCount(); ++i) {
        XmlTreeNode* label = layer->GetChildAt(i);
        if (XmlTreeAttr* old = label->FindAttr("UID"))
            label->RemoveAttr(old);
        if (XmlTreeAttr* uid = label->FindAttr(kUid))
            label->RemoveAttr(uid);
        label->AddAttr(kUid, FormatNoteInt(i + 1));
    }
}

void FixPacketNamespaces(XmlTreeNode& rdf) {
    if (rdf.FindAttr("xmlns:rdf") == nullptr)
        rdf.AddAttr("xmlns:rdf", kRdfNamespaceUri);
    // Every xmlns:xsi and xsi:schemaLocation attribute goes, duplicates included.
    RemoveAttrs(rdf, "xmlns:xsi");
    RemoveAttrs(rdf, "xsi:schemaLocation");
}

// The old caption element becomes pvx:caption_x and pvx:caption_y; a size it held is kept too.
void ConvertOldCaption(XmlTreeNode& desc) {
    XmlTreeNode* old = desc.FindChild(kOldCaption);
    if (old == nullptr)
        return;
    // An absent pos_x or pos_y gives an empty value, which later reads as 0.
    const std::string x = old->GetChildValue(kPosX) ? *old->GetChildValue(kPosX) : std::string();
    const std::string y = old->GetChildValue(kPosY) ? *old->GetChildValue(kPosY) : std::string();
    std::string width, height;
    // A size is moved only when the description has none of its own, so a caption size already
    // there wins over the old element's.
    const bool moveWidth = old->GetChildValue(kCaptionWidth) && !HasChild(desc, kCaptionWidth);
    const bool moveHeight = old->GetChildValue(kCaptionHeight) && !HasChild(desc, kCaptionHeight);
    if (moveWidth)
        width = *old->GetChildValue(kCaptionWidth);
    if (moveHeight)
        height = *old->GetChildValue(kCaptionHeight);
    // The new elements go at the end of the description, after the old one is removed.
    desc.RemoveChild(old);
    AppendElement(desc, kCaptionX, x);
    AppendElement(desc, kCaptionY, y);
    if (moveWidth)
        AppendElement(desc, kCaptionWidth, width);
    if (moveHeight)
        AppendElement(desc, kCaptionHeight, height);
}

void BackticksInTagNames(XmlTreeNode* layer) {
    if (layer == nullptr)
        return;
    for (const auto& label : layer->Children()) {
        // Each pvx:name of each label is converted, not only the first.
        for (XmlTreeNode* name : label->FindChildren(kName))
            name->SetValue(ReplaceQuotesWithBackticks(name->GetValue()));
    }
}

// Attributes of a font element, in the order they are created.
struct FontIntField {
    const char* attr;
    int32_t LOGFONT::*field;
};
struct FontByteField {
    const char* attr;
    uint8_t LOGFONT::*field;
};
constexpr FontIntField kFontInts[] = {
    {"pvx:font_Height", &LOGFONT::lfHeight},         {"pvx:font_Width", &LOGFONT::lfWidth},
    {"pvx:font_Escapement", &LOGFONT::lfEscapement}, {"pvx:font_Orientation", &LOGFONT::lfOrientation},
    {"pvx:font_Weight", &LOGFONT::lfWeight},
};
constexpr FontByteField kFontBytes[] = {
    {"pvx:font_Italic", &LOGFONT::lfItalic},
    {"pvx:font_Underline", &LOGFONT::lfUnderline},
    {"pvx:font_StrikeOut", &LOGFONT::lfStrikeOut},
    {"pvx:font_CharSet", &LOGFONT::lfCharSet},
    {"pvx:font_OutPrecision", &LOGFONT::lfOutPrecision},
    {"pvx:font_ClipPrecision", &LOGFONT::lfClipPrecision},
    {"pvx:font_Quality", &LOGFONT::lfQuality},
    {"pvx:font_PitchAndFamily", &LOGFONT::lfPitchAndFamily},
};

void ReadFontAttrs(const XmlTreeNode& element, LOGFONT& font) {
    for (const FontIntField& f : kFontInts) {
        const std::string* v = element.GetAttrValue(f.attr);
        // Only present, non-empty attributes overwrite a field; the others keep what the caller
        // put in font.
        if (v != nullptr && !v->empty())
            font.*f.field = ParseNoteInt(v->c_str());
    }
    for (const FontByteField& f : kFontBytes) {
        const std::string* v = element.GetAttrValue(f.attr);
        // Only the low eight bits are kept, so "300" becomes 44.
        if (v != nullptr && !v->empty())
            font.*f.field = static_cast<uint8_t>(ParseNoteInt(v->c_str()) & 0xFF);
    }
    const std::string* face = element.GetAttrValue(kFaceName);
    if (face != nullptr && !face->empty()) {
        // The face is cut to LF_FACESIZE - 1 bytes on a character boundary, so the zero written
        // after it stays inside lfFaceName.
        const std::string cut = CutUtf8(*face, LF_FACESIZE - 1);
        std::memcpy(font.lfFaceName, cut.data(), cut.size());
        font.lfFaceName[cut.size()] = '\0';
    }
}

void WriteFontAttrs(XmlTreeNode& element, const LOGFONT& font) {
    // Every field is written, zeros included. Existing attributes are updated and the others are
    // added in table order.
    for (const FontIntField& f : kFontInts)
        SetAttr(element, f.attr, FormatNoteInt(font.*f.field));
    for (const FontByteField& f : kFontBytes)
        SetAttr(element, f.attr, FormatNoteInt(font.*f.field));
    const char* face = font.lfFaceName;
    // strnlen bounds the read to LF_FACESIZE bytes, even when lfFaceName holds no terminator.
    SetAttr(element, kFaceName, SafeFaceName(std::string_view(face, strnlen(face, LF_FACESIZE))));
}

void SetStatus(NoteStatus* status, NoteStatus value) {
    if (status != nullptr)
        *status = value;
}

constexpr int kSaveReadModes = JpegReadMetadata | JpegReadImage;

// A save's steps on the picture's sections: read them, put the packet in, write them. The status
// names the read or write that failed; put sets its own.
template <class Read, class Put, class Write>
bool SaveSteps(NoteStatus* status, Read&& read, Put&& put, Write&& write) {
    JpegSectionFile sections;
    // The steps run in order and stop at the first failure. A failed put leaves the status it set
    // itself, and Ok is set only after the write succeeds.
    if (!read(sections)) {
        SetStatus(status, NoteStatus::ReadFailed);
        return false;
    }
    if (!put(sections))
        return false;
    if (!write(sections)) {
        SetStatus(status, NoteStatus::WriteFailed);
        return false;
    }
    SetStatus(status, NoteStatus::Ok);
    return true;
}

// Calls place(label, tag) for each tag that has its label in the layer.
template <class F> void ForEachTagLabel(CQuillNote& note, XmlTreeNode& layer, F&& place) {
    const int32_t count = note.GetTagCount();
    for (int32_t i = 0; i < count; ++i) {
        TagInfo tag;
        XmlTreeNode* label = layer.GetChildAt(i);
        // The count and the tags come from GetTagCount and GetTag, which parse m_packet; the
        // labels come from the caller's tree. Label i is paired with tag i, and a tag that GetTag
        // refuses (no name or position) leaves its label unchanged.
        if (!note.GetTag(i, tag) || label == nullptr)
            continue;
        place(*label, tag);
    }
}

// The first APP9 segment that holds this system's packet.
template <class Sections> auto FindPacketSection(Sections& sections) -> decltype(&sections.Section(0)) {
    // The last section is never examined, here or in RemoveLaterPackets.
    for (int i = 0; i + 1 < sections.Count(); ++i) {
        auto& s = sections.Section(i);
        if (s.marker == JpegMarkerAPP9 && IsNotePacket(s.Body()))
            return &s;
    }
    return nullptr;
}

// Only the first packet is ever read: any later one is stale and goes, so that a saved file holds
// the packet once. Other programs' APP9 segments stay.
void RemoveLaterPackets(JpegSectionFile& sections, const JpegSection* first) {
    const int firstAt = sections.IndexOf(first);
    // Walks backwards, so a removal never shifts a section still to be checked.
    for (int i = sections.Count() - 2; i > firstAt; --i) {
        const JpegSection& s = sections.Section(i);
        if (s.marker == JpegMarkerAPP9 && IsNotePacket(s.Body()))
            sections.RemoveSection(i);
    }
}

bool Fits(const std::string& packet) {
    // Strictly below kPacketEditLimit, so a text of exactly 65536 bytes is refused.
    return packet.size() < kPacketEditLimit;
}

} // namespace

// One parse of the packet kept for the readers, valid while the packet text is the same.
struct NoteReadCache {
    // The text that was parsed, compared in full on each Read to tell whether the parse still
    // holds.
    std::string text;
    std::unique_ptr<NoteParse> parse;
};

// --- construction ---------------------------------------------------------------------------------

CQuillNote::CQuillNote() = default;

// Copies share no parse: a copy may go to another thread.
CQuillNote::CQuillNote(const CQuillNote& other)
    : m_caption(other.m_caption), m_packet(other.m_packet), m_lastUid(other.m_lastUid),
      m_display(other.m_display), m_image(other.m_image), m_stored(other.m_stored),
      m_legacyView(other.m_legacyView), m_legacyLast(other.m_legacyLast),
      m_unreadablePacket(other.m_unreadablePacket), m_turnedTags(other.m_turnedTags),
      m_turnedCaption(other.m_turnedCaption), m_turnedImage(other.m_turnedImage) {}

// m_readCache is left as it is. Each entry records the text it parsed, so one that no longer
// matches the copied m_packet is parsed again on the next Read.
CQuillNote& CQuillNote::operator=(const CQuillNote& other) {
    if (this != &other) {
        m_caption = other.m_caption;
        m_packet = other.m_packet;
        m_lastUid = other.m_lastUid;
        m_display = other.m_display;
        m_image = other.m_image;
        m_stored = other.m_stored;
        m_legacyView = other.m_legacyView;
        m_legacyLast = other.m_legacyLast;
        m_unreadablePacket = other.m_unreadablePacket;
        m_turnedTags = other.m_turnedTags;
        m_turnedCaption = other.m_turnedCaption;
        m_turnedImage = other.m_turnedImage;
    }
    return *this;
}

CQuillNote::~CQuillNote() = default;

// Readers share one parse per mode until the packet text changes.
const NoteParse& CQuillNote::Read(int mode) const {
    // Each ParseMode has its own slot, indexed by the mode's value.
    std::unique_ptr<NoteReadCache>& slot = m_readCache[mode];
    // A changed packet is noticed by comparing texts, so editors only need to assign m_packet.
    if (slot == nullptr || slot->text != m_packet) {
        slot = std::make_unique<NoteReadCache>();
        slot->text = m_packet;
        slot->parse = std::make_unique<NoteParse>(m_packet, static_cast<ParseMode>(mode));
    }
    return *slot->parse;
}

// An edit's parse of the packet: the readers' parse in that mode when it is of the same text (it is
// handed over, as the edit changes it), else a fresh one.
std::unique_ptr<NoteParse> CQuillNote::TakeParse(int mode) {
    // The slot is emptied in every case, so readers never see a tree the edit is changing.
    std::unique_ptr<NoteReadCache> slot = std::move(m_readCache[mode]);
    // The cached tree is handed over only when it parsed the present text; otherwise the packet is
    // parsed again.
    if (slot != nullptr && slot->text == m_packet)
        return std::move(slot->parse);
    return std::make_unique<NoteParse>(m_packet, static_cast<ParseMode>(mode));
}

void CQuillNote::StorePacket(std::unique_ptr<NoteParse> parse, int mode) {
    m_packet = WritePacket(parse->doc);
    // The tree is kept as the readers' parse only when MatchesItsLoad accepts it for these write
    // and parse options. Otherwise it is dropped, and Read parses the new text when it is next
    // needed.
    if (!parse->doc.MatchesItsLoad(PacketWriteOptions(), NoteParse::Options(static_cast<ParseMode>(mode))))
        return;
    parse->Refind();
    auto slot = std::make_unique<NoteReadCache>();
    slot->text = m_packet;
    slot->parse = std::move(parse);
    m_readCache[mode] = std::move(slot);
}

bool CQuillNote::HasLayerText() const {
    // A plain text search, so it is also true for a packet that would not parse, as long as the
    // text holds "<pvx:layer".
    return m_packet.find(kLayerText) != std::string::npos;
}

void CQuillNote::BuildDefaultPacket(XmlTreeDoc& doc) {
    m_packet.clear();
    doc.Clear();
    XmlTreeNode* rdf = doc.AppendChild(XmlTreeNode::CreateNode(kRdf));
    rdf->AddAttr("xmlns:pvx", kPvxNamespaceUri);
    rdf->AddAttr("xmlns:rdf", kRdfNamespaceUri);
    XmlTreeNode* desc = rdf->AppendChild(XmlTreeNode::CreateNode(kDescription));
    desc->AddAttr("rdf:about", kPvxNamespaceUri);
    desc->AppendChild(XmlTreeNode::CreateNode(kLayer))->AddAttr("rdf:parseType", "Collection");
    // The image size comes from m_stored, which is 0 x 0 while no size is known.
    AppendInt(*desc, kImageSizeX, m_stored.cx);
    AppendInt(*desc, kImageSizeY, m_stored.cy);
    // The caption starts at 10, 10 in stored units, and the layer holds no labels.
    AppendElement(*desc, kCaptionX, "10");
    AppendElement(*desc, kCaptionY, "10");
    AppendInt(*desc, kVersion, kPacketVersion);
    m_packet = WritePacket(doc);
}

// --- load -----------------------------------------------------------------------------------------

bool CQuillNote::LoadFromFile(const std::string& path, bool requirePacket) {
    // State from any earlier picture is dropped before reading, so a failed read leaves the note
    // without a packet.
    ResetForLoad();
    JpegSectionFile sections;
    if (!sections.ReadFile(path, JpegReadMetadata | JpegReadImage))
        return false;
    return LoadFromSections(sections, requirePacket);
}

bool CQuillNote::LoadFromBytes(const std::string& jpeg, bool requirePacket) {
    ResetForLoad();
    JpegSectionFile sections;
    if (!sections.ReadSections(jpeg, JpegReadMetadata | JpegReadImage))
        return false;
    return LoadFromSections(sections, requirePacket);
}

void CQuillNote::ResetForLoad() {
    m_caption.clear();
    m_packet.clear();
    m_display = m_image = m_stored = m_legacyView = m_legacyLast = Size{};
    m_unreadablePacket.clear();
    ForgetTurns();
}

bool CQuillNote::LoadFromSections(const JpegSectionFile& sections, bool requirePacket) {
    const JpegSection* app9 = FindPacketSection(sections);
    if (app9 == nullptr) {
        // m_packet then stays as ResetForLoad cleared it.
        if (requirePacket)
            return false;
        XmlTreeDoc doc;
        BuildDefaultPacket(doc);
    } else {
        const std::string_view body = app9->Body();
        // The packet text ends at its first zero byte, as IsNotePacket judged it.
        m_packet.assign(body.substr(0, body.find('\0')));
    }
    if (HasCapText())
        m_caption = GetCapText();
    // A caption that contains kGdCreatorText anywhere is replaced as a whole by
    // kOnlineEditorCaption.
    if (m_caption.find(kGdCreatorText) != std::string::npos)
        m_caption = kOnlineEditorCaption;

    {
        // A packet that does not parse, or lacks its description, is damaged: the picture still
        // opens, with the default packet.
        std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::TrimNoEscape));
        NoteParse& p = *owned;
        if (!p.Ok()) {
            // The raw body is kept so that PutPacketInto can leave it in the file untouched while
            // nothing is edited.
            if (app9 != nullptr)
                m_unreadablePacket.assign(app9->Body());
            BuildDefaultPacket(p.doc);
            p.Refind();
        }
        const XmlTreeNode& desc = *p.desc;
        // Legacy sizes are taken only when both axes are present; a lone axis is ignored.
        if (HasChild(desc, kSizeX) && HasChild(desc, kSizeY))
            m_legacyView = {ChildInt(desc, kSizeX), ChildInt(desc, kSizeY)};
        if (HasChild(desc, kLastSizeX) && HasChild(desc, kLastSizeY))
            m_legacyLast = {ChildInt(desc, kLastSizeX), ChildInt(desc, kLastSizeY)};
        if (HasChild(desc, kImageSizeX) && HasChild(desc, kImageSizeY))
            m_stored = {ChildInt(desc, kImageSizeX), ChildInt(desc, kImageSizeY)};
        // m_packet is rewritten from this tree after renumbering, so every later reader sees the
        // packet as parsed in TrimNoEscape mode.
        RenumberTagUids(p.Layer());
        m_packet = WritePacket(p.doc);
    }
    // A version below 2, including a packet with no version (which reads as 0), holds its texts in
    // a legacy encoding. They are passed through LegacyToUtf8 once the packet is settled.
    if (GetVersion() < 2)
        ConvertTextsToUtf8();
    NormaliseLoadedMatte();
    return true;
}

void CQuillNote::ConvertTextsToUtf8() {
    m_caption = LegacyToUtf8(m_caption);
    const int32_t count = GetTagCount();
    // Names are converted as stored, escapes and all, through GetStoredTagName and
    // SetStoredTagName, so no escaping is added or lost.
    for (int32_t i = 0; i < count; ++i)
        SetStoredTagName(i, LegacyToUtf8(GetStoredTagName(i)));
}

// A loaded mat always covers the picture: it is moved to the origin and grown to the legacy view.
void CQuillNote::NormaliseLoadedMatte() {
    // At load m_display and m_image are still 0, so GetMatte gives the stored numbers and SetMatte
    // stores them as given. Example: a mat {-10, -10, 600, 500} with a legacy view of 640 x 480
    // does not reach 640, so it becomes {0, 0, 640, 510}. A packet without a mat reads as {0, 0,
    // 0, 0} and gets a mat element only when the legacy view is not empty.
    const int32_t w = std::max(m_legacyView.cx, 0);
    const int32_t h = std::max(m_legacyView.cy, 0);
    const RECT m = GetMatte();
    if (m.left > 0 || m.top > 0 || m.right < w || m.bottom < h) {
        const int32_t right = std::max({m.right - m.left, 0, w});
        const int32_t bottom = std::max({m.bottom - m.top, 0, h});
        SetMatte(0, 0, right, bottom, false);
    }
}

// --- save -----------------------------------------------------------------------------------------

void CQuillNote::Normalise(RescaleMode rescale) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    // Repair and Refind come first, because the steps below dereference p.rdf and p.desc, which a
    // rebuilt tree would leave stale.
    RepairDocument(p.doc);
    p.Refind();
    FixPacketNamespaces(*p.rdf);
    ConvertOldCaption(*p.desc);
    BackticksInTagNames(p.Layer());
    // After a rescale the places refer to the size they were scaled to: that is the size recorded.
    if (rescale == RescaleMode::ToDisplay) {
        // GetTag and GetCaption inside it parse m_packet as it stood before this pass, while
        // labels come from this tree. Label i matches tag i because nothing above adds or removes
        // labels.
        RescaleToDisplay(*p.desc);
        // The recorded size changes only when the new one is known on both axes.
        if (m_display.cx > 0 && m_display.cy > 0)
            m_stored = m_display;
    } else if (rescale == RescaleMode::FromStoredSize) {
        RescaleFromStoredSize(*p.desc);
        if (m_image.cx > 0 && m_image.cy > 0)
            m_stored = m_image;
    }
    XmlTreeNode& desc = *p.desc;
    // Legacy size elements and every cap_text go. The caption text is always rewritten from
    // m_caption, not from the cap_text the tree held.
    for (const char* legacy : {kSizeX, kSizeY, kLastSizeX, kLastSizeY, kCapText})
        RemoveChildren(desc, legacy);
    AppendElement(desc, kCapText, EscapeNoteText(m_caption));
    // The image size elements are replaced rather than updated, so duplicates collapse to one pair
    // at the end of the description.
    RemoveChildren(desc, kImageSizeX);
    AppendInt(desc, kImageSizeX, m_stored.cx);
    RemoveChildren(desc, kImageSizeY);
    AppendInt(desc, kImageSizeY, m_stored.cy);
    RenumberTagUids(p.Layer());
    // The version is raised to kPacketVersion in place, or appended when the element is absent.
    if (!SetChildValue(desc, kVersion, FormatNoteInt(kPacketVersion)))
        AppendInt(desc, kVersion, kPacketVersion);
    StorePacket(std::move(owned), static_cast<int>(ParseMode::Defaults));
}

// An editing operation replaces a damaged or empty packet by the default packet before it goes on.
void CQuillNote::RepairDocument(XmlTreeDoc& doc) {
    const XmlTreeNode* rdf = doc.FindChild(kRdf);
    // A tree with rdf:RDF and rdf:Description is left as it is, even without a layer.
    if (rdf == nullptr || rdf->FindChild(kDescription) == nullptr)
        BuildDefaultPacket(doc);
}

bool CQuillNote::SaveToFile(const std::string& target, const std::string& source, bool rescaleToDisplay,
                            NoteStatus* status) {
    return SaveAndReadBack(target, source, rescaleToDisplay, nullptr, nullptr, status);
}

bool CQuillNote::SaveToFile(const std::string& target, const std::string& source, bool rescaleToDisplay,
                            CQuillNote& readBack, std::string& head, NoteStatus* status) {
    return SaveAndReadBack(target, source, rescaleToDisplay, &readBack, &head, status);
}

bool CQuillNote::SaveAndReadBack(const std::string& target, const std::string& source, bool rescaleToDisplay,
                                 CQuillNote* readBack, std::string* head, NoteStatus* status) {
    // Normalise runs before anything is read, so the note is brought to the current version even
    // when the save then fails.
    Normalise(rescaleToDisplay ? RescaleMode::ToDisplay : RescaleMode::None);
    return SaveSteps(
        status, [&](JpegSectionFile& sections) { return sections.ReadFile(source, kSaveReadModes); },
        [&](JpegSectionFile& sections) { return PutPacketInto(sections, status); },
        [&](JpegSectionFile& sections) {
            // After a successful write, readBack is reset and loaded from these in-memory sections
            // with requirePacket false, and head receives the written head.
            if (!sections.WriteFile(target))
                return false;
            // The file holds these segments now: reading them is reading it.
            if (readBack) {
                readBack->ResetForLoad();
                readBack->LoadFromSections(sections, false);
            }
            if (head)
                sections.WriteHeadToBuffer(*head);
            return true;
        });
}

bool CQuillNote::SaveToJpegBytes(const std::string& jpegIn, std::string& jpegOut, bool rescaleToDisplay,
                                 NoteStatus* status) {
    Normalise(rescaleToDisplay ? RescaleMode::ToDisplay : RescaleMode::None);
    std::string out;
    // jpegOut is assigned only when every step succeeded; on failure it keeps what it held.
    if (!SaveSteps(
            status, [&](JpegSectionFile& sections) { return sections.ReadSections(jpegIn, kSaveReadModes); },
            [&](JpegSectionFile& sections) { return PutPacketInto(sections, status); },
            [&](JpegSectionFile& sections) { return sections.WriteToBuffer(out); }))
        return false;
    jpegOut = std::move(out);
    return true;
}

bool CQuillNote::PutPacketInto(JpegSectionFile& sections, NoteStatus* status) {
    // kPacketMaxBytes (65533) is below the edit limit, so a packet of 65534 or 65535 bytes that an
    // edit accepted is still refused here.
    if (m_packet.size() > kPacketMaxBytes) {
        SetStatus(status, NoteStatus::PacketTooLarge);
        return false;
    }
    JpegSection* app9 = FindPacketSection(sections);
    // Later packets go before anything else is decided, so both a kept and a rewritten file hold
    // one packet.
    if (app9 != nullptr)
        RemoveLaterPackets(sections, app9);
    // An unreadable packet stays as it was until there is an annotation to replace it.
    if (app9 != nullptr && PacketUnreadable() && app9->Body() == m_unreadablePacket && HoldsNoEdits()) {
        SetStatus(status, NoteStatus::Ok);
        return true;
    }
    // A file without a packet gets a new APP9 section, filled by SetSectionText below.
    if (app9 == nullptr)
        app9 = sections.CreateSection(JpegMarkerAPP9, {0x00, 0x02});
    // On success no status is set here; SaveSteps sets Ok after the write.
    if (app9 == nullptr || !sections.SetSectionText(m_packet, app9)) {
        SetStatus(status, NoteStatus::Failed);
        return false;
    }
    return true;
}

// True while the packet holds nothing but what the default packet holds: no tag, no caption, no
// style, font or mat.
bool CQuillNote::HoldsNoEdits() const {
    // A caption text counts as an edit even before it is written into the packet.
    if (!m_caption.empty())
        return false;
    const NoteParse& p = Read(static_cast<int>(ParseMode::Defaults));
    if (!p.Ok())
        return false;
    // Any child not listed, such as pvx:style, a font, pvx:matte or a caption size, counts as an
    // edit. An empty cap_text is allowed because Normalise always writes one.
    return std::all_of(p.desc->Children().begin(), p.desc->Children().end(), [](const auto& child) {
        const std::string& name = child->GetName();
        if (name == kLayer)
            return child->GetChildCount() == 0;
        if (name == kCapText)
            return child->GetValue().empty();
        return name == kImageSizeX || name == kImageSizeY || name == kCaptionX || name == kCaptionY ||
               name == kVersion;
    });
}

bool CQuillNote::RebuildPacket(bool rescaleFromStoredSize) {
    // true rescales from the recorded size to the image size, and false rescales to the display
    // size. The result is always true.
    Normalise(rescaleFromStoredSize ? RescaleMode::FromStoredSize : RescaleMode::ToDisplay);
    return true;
}

void CQuillNote::RescaleFrom(int32_t cx, int32_t cy) {
    // The turn memory refers to places this rescale moves, so it is dropped.
    ForgetTurns();
    // The rescale reads places unscaled: the display size is the image size meanwhile.
    const Size display = m_display;
    m_display = m_image;
    // A zero in either size skips the rescale. Example: recorded 2000 x 1500 and image 1000 x 750
    // move a tag at 400, 300 to 200, 150.
    if (cx != 0 && cy != 0 && m_image.cx != 0 && m_image.cy != 0) {
        m_stored = {cx, cy};
        Normalise(RescaleMode::FromStoredSize);
    }
    m_display = display;
    // An unknown stored size is the image size (this also writes it into the packet).
    m_stored = Size{};
    SetStoredImageSize(m_image.cx, m_image.cy);
}

namespace {

// A label's box as stored, kept inside (KeepBoxInside) when its corner moves to (nx, ny).
std::pair<int64_t, int64_t> KeepLabelInside(const XmlTreeNode& label, int64_t nx, int64_t ny,
                                            const BoxBounds& from, const BoxBounds& to) {
    // The stored numbers are the box's place before the change. Width and height are stored
    // unscaled and read raw.
    return KeepBoxInside(ChildInt(label, kPosX), ChildInt(label, kPosY), ChildInt(label, kWidth),
                         ChildInt(label, kHeight), nx, ny, from, to);
}

std::pair<int64_t, int64_t> KeepCaptionInside(const XmlTreeNode& desc, int64_t nx, int64_t ny,
                                              const BoxBounds& from, const BoxBounds& to) {
    return KeepBoxInside(ChildInt(desc, kCaptionX), ChildInt(desc, kCaptionY), ChildInt(desc, kCaptionWidth),
                         ChildInt(desc, kCaptionHeight), nx, ny, from, to);
}

} // namespace

// Every position of the document in display units, for a copy of the picture at the display size.
// Box sizes are not scaled: a box that lay inside the picture (or the mat) is kept inside it.
void CQuillNote::RescaleToDisplay(XmlTreeNode& desc) {
    // Unless all four sizes are known, places are written as read and nothing is kept inside.
    const bool sized = m_image.cx != 0 && m_image.cy != 0 && m_display.cx != 0 && m_display.cy != 0;
    const BoxBounds from{{0, 0, m_image.cx, m_image.cy}, GetStoredMatte()};
    // to is from scaled by display over image. For example, an image of 2000 x 1000 shown at 1000
    // x 500 gives a picture of {0, 0, 1000, 500}.
    const BoxBounds to = ScaleBounds(from, m_display.cx, m_display.cy, m_image.cx, m_image.cy);
    const int32_t version = ChildInt(desc, kVersion);
    if (XmlTreeNode* layer = desc.FindChild(kLayer)) {
        ForEachTagLabel(*this, *layer, [&](XmlTreeNode& label, const TagInfo& tag) {
            // Example with the sizes above: a 300-wide tag stored at x = 1600 lies in the
            // 2000-wide picture and reads as 800. Since 800 + 300 passes 1000, it is moved to 700.
            std::pair<int64_t, int64_t> at{tag.x, tag.y};
            // Legacy labels are not kept inside, because their stored numbers are not in image
            // units and cannot be tested against from.
            if (sized && !IsLegacyLabel(label, version))
                at = KeepLabelInside(label, tag.x, tag.y, from, to);
            // The region from GetTag is already in display units and is written unscaled.
            RewriteTagPlace(label, static_cast<int32_t>(at.first), static_cast<int32_t>(at.second),
                            tag.region);
        });
    }
    CaptionInfo caption;
    if (GetCaption(caption)) {
        std::pair<int64_t, int64_t> at{caption.x, caption.y};
        if (sized)
            at = KeepCaptionInside(desc, caption.x, caption.y, from, to);
        SetChildValue(desc, kCaptionX, FormatNoteInt(at.first));
        SetChildValue(desc, kCaptionY, FormatNoteInt(at.second));
    }
    if (XmlTreeNode* matte = desc.FindChild(kMatte)) {
        // Mat sides are scaled display over image per axis; a side whose image axis is 0 is left
        // as it is.
        ScaleMatteAttrs(*matte, m_display, m_image);
    }
}

void CQuillNote::RescaleFromStoredSize(XmlTreeNode& desc) {
    XmlTreeNode* layer = desc.FindChild(kLayer);
    // Nothing happens when the recorded size equals the image size or is unknown.
    const bool same = m_stored.cx == m_image.cx && m_stored.cy == m_image.cy;
    if (same || m_stored.cx == 0 || m_stored.cy == 0)
        return;
    const BoxBounds from{{0, 0, m_stored.cx, m_stored.cy}, GetStoredMatte()};
    const BoxBounds to = ScaleBounds(from, m_image.cx, m_image.cy, m_stored.cx, m_stored.cy);
    if (layer != nullptr) {
        ForEachTagLabel(*this, *layer, [&](XmlTreeNode& label, const TagInfo& tag) {
            RegionInfo region = tag.region;
            if (region.type != RegionKindNone) {
                // Any region that has a type is written back as a rectangle.
                region.type = RegionKindRect;
                region.left = Scale(region.left, m_image.cx, m_stored.cx);
                region.width = Scale(region.width, m_image.cx, m_stored.cx);
                region.top = Scale(region.top, m_image.cy, m_stored.cy);
                region.height = Scale(region.height, m_image.cy, m_stored.cy);
            }
            // The corner is scaled by image over recorded size, then kept inside the bounds the
            // stored box lay in.
            const auto [x, y] = KeepLabelInside(label, Scale(tag.x, m_image.cx, m_stored.cx),
                                                Scale(tag.y, m_image.cy, m_stored.cy), from, to);
            RewriteTagPlace(label, static_cast<int32_t>(x), static_cast<int32_t>(y), region);
        });
    }
    CaptionInfo caption;
    if (GetCaption(caption)) {
        const auto [x, y] = KeepCaptionInside(desc, Scale(caption.x, m_image.cx, m_stored.cx),
                                              Scale(caption.y, m_image.cy, m_stored.cy), from, to);
        SetChildValue(desc, kCaptionX, FormatNoteInt(x));
        SetChildValue(desc, kCaptionY, FormatNoteInt(y));
    }
    // Mat sides are scaled by image over recorded size.
    if (XmlTreeNode* matte = desc.FindChild(kMatte))
        ScaleMatteAttrs(*matte, m_image, m_stored);
}

// Replaces a label's position and region by values already in the document's units.
void CQuillNote::RewriteTagPlace(XmlTreeNode& label, int32_t x, int32_t y, const RegionInfo& region) const {
    // The old elements are removed and new ones appended, so the position ends up after the
    // label's other children.
    RemoveChildren(label, kPosX);
    RemoveChildren(label, kPosY);
    RemoveChildren(label, kRegion);
    AppendInt(label, kPosX, x);
    AppendInt(label, kPosY, y);
    // A region of type RegionKindNone leaves the label with no region element at all.
    if (region.type != RegionKindNone)
        WriteRegion(label, region, true);
}

// Mat numbers times num / den per axis, where den is not 0.
void CQuillNote::ScaleMatteAttrs(XmlTreeNode& matte, Size num, Size den) {
    struct Side {
        const char* attr;
        bool horizontal;
    };
    for (const Side& s : {Side{kMatteLeft, true}, Side{kMatteRight, true}, Side{kMatteTop, false},
                          Side{kMatteBottom, false}}) {
        XmlTreeAttr* attr = matte.FindAttr(s.attr);
        const int32_t d = s.horizontal ? den.cx : den.cy;
        // A missing side, or a zero denominator on its axis, leaves the attribute untouched.
        if (attr == nullptr || d == 0)
            continue;
        const int32_t n = s.horizontal ? num.cx : num.cy;
        attr->SetValue(FormatNoteInt(Scale(ParseNoteInt(attr->GetValue().c_str()), n, d)));
    }
}

bool CQuillNote::Clear() {
    // Returns false without change when the packet holds no layer text or has no rdf:RDF.
    if (!HasLayerText())
        return false;
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    if (p.rdf == nullptr)
        return false;
    p.doc.RemoveChild(p.rdf);
    // The sizes are zeroed before BuildDefaultPacket, so the new packet records an image size of 0
    // x 0. m_display is kept.
    m_image = m_stored = Size{};
    BuildDefaultPacket(p.doc);
    m_caption.clear();
    ForgetTurns();
    return true;
}

bool CQuillNote::SetPacketText(const std::string& text) {
    ForgetTurns();
    // The text is taken as given, even when it does not parse. The return value only tells whether
    // it held pvx:size_x and pvx:size_y.
    m_packet = text;
    m_caption = GetCapText();
    return LoadSizeFromPacket();
}

bool CQuillNote::LoadSizeFromPacket() {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::TrimNoEscape));
    NoteParse& p = *owned;
    if (!p.Ok() || !HasChild(*p.desc, kSizeX) || !HasChild(*p.desc, kSizeY))
        return false;
    const Size size{ChildInt(*p.desc, kSizeX), ChildInt(*p.desc, kSizeY)};
    // SetImageSize also fills the display and recorded sizes when they are unknown; the display
    // size is then set to the packet's size in any case.
    SetImageSize(size.cx, size.cy);
    m_display = size;
    return true;
}

int32_t CQuillNote::GetVersion() const {
    // Parsed in TrimNoEscape mode; 0 when there is no version.
    return DocVersion(Read(static_cast<int>(ParseMode::TrimNoEscape)));
}

bool CQuillNote::HasAnnotation() const {
    // An annotation needs layer text and either a caption or a tag. A packet with only styles,
    // fonts or a mat has none.
    return HasLayerText() && (!m_caption.empty() || GetTagCount() > 0);
}

// --- sizes ----------------------------------------------------------------------------------------

void CQuillNote::SetDisplaySize(int32_t cx, int32_t cy) {
    // Only records the size; stored numbers are not touched, since the getters scale on each read.
    m_display = {cx, cy};
}

void CQuillNote::GetDisplaySize(int32_t& cx, int32_t& cy) const {
    cx = m_display.cx;
    cy = m_display.cy;
}

void CQuillNote::GetImageSize(int32_t& cx, int32_t& cy) const {
    cx = m_image.cx;
    cy = m_image.cy;
}

void CQuillNote::SetImageSize(int32_t cx, int32_t cy) {
    // An unknown display size follows the image size. An unknown recorded size takes it too, which
    // also writes it into the packet.
    m_image = {cx, cy};
    if (m_display.cx == 0 || m_display.cy == 0)
        m_display = {cx, cy};
    if (m_stored.cx == 0 || m_stored.cy == 0)
        SetStoredImageSize(cx, cy);
}

void CQuillNote::SetStoredImageSize(int32_t cx, int32_t cy) {
    // Only a size that was unknown (0 on either axis) is written into the packet; a known one
    // changes only the member.
    const bool known = m_stored.cx != 0 && m_stored.cy != 0;
    m_stored = {cx, cy};
    if (known)
        return;
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Trim));
    NoteParse& p = *owned;
    if (!p.Ok())
        return;
    RemoveChildren(*p.desc, kImageSizeX);
    RemoveChildren(*p.desc, kImageSizeY);
    AppendInt(*p.desc, kImageSizeX, cx);
    AppendInt(*p.desc, kImageSizeY, cy);
    m_packet = WritePacket(p.doc);
}

void CQuillNote::GetStoredImageSize(int32_t& cx, int32_t& cy) {
    // An unknown recorded size is read from the packet and kept, each axis only when its element
    // is present. The method is non-const because it fills m_stored.
    if (m_stored.cx == 0 || m_stored.cy == 0) {
        std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Trim));
        NoteParse& p = *owned;
        if (p.Ok()) {
            if (HasChild(*p.desc, kImageSizeX))
                m_stored.cx = ChildInt(*p.desc, kImageSizeX);
            if (HasChild(*p.desc, kImageSizeY))
                m_stored.cy = ChildInt(*p.desc, kImageSizeY);
        }
    }
    cx = m_stored.cx;
    cy = m_stored.cy;
}

// --- tags -----------------------------------------------------------------------------------------

int32_t CQuillNote::GetTagCount() const {
    // Counts every child of the layer, whatever its element name, in Defaults mode.
    if (!HasLayerText())
        return 0;
    const NoteParse& p = Read(static_cast<int>(ParseMode::Defaults));
    const XmlTreeNode* layer = p.Layer();
    return layer != nullptr ? layer->GetChildCount() : 0;
}

bool CQuillNote::GetTag(int32_t index, TagInfo& tag) {
    if (!HasLayerText())
        return false;
    // The text is not cleared here, so on a false return it keeps the caller's value.
    tag.x = tag.y = tag.width = tag.height = 0;
    tag.region = RegionInfo{};
    const NoteParse& p = Read(static_cast<int>(ParseMode::Trim));
    const XmlTreeNode* label = p.Tag(index);
    if (label == nullptr)
        return false;
    // The highest UID seen is kept in m_lastUid, so an AddTag after reading the tags picks a
    // number above them.
    if (const std::string* uid = label->GetAttrValue(kUid))
        m_lastUid = std::max(m_lastUid, ParseNoteInt(uid->c_str()));
    const XmlTreeNode* name = label->FindChild(kName);
    if (name == nullptr || !HasChild(*label, kPosX) || !HasChild(*label, kPosY))
        return false;

    const bool legacy = IsLegacyLabel(*label, DocVersion(p));
    // Box width and height are read as stored; they are never scaled.
    if (HasChild(*label, kWidth))
        tag.width = ChildInt(*label, kWidth);
    if (HasChild(*label, kHeight))
        tag.height = ChildInt(*label, kHeight);
    const int32_t px = ChildInt(*label, kPosX);
    const int32_t py = ChildInt(*label, kPosY);
    ReadTagPosition(px, py, legacy, tag.x, tag.y);
    // The name is taken as text with the default write options and then unescaped, so "&lt;br&gt;"
    // comes back as CR LF.
    tag.text = UnescapeNoteText(name->GetText(DefaultXmlWriteOptions()));
    if (const XmlTreeNode* region = label->FindChild(kRegion))
        ReadRegion(*region, tag.region, legacy);
    return true;
}

// Old packets keep positions in the units of the view they were made in, until a box size is stored.
bool CQuillNote::IsLegacyLabel(const XmlTreeNode& label, int32_t version) const {
    // A stored box size marks a label as current, whatever the version.
    if (HasChild(label, kWidth) || HasChild(label, kHeight))
        return false;
    // Otherwise a label is legacy only in a packet before version 5 whose view size is known and
    // differs from the image size.
    return m_legacyView.cx != 0 && (m_legacyView.cx != m_image.cx || m_legacyView.cy != m_image.cy) &&
           version < 5;
}

void CQuillNote::ReadTagPosition(int32_t px, int32_t py, bool legacy, int32_t& x, int32_t& y) const {
    const bool display = m_display.cx != 0 && m_display.cy != 0;
    x = px;
    y = py;
    // Current labels are in image units. With an image 2000 wide shown 500 wide, px = 800 reads as
    // 200. The scale is skipped when the image size is unknown or its width equals the display
    // width.
    if (!legacy) {
        if (m_image.cx != 0 && m_image.cy != 0 && m_image.cx != m_display.cx) {
            x = Scale(px, m_display.cx, m_image.cx);
            y = Scale(py, m_display.cy, m_image.cy);
        }
    } else if (m_legacyView.cy != 0) {
        // Legacy labels are in the units of the legacy view. They are scaled to the display, or to
        // the last legacy size while no display size is known.
        const Size num = display ? m_display : m_legacyLast;
        x = Scale(px, num.cx, m_legacyView.cx);
        y = Scale(py, num.cy, m_legacyView.cy);
    } else if (display) {
        // A legacy label with no legacy view height is scaled image over display.
        x = Scale(px, m_image.cx, m_display.cx);
        y = Scale(py, m_image.cy, m_display.cy);
    }
}

void CQuillNote::ReadRegion(const XmlTreeNode& element, RegionInfo& info, bool legacy) const {
    info = RegionInfo{};
    const std::string* type = element.GetAttrValue(kRegionType);
    // Any type other than "rect", compared without regard to case, leaves info empty with
    // RegionKindNone.
    if (type == nullptr || strcasecmp(type->c_str(), "rect") != 0)
        return;
    info.type = RegionKindRect;
    info.left = ChildInt(element, kRegionLeft);
    info.top = ChildInt(element, kRegionTop);
    info.width = ChildInt(element, kRegionWidth);
    info.height = ChildInt(element, kRegionHeight);

    Size num{1, 1}, den{1, 1};
    const bool display = m_display.cx != 0 && m_display.cy != 0;
    // The three cases follow ReadTagPosition: legacy with a known view, legacy without one, then
    // image units. In the last case the scale is skipped only when both axes are equal.
    if (legacy && m_legacyView.cx != 0 && m_legacyView.cy != 0) {
        num = display ? m_display : m_legacyLast;
        den = m_legacyView;
    } else if (legacy) {
        if (display) {
            num = m_image;
            den = m_display;
        }
    } else {
        const bool same = m_image.cx == m_display.cx && m_image.cy == m_display.cy;
        if (m_image.cx != 0 && m_image.cy != 0 && !same) {
            num = m_display;
            den = m_image;
        }
    }
    info.left = Scale(info.left, num.cx, den.cx);
    info.width = Scale(info.width, num.cx, den.cx);
    info.top = Scale(info.top, num.cy, den.cy);
    info.height = Scale(info.height, num.cy, den.cy);
}

// A region in display units in image units, as it is written.
RegionInfo CQuillNote::RegionToImage(const RegionInfo& info) const {
    Size num{1, 1}, den{1, 1};
    // Works per axis, so a display size known on only one axis scales only that axis. Example:
    // with a display 500 wide and an image 2000 wide, left 50 becomes 200.
    if (m_display.cx != 0) {
        num.cx = m_image.cx;
        den.cx = m_display.cx;
    }
    if (m_display.cy != 0) {
        num.cy = m_image.cy;
        den.cy = m_display.cy;
    }
    return {Scale(info.left, num.cx, den.cx), Scale(info.top, num.cy, den.cy),
            Scale(info.width, num.cx, den.cx), Scale(info.height, num.cy, den.cy), info.type};
}

void CQuillNote::WriteRegion(XmlTreeNode& label, const RegionInfo& info, bool unscaled) const {
    // Any type other than the two known ones is written as an empty type string.
    const char* type = info.type == RegionKindNone ? "empty" : info.type == RegionKindRect ? "rect" : "";
    auto region = XmlTreeNode::CreateNode(kRegion);
    region->AddAttr(kRegionType, type);
    // unscaled means info is already in the units the packet stores.
    const RegionInfo stored = unscaled ? info : RegionToImage(info);
    AppendInt(*region, kRegionLeft, stored.left);
    AppendInt(*region, kRegionTop, stored.top);
    AppendInt(*region, kRegionWidth, stored.width);
    AppendInt(*region, kRegionHeight, stored.height);
    label.AppendChild(std::move(region));
}

// A label's position and region as stored and as GetTag reads them.
struct CQuillNote::StoredPlace {
    // x, y and region are the stored numbers; readX, readY and readRegion are what those numbers
    // read as for a current label.
    int32_t x = 0, y = 0;
    int32_t readX = 0, readY = 0;
    RegionInfo region;
    RegionInfo readRegion;
};

CQuillNote::StoredPlace CQuillNote::ReadStoredPlace(const XmlTreeNode& label) const {
    StoredPlace place;
    place.x = ChildInt(label, kPosX);
    place.y = ChildInt(label, kPosY);
    // Read as a current label, since ReplaceTag builds no StoredPlace for legacy labels.
    ReadTagPosition(place.x, place.y, false, place.readX, place.readY);
    if (const XmlTreeNode* region = label.FindChild(kRegion)) {
        ReadRegion(*region, place.readRegion, false);
        // The stored region is recorded only when it reads as a rectangle; otherwise region stays
        // RegionKindNone and is rewritten in full.
        if (place.readRegion.type == RegionKindRect)
            place.region = {ChildInt(*region, kRegionLeft), ChildInt(*region, kRegionTop),
                            ChildInt(*region, kRegionWidth), ChildInt(*region, kRegionHeight),
                            RegionKindRect};
    }
    return place;
}

// Text, position, box size and region of a tag, as AddTag and UpdateTag append them. With the place
// the label had, what still reads the same keeps its stored number.
void CQuillNote::AppendTagFields(XmlTreeNode& label, const TagInfo& tag, const StoredPlace* old) const {
    // Quotes become backticks before escaping, so a name never stores &quot; or &apos;.
    AppendElement(label, kName, EscapeNoteText(ReplaceQuotesWithBackticks(tag.text)));
    // Converted from display to image units per axis; an unknown display axis leaves the value as
    // given.
    int32_t x = m_display.cx > 0 ? Scale(tag.x, m_image.cx, m_display.cx) : tag.x;
    int32_t y = m_display.cy > 0 ? Scale(tag.y, m_image.cy, m_display.cy) : tag.y;
    if (old != nullptr) {
        x = KeepOrConvert(tag.x, old->x, old->readX, x);
        y = KeepOrConvert(tag.y, old->y, old->readY, y);
    }
    AppendInt(label, kPosX, x);
    AppendInt(label, kPosY, y);
    // The box size is stored as given, unscaled.
    AppendInt(label, kWidth, tag.width);
    AppendInt(label, kHeight, tag.height);
    if (tag.region.type == RegionKindNone)
        return;
    if (old == nullptr || old->region.type != RegionKindRect) {
        WriteRegion(label, tag.region, false);
        return;
    }
    // Each region side keeps its stored number while it still reads the same; only moved or
    // resized sides are converted.
    const RegionInfo scaled = RegionToImage(tag.region);
    const RegionInfo& was = old->region;
    const RegionInfo& read = old->readRegion;
    const RegionInfo& now = tag.region;
    const RegionInfo kept{KeepOrConvert(now.left, was.left, read.left, scaled.left),
                          KeepOrConvert(now.top, was.top, read.top, scaled.top),
                          KeepOrConvert(now.width, was.width, read.width, scaled.width),
                          KeepOrConvert(now.height, was.height, read.height, scaled.height), RegionKindRect};
    WriteRegion(label, kept, true);
}

bool CQuillNote::AddTag(const TagInfo& tag, NoteStatus* status) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    RepairDocument(p.doc);
    p.Refind();
    // A description without a layer turns the whole packet into the default one before the label
    // goes in.
    if (p.Layer() == nullptr) {
        BuildDefaultPacket(p.doc);
        p.Refind();
    }
    // UIDs only grow here; they go back to 1..n when the packet is loaded or normalised.
    ++m_lastUid;
    auto label = XmlTreeNode::CreateNode("pvx:label");
    label->AddAttr(kUid, FormatNoteInt(m_lastUid));
    AppendTagFields(*label, tag);
    p.Layer()->AppendChild(std::move(label));
    std::string text = WritePacket(p.doc);
    // A packet that would reach the edit limit is refused, and m_packet stays as it was.
    if (!Fits(text)) {
        SetStatus(status, NoteStatus::PacketTooLarge);
        return false;
    }
    m_packet = std::move(text);
    SetStatus(status, NoteStatus::Ok);
    return true;
}

bool CQuillNote::UpdateTag(const TagInfo& tag, int32_t index, NoteStatus* status) {
    // This overload always applies the change.
    return ReplaceTag(index, tag, false, status);
}

bool CQuillNote::UpdateTag(int32_t index, const TagInfo& tag, bool checkOnly, NoteStatus* status) {
    return ReplaceTag(index, tag, checkOnly, status);
}

bool CQuillNote::ReplaceTag(int32_t index, const TagInfo& tag, bool checkOnly, NoteStatus* status) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    // A label that lacks its name or position is refused with Failed.
    XmlTreeNode* label = p.Tag(index);
    if (label == nullptr || !HasChild(*label, kName) || !HasChild(*label, kPosX) ||
        !HasChild(*label, kPosY)) {
        SetStatus(status, NoteStatus::Failed);
        return false;
    }
    std::optional<StoredPlace> old;
    // Legacy labels get no stored place, so each of their values is converted in full.
    if (!IsLegacyLabel(*label, DocVersion(p)))
        old = ReadStoredPlace(*label);
    // These children are removed and appended again; the label's UID and any other children stay.
    for (const char* name : {kName, kPosX, kPosY, kWidth, kHeight, kRegion})
        RemoveChildren(*label, name);
    AppendTagFields(*label, tag, old ? &*old : nullptr);
    std::string text = WritePacket(p.doc);
    const bool fits = Fits(text);
    SetStatus(status, fits ? NoteStatus::Ok : NoteStatus::PacketTooLarge);
    // With checkOnly, the status and result tell whether the change would fit, but m_packet is
    // left unchanged.
    if (!checkOnly)
        m_packet = std::move(text);
    return fits;
}

bool CQuillNote::RemoveTag(int32_t index) {
    if (!HasLayerText())
        return false;
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    XmlTreeNode* label = p.Tag(index);
    if (label == nullptr)
        return false;
    // The remaining labels keep their UIDs until the next load or Normalise renumbers them.
    p.Layer()->RemoveChild(label);
    m_packet = WritePacket(p.doc);
    return true;
}

std::string CQuillNote::GetStoredTagName(int32_t index) const {
    if (!HasLayerText())
        return {};
    // The name as stored, still escaped, unlike the text GetTag returns.
    const NoteParse& p = Read(static_cast<int>(ParseMode::Trim));
    const XmlTreeNode* label = p.Tag(index);
    const std::string* name = label != nullptr ? label->GetChildValue(kName) : nullptr;
    return name != nullptr ? *name : std::string();
}

bool CQuillNote::SetStoredTagName(int32_t index, const std::string& text) {
    if (!HasLayerText())
        return false;
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Trim));
    NoteParse& p = *owned;
    XmlTreeNode* label = p.Tag(index);
    // The value is stored as given, with no escaping; ConvertTextsToUtf8 relies on this to
    // round-trip stored names.
    if (label == nullptr || !SetChildValue(*label, kName, text))
        return false;
    m_packet = WritePacket(p.doc);
    return true;
}

bool CQuillNote::GetStoredTagPos(int32_t index, int32_t& x, int32_t& y) const {
    if (!HasLayerText())
        return false;
    const NoteParse& p = Read(static_cast<int>(ParseMode::Trim));
    const XmlTreeNode* label = p.Tag(index);
    if (label == nullptr || !HasChild(*label, kPosX) || !HasChild(*label, kPosY))
        return false;
    // The stored numbers in image units, with no scaling.
    x = ChildInt(*label, kPosX);
    y = ChildInt(*label, kPosY);
    return true;
}

bool CQuillNote::SetStoredTagPos(int32_t index, int32_t x, int32_t y) {
    if (!HasLayerText())
        return false;
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Trim));
    NoteParse& p = *owned;
    XmlTreeNode* label = p.Tag(index);
    if (label == nullptr || !HasChild(*label, kPosX) || !HasChild(*label, kPosY))
        return false;
    // Stored as given, in image units.
    SetChildValue(*label, kPosX, FormatNoteInt(x));
    SetChildValue(*label, kPosY, FormatNoteInt(y));
    m_packet = WritePacket(p.doc);
    return true;
}

// --- caption --------------------------------------------------------------------------------------

bool CQuillNote::GetCaption(CaptionInfo& caption) const {
    if (!HasLayerText())
        return false;
    const NoteParse& p = Read(static_cast<int>(ParseMode::Trim));
    if (!p.Ok())
        return false;
    // Old packets keep the caption box in an element of its own.
    const XmlTreeNode* old = p.desc->FindChild(kOldCaption);
    const XmlTreeNode& box = old != nullptr ? *old : *p.desc;
    const char* nameX = old != nullptr ? kPosX : kCaptionX;
    const char* nameY = old != nullptr ? kPosY : kCaptionY;
    if (!HasChild(box, nameX) || !HasChild(box, nameY))
        return false;
    const int32_t x = ChildInt(box, nameX);
    const int32_t y = ChildInt(box, nameY);
    // Scaled display over image per axis when the image axis is known. Width and height are read
    // raw and keep the caller's values when absent.
    caption.x = m_image.cx != 0 ? Scale(x, m_display.cx, m_image.cx) : x;
    caption.y = m_image.cy != 0 ? Scale(y, m_display.cy, m_image.cy) : y;
    if (HasChild(box, kCaptionWidth))
        caption.width = ChildInt(box, kCaptionWidth);
    if (HasChild(box, kCaptionHeight))
        caption.height = ChildInt(box, kCaptionHeight);
    caption.text = m_caption;
    return true;
}

bool CQuillNote::SetCaption(const CaptionInfo& caption, NoteStatus* status) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    RepairDocument(p.doc);
    p.Refind();
    XmlTreeNode& desc = *p.desc;
    // A place held in an old caption element is not kept. That element is removed, and
    // pvx:caption_x and pvx:caption_y are created with a starting value and then set to the
    // converted place.
    const bool hadPlace =
        HasChild(desc, kCaptionX) && HasChild(desc, kCaptionY) && !HasChild(desc, kOldCaption);
    const int32_t oldX = ChildInt(desc, kCaptionX);
    const int32_t oldY = ChildInt(desc, kCaptionY);
    RemoveChildren(desc, kOldCaption);
    for (const char* name : {kCaptionX, kCaptionY}) {
        if (!HasChild(desc, name))
            AppendElement(desc, name, "10");
    }
    // With no image size at all, the display size becomes the image size, so the conversion below
    // is one to one; this change to m_image stays.
    if (m_image.cx == 0 && m_image.cy == 0)
        m_image = m_display;
    int32_t x = m_display.cx > 0 ? Scale(caption.x, m_image.cx, m_display.cx) : caption.x;
    int32_t y = m_display.cy > 0 ? Scale(caption.y, m_image.cy, m_display.cy) : caption.y;
    if (hadPlace) {
        // as GetCaption reads them
        x = KeepOrConvert(caption.x, oldX, m_image.cx != 0 ? Scale(oldX, m_display.cx, m_image.cx) : oldX, x);
        y = KeepOrConvert(caption.y, oldY, m_image.cy != 0 ? Scale(oldY, m_display.cy, m_image.cy) : oldY, y);
    }
    SetChildValue(desc, kCaptionX, FormatNoteInt(x));
    SetChildValue(desc, kCaptionY, FormatNoteInt(y));
    for (const char* name : {kCaptionWidth, kCaptionHeight}) {
        // A missing size element is created with a starting value and then set, so the size is
        // always written.
        if (!HasChild(desc, name))
            AppendElement(desc, name, "1");
    }
    SetChildValue(desc, kCaptionWidth, FormatNoteInt(caption.width));
    SetChildValue(desc, kCaptionHeight, FormatNoteInt(caption.height));
    // This text holds the new box with the previous cap_text, and is kept when the new text does
    // not fit.
    std::string placed = WritePacket(p.doc);

    // The text is taken only when the packet still fits with it; the box moves in any case.
    const std::string& text = caption.text;
    RemoveChildren(desc, kCapText);
    AppendElement(desc, kCapText, EscapeNoteText(text));
    std::string full = WritePacket(p.doc);
    if (!Fits(full)) {
        m_packet = std::move(placed);
        SetStatus(status, NoteStatus::PacketTooLarge);
        return false;
    }
    m_packet = std::move(full);
    // m_caption changes only when the text was taken.
    m_caption = text;
    SetStatus(status, NoteStatus::Ok);
    return true;
}

std::string CQuillNote::GetCapText() const {
    // Read in TrimNoEscape mode and then unescaped, so a stored "&#092;" comes back as a
    // backslash.
    const NoteParse& p = Read(static_cast<int>(ParseMode::TrimNoEscape));
    const std::string* text = p.Ok() ? p.desc->GetChildValue(kCapText) : nullptr;
    return text != nullptr ? UnescapeNoteText(*text) : std::string();
}

bool CQuillNote::HasCapText() const {
    const NoteParse& p = Read(static_cast<int>(ParseMode::TrimNoEscape));
    return p.Ok() && HasChild(*p.desc, kCapText);
}

bool CQuillNote::SetCapText(const std::string& text) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::TrimNoEscape));
    NoteParse& p = *owned;
    if (!p.Ok())
        return false;
    RemoveChildren(*p.desc, kCapText);
    // m_caption is not changed here, and Normalise writes cap_text from m_caption again.
    AppendElement(*p.desc, kCapText, EscapeNoteText(text));
    m_packet = WritePacket(p.doc);
    return true;
}

bool CQuillNote::GetStoredCaptionPos(int32_t& x, int32_t& y) const {
    // Only the new-style elements are read; a place held in an old caption element is not found.
    const NoteParse& p = Read(static_cast<int>(ParseMode::TrimNoEscape));
    if (!p.Ok() || !HasChild(*p.desc, kCaptionX) || !HasChild(*p.desc, kCaptionY))
        return false;
    x = ChildInt(*p.desc, kCaptionX);
    y = ChildInt(*p.desc, kCaptionY);
    return true;
}

bool CQuillNote::SetStoredCaptionPos(int32_t x, int32_t y) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::TrimNoEscape));
    NoteParse& p = *owned;
    if (!p.Ok() || !HasChild(*p.desc, kCaptionX) || !HasChild(*p.desc, kCaptionY))
        return false;
    SetChildValue(*p.desc, kCaptionX, FormatNoteInt(x));
    SetChildValue(*p.desc, kCaptionY, FormatNoteInt(y));
    m_packet = WritePacket(p.doc);
    return true;
}

// --- styles ---------------------------------------------------------------------------------------

std::string CQuillNote::GetStyle(const std::string& name) const {
    const NoteParse& p = Read(static_cast<int>(ParseMode::Defaults));
    // All style attributes live on the description's first pvx:style element.
    const XmlTreeNode* style = p.Ok() ? p.desc->FindChild(kStyle) : nullptr;
    const std::string* value = style != nullptr ? style->GetAttrValue(name) : nullptr;
    return value != nullptr ? *value : std::string();
}

bool CQuillNote::SetStyle(const std::string& name, const std::string& value) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    if (!p.Ok())
        return false;
    // attribute values are written unescaped: a quote or backslash would break the packet
    std::string safe;
    for (char c : value) {
        if (c != '"' && c != '\\')
            safe += c;
    }
    // The style element is created when absent.
    SetAttr(FindOrAppend(*p.desc, kStyle), name.c_str(), safe);
    m_packet = WritePacket(p.doc);
    return true;
}

COLORREF CQuillNote::GetColor(const char* attr, COLORREF fallback, int32_t* missing) const {
    const NoteParse& p = Read(static_cast<int>(ParseMode::Defaults));
    const XmlTreeNode* style = p.Ok() ? p.desc->FindChild(kStyle) : nullptr;
    const std::string* value = style != nullptr ? style->GetAttrValue(attr) : nullptr;
    // The packet's version at read time decides whether a "#" value is swapped from web order.
    return ParseNoteColor(ValueOrNull(value), DocVersion(p), fallback, missing);
}

bool CQuillNote::SetColor(const char* attr, COLORREF color) {
    // Written as "#rrggbb" in web order.
    return SetStyle(attr, FormatNoteColor(color));
}

COLORREF CQuillNote::GetCaptionColor(int32_t* missing) const {
    return GetColor("pvx:caption_color", kDefaultCaptionColor, missing);
}
COLORREF CQuillNote::GetCaptionTextColor(int32_t* missing) const {
    return GetColor("pvx:caption_text_color", kDefaultCaptionTextColor, missing);
}
COLORREF CQuillNote::GetCalloutColor(int32_t* missing) const {
    return GetColor("pvx:callout_color", kDefaultCalloutColor, missing);
}
COLORREF CQuillNote::GetMatteColor(int32_t* missing) const {
    return GetColor("pvx:matte_color", kDefaultMatteColor, missing);
}
COLORREF CQuillNote::GetTagColor(int32_t* missing) const {
    return GetColor("pvx:color", kDefaultTagColor, missing);
}
COLORREF CQuillNote::GetTagTextColor(int32_t* missing) const {
    return GetColor("pvx:text_color", kDefaultTagTextColor, missing);
}
bool CQuillNote::SetCaptionColor(COLORREF color) {
    return SetColor("pvx:caption_color", color);
}
bool CQuillNote::SetCaptionTextColor(COLORREF color) {
    return SetColor("pvx:caption_text_color", color);
}
bool CQuillNote::SetCalloutColor(COLORREF color) {
    return SetColor("pvx:callout_color", color);
}
bool CQuillNote::SetMatteColor(COLORREF color) {
    return SetColor("pvx:matte_color", color);
}
bool CQuillNote::SetTagColor(COLORREF color) {
    return SetColor("pvx:color", color);
}
bool CQuillNote::SetTagTextColor(COLORREF color) {
    return SetColor("pvx:text_color", color);
}

// -1 when the switch is missing or empty, else 0 or 1.
int32_t CQuillNote::GetSwitch(const char* attr) const {
    const std::string value = GetStyle(attr);
    if (value.empty())
        return -1;
    // Any non-zero number, such as "2", reads as 1; text that is not a number reads as 0.
    return ParseNoteInt(value.c_str()) != 0 ? 1 : 0;
}

bool CQuillNote::GetShowRegions() const {
    // Only an explicit on value shows regions; a missing or empty one reads as off.
    return GetSwitch("pvx:show_regions") == 1;
}
bool CQuillNote::SetShowRegions(int32_t show) {
    return SetStyle("pvx:show_regions", show != 0 ? "1" : "0");
}
int32_t CQuillNote::GetTagTransparency() const {
    return GetSwitch("pvx:TransparencyTag");
}
bool CQuillNote::SetTagTransparency(int32_t transparent) {
    return SetStyle("pvx:TransparencyTag", transparent != 0 ? "1" : "0");
}
int32_t CQuillNote::GetCaptionTransparency() const {
    return GetSwitch("pvx:TransparencyCaption");
}
bool CQuillNote::SetCaptionTransparency(int32_t transparent) {
    return SetStyle("pvx:TransparencyCaption", transparent != 0 ? "1" : "0");
}

// --- fonts ----------------------------------------------------------------------------------------

bool CQuillNote::GetFont(const char* element, LOGFONT& font) const {
    const NoteParse& p = Read(static_cast<int>(ParseMode::Defaults));
    // element names the font element; only the first child of that name is read.
    const XmlTreeNode* node = p.Ok() ? p.desc->FindChild(element) : nullptr;
    if (node == nullptr)
        return false;
    // Fields without an attribute keep the caller's values.
    ReadFontAttrs(*node, font);
    return true;
}

bool CQuillNote::SetFont(const char* element, const LOGFONT& font) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    if (!p.Ok())
        return false;
    // The element is created when absent, and every field is written.
    WriteFontAttrs(FindOrAppend(*p.desc, element), font);
    m_packet = WritePacket(p.doc);
    return true;
}

bool CQuillNote::GetCaptionFont(LOGFONT& font) const {
    return GetFont(kCaptionFont, font);
}
bool CQuillNote::GetTagFont(LOGFONT& font) const {
    return GetFont(kTagFont, font);
}
bool CQuillNote::SetCaptionFont(const LOGFONT& font) {
    return SetFont(kCaptionFont, font);
}
bool CQuillNote::SetTagFont(const LOGFONT& font) {
    return SetFont(kTagFont, font);
}

// --- mat ------------------------------------------------------------------------------------------

RECT CQuillNote::GetMatte() const {
    const NoteParse& p = Read(static_cast<int>(ParseMode::Defaults));
    const XmlTreeNode* matte = p.Ok() ? p.desc->FindChild(kMatte) : nullptr;
    // Without a mat element, the mat is the whole display area.
    if (matte == nullptr)
        return RECT{0, 0, m_display.cx, m_display.cy};
    RECT r{AttrInt(*matte, kMatteLeft), AttrInt(*matte, kMatteTop), AttrInt(*matte, kMatteRight),
           AttrInt(*matte, kMatteBottom)};
    // The sides are stored in image units and shown scaled display over image per axis; an unknown
    // image axis leaves them raw.
    if (m_image.cx != 0) {
        r.left = Scale(r.left, m_display.cx, m_image.cx);
        r.right = Scale(r.right, m_display.cx, m_image.cx);
    }
    if (m_image.cy != 0) {
        r.top = Scale(r.top, m_display.cy, m_image.cy);
        r.bottom = Scale(r.bottom, m_display.cy, m_image.cy);
    }
    return r;
}

RECT CQuillNote::GetStoredMatte() const {
    const NoteParse& p = Read(static_cast<int>(ParseMode::Defaults));
    const XmlTreeNode* matte = p.Ok() ? p.desc->FindChild(kMatte) : nullptr;
    if (matte == nullptr) {
        // Without a mat element, the stored mat is the whole picture in image units, or the
        // display area while the image size is unknown.
        const Size whole = m_image.cx != 0 && m_image.cy != 0 ? m_image : m_display;
        return RECT{0, 0, whole.cx, whole.cy};
    }
    return RECT{AttrInt(*matte, kMatteLeft), AttrInt(*matte, kMatteTop), AttrInt(*matte, kMatteRight),
                AttrInt(*matte, kMatteBottom)};
}

bool CQuillNote::SetMatte(int32_t left, int32_t top, int32_t right, int32_t bottom, bool imageUnits) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    if (!p.Ok())
        return false;
    // A side keeps its stored number while it still reads the same through GetMatte's scale.
    const XmlTreeNode* had = p.desc->FindChild(kMatte);
    // A side that still reads as the stored one keeps its number (see GetMatte).
    auto side = [&](int32_t shown, const char* attr, int32_t image, int32_t display) {
        // With imageUnits, or an unknown size on that axis, the value is stored as given.
        if (imageUnits || display == 0 || image == 0)
            return shown;
        const int32_t converted = Scale(shown, image, display);
        if (had == nullptr || had->FindAttr(attr) == nullptr)
            return converted;
        const int32_t stored = AttrInt(*had, attr);
        // Example: with an image 1000 wide shown 500 wide, a stored left of -9 reads as -4. A side
        // still at -4 keeps -9 rather than becoming -8.
        return KeepOrConvert(shown, stored, Scale(stored, display, image), converted);
    };
    left = side(left, kMatteLeft, m_image.cx, m_display.cx);
    right = side(right, kMatteRight, m_image.cx, m_display.cx);
    top = side(top, kMatteTop, m_image.cy, m_display.cy);
    bottom = side(bottom, kMatteBottom, m_image.cy, m_display.cy);
    XmlTreeNode& matte = FindOrAppend(*p.desc, kMatte);
    SetAttr(matte, kMatteLeft, FormatNoteInt(left));
    SetAttr(matte, kMatteRight, FormatNoteInt(right));
    SetAttr(matte, kMatteTop, FormatNoteInt(top));
    SetAttr(matte, kMatteBottom, FormatNoteInt(bottom));
    m_packet = WritePacket(p.doc);
    return true;
}

// In image units, where nothing is lost to rounding; a side that already reaches beyond the picture
// keeps its margin.
void CQuillNote::FitMatteToImage() {
    // Needs a known display size.
    if (m_display.cx == 0 || m_display.cy == 0)
        return;
    const Size whole = m_image.cx != 0 && m_image.cy != 0 ? m_image : m_display;
    const RECT m = GetStoredMatte();
    // Example: a stored mat {5, 0, 900, 600} on a 1000 x 600 picture grows to {0, 0, 1000, 600}. A
    // side already past the picture keeps its value.
    if (m.left > 0 || m.top > 0 || m.right < whole.cx || m.bottom < whole.cy)
        SetMatte(std::min(m.left, 0), std::min(m.top, 0), std::max(m.right, whole.cx),
                 std::max(m.bottom, whole.cy), true);
}

// --- quarter turns --------------------------------------------------------------------------------

bool CQuillNote::RotateLeft() {
    return Rotate(true);
}

bool CQuillNote::RotateRight() {
    return Rotate(false);
}

// A quarter turn of the picture, counter-clockwise when left. With W and H the image size before the
// turn, a point (x, y) goes to (y, W - x) turning left and to (H - y, x) turning right. Box corners,
// regions, the caption and the mat move in one pass over the packet.
bool CQuillNote::Rotate(bool left) {
    // With no image size, the display size is taken as the image size and kept.
    if (m_image.cx == 0 && m_image.cy == 0)
        m_image = m_display;
    // extent is the width when turning left, because y becomes W - x. It is the height when
    // turning right, because x becomes H - y.
    const int32_t extent = left ? m_image.cx : m_image.cy;
    // Where boxes must stay: the picture, else the mat, both before the turn.
    const RECT picture{0, 0, m_image.cx, m_image.cy};
    // The mat is read before RotateMatte turns it, so every box is judged against the bounds as
    // they were before the turn.
    const RECT matte = GetStoredMatte();
    // What the last turn left holds while the picture has the size that turn gave it.
    if (m_turnedImage.cx != m_image.cx || m_turnedImage.cy != m_image.cy)
        ForgetTurns();

    // Tags, caption and mat each read the packet the step before wrote, so each step writes
    // m_packet before the next one starts.
    std::vector<TurnedBox> tags;
    if (HasLayerText()) {
        std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Trim));
        NoteParse& p = *owned;
        if (XmlTreeNode* layer = p.Layer()) {
            for (const auto& label : layer->Children()) {
                const size_t i = tags.size();
                // The memory is paired by index: memory i belongs to layer child i.
                tags.push_back(RotateLabel(*label, left, extent, picture, matte,
                                           i < m_turnedTags.size() ? &m_turnedTags[i] : nullptr));
            }
        }
        if (p.Ok())
            m_packet = WritePacket(p.doc);
    }
    m_turnedCaption = RotateCaption(left, extent, picture, matte, m_turnedCaption);
    m_turnedTags = std::move(tags);
    RotateMatte(left, extent);
    // The image size swaps only after every place has been turned with the old extent.
    std::swap(m_image.cx, m_image.cy);
    // The memory holds only while the picture keeps this size.
    m_turnedImage = m_image;
    if (m_stored.cx != 0 && m_stored.cy != 0) {
        // the stored size describes the turned picture too, so a later rescale keeps its axes
        std::swap(m_stored.cx, m_stored.cy);
        std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Trim));
        NoteParse& p = *owned;
        if (p.Ok() && HasChild(*p.desc, kImageSizeX) && HasChild(*p.desc, kImageSizeY)) {
            SetChildValue(*p.desc, kImageSizeX, FormatNoteInt(m_stored.cx));
            SetChildValue(*p.desc, kImageSizeY, FormatNoteInt(m_stored.cy));
            m_packet = WritePacket(p.doc);
        }
    }
    return true;
}

// A w x h box at (x, y) turned with the picture. It turns from its first place: where the last turn
// left it when it still reads as it was then, else where it stands. That place turns exactly, so
// turning back undoes it; the box shows and is saved kept inside the bounds its first place lay in.
CQuillNote::TurnedBox CQuillNote::TurnBox(const TurnedBox* last, int32_t x, int32_t y, int32_t w, int32_t h,
                                          const std::string& text, bool left, int32_t extent,
                                          const RECT& picture, const RECT& matte) {
    const BoxBounds from{picture, matte};
    // first is the box's present place, unclamped, with the bounds it lies in now.
    TurnedBox first{true, x, y, KeepInsideOf(x, y, w, h, from), x, y, w, h, text};
    // The memory is used only when the box is exactly where the last turn showed it, with the same
    // size and text.
    if (last != nullptr && last->known && last->shownX == x && last->shownY == y && last->width == w &&
        last->height == h && last->text == text) {
        // Still where the bounds it is kept in put it (the mat may have been changed since); a box
        // larger than those bounds never lies inside them.
        const auto [kx, ky] = ShowTurned(last->x, last->y, w, h, last->keep, from);
        if (kx == x && ky == y)
            first = *last;
    }
    TurnedBox turned = first;
    // The turn itself is exact and unclamped; only the shown place is moved inside the bounds.
    turned.x = left ? first.y : extent - first.y;
    turned.y = left ? extent - first.x : first.x;
    // Example: in a 100 x 50 picture, a 60 x 10 box at (30, 20) lies inside. Turning left (extent
    // 100) gives (20, 70). The turned picture is 50 wide, so the box shows at (0, 70) and the
    // memory keeps (20, 70). Turning right (extent 100) finds the box still at (0, 70), turns (20,
    // 70) to (30, 20) and restores it. Without the memory it would come back at (30, 0).
    const auto [sx, sy] = ShowTurned(turned.x, turned.y, w, h, first.keep, TurnBounds(from, left, extent));
    // The shown place is what the packet stores, clamped to the int32 range.
    turned.shownX = static_cast<int32_t>(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX));
    turned.shownY = static_cast<int32_t>(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX));
    return turned;
}

void CQuillNote::ForgetTurns() {
    // After this, the next turn starts from each box's present place.
    m_turnedTags.clear();
    m_turnedCaption = TurnedBox{};
    m_turnedImage = Size{};
}

CQuillNote::TurnedBox CQuillNote::RotateLabel(XmlTreeNode& label, bool left, int32_t extent,
                                              const RECT& picture, const RECT& matte, const TurnedBox* last) {
    XmlTreeNode* posX = label.FindChild(kPosX);
    XmlTreeNode* posY = label.FindChild(kPosY);
    // A label without a position is not turned and gets a default TurnedBox.
    if (posX == nullptr || posY == nullptr)
        return {};
    const int32_t x = ParseNoteInt(posX->GetValue().c_str());
    const int32_t y = ParseNoteInt(posY->GetValue().c_str());
    const std::string* name = label.GetChildValue(kName);
    // The raw stored name is the text compared against the memory.
    const TurnedBox turned = TurnBox(last, x, y, ChildInt(label, kWidth), ChildInt(label, kHeight),
                                     name != nullptr ? *name : std::string(), left, extent, picture, matte);
    posX->SetValue(FormatNoteInt(turned.shownX));
    posY->SetValue(FormatNoteInt(turned.shownY));

    XmlTreeNode* region = label.FindChild(kRegion);
    if (region == nullptr)
        return turned;
    XmlTreeNode* rl = region->FindChild(kRegionLeft);
    XmlTreeNode* rt = region->FindChild(kRegionTop);
    XmlTreeNode* rw = region->FindChild(kRegionWidth);
    XmlTreeNode* rh = region->FindChild(kRegionHeight);
    // A region that lacks any side is left as it is.
    if (rl == nullptr || rt == nullptr || rw == nullptr || rh == nullptr)
        return turned;
    const int64_t l = ParseNoteInt(rl->GetValue().c_str());
    const int64_t t = ParseNoteInt(rt->GetValue().c_str());
    const int64_t w = ParseNoteInt(rw->GetValue().c_str());
    const int64_t h = ParseNoteInt(rh->GetValue().c_str());
    // Regions turn exactly, with nothing kept inside. Turning left, left takes top, top takes
    // extent - left - width, and width and height swap. Example with extent 100: {10, 20, 30, 5}
    // becomes {20, 60, 5, 30}.
    rl->SetValue(FormatNoteInt(left ? t : extent - t - h));
    rt->SetValue(FormatNoteInt(left ? extent - l - w : l));
    rw->SetValue(FormatNoteInt(h));
    rh->SetValue(FormatNoteInt(w));
    return turned;
}

CQuillNote::TurnedBox CQuillNote::RotateCaption(bool left, int32_t extent, const RECT& picture,
                                                const RECT& matte, const TurnedBox& last) {
    int32_t cx = 0, cy = 0;
    // Only a new-style caption place is turned.
    if (!GetStoredCaptionPos(cx, cy))
        return {};
    const NoteParse& p = Read(static_cast<int>(ParseMode::TrimNoEscape));
    // p.desc is present, since GetStoredCaptionPos succeeded on the same text.
    const int32_t w = ChildInt(*p.desc, kCaptionWidth);
    const int32_t h = ChildInt(*p.desc, kCaptionHeight);
    // The caption's memory is compared against m_caption.
    const TurnedBox turned = TurnBox(&last, cx, cy, w, h, m_caption, left, extent, picture, matte);
    SetStoredCaptionPos(turned.shownX, turned.shownY);
    return turned;
}

void CQuillNote::RotateMatte(bool left, int32_t extent) {
    std::unique_ptr<NoteParse> owned = TakeParse(static_cast<int>(ParseMode::Defaults));
    NoteParse& p = *owned;
    XmlTreeNode* matte = p.Ok() ? p.desc->FindChild(kMatte) : nullptr;
    // Without a mat element there is nothing to turn, since the mat read is the whole picture,
    // which turns with it.
    if (matte == nullptr)
        return;
    const int64_t l = AttrInt(*matte, kMatteLeft);
    const int64_t r = AttrInt(*matte, kMatteRight);
    const int64_t t = AttrInt(*matte, kMatteTop);
    const int64_t b = AttrInt(*matte, kMatteBottom);
    // The sides turn as TurnRect turns a rectangle, computed in 64 bits so that extent - b cannot
    // overflow.
    SetAttr(*matte, kMatteLeft, FormatNoteInt(left ? t : extent - b));
    SetAttr(*matte, kMatteRight, FormatNoteInt(left ? b : extent - t));
    SetAttr(*matte, kMatteTop, FormatNoteInt(left ? extent - r : l));
    SetAttr(*matte, kMatteBottom, FormatNoteInt(left ? extent - l : r));
    m_packet = WritePacket(p.doc);
}
