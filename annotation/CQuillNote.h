#pragma once

#include "annotation/AnnotationRecords.h"
#include "annotation/GdiRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JpegSectionFile;
struct NoteParse;
struct NoteReadCache;
class XmlTreeDoc;
class XmlTreeNode;

// Outcome of an edit or a save, for callers that need more than success or failure.
enum class NoteStatus {
    Ok,
    Failed,         // the packet or the element the operation needs is missing
    PacketTooLarge, // the packet would not fit into the picture's APP9 segment
    ReadFailed,     // the source picture could not be read as a JPEG
    WriteFailed,    // the target could not be written; it is left as it was
};

// The annotation of one picture: the packet text, the caption text beside it, and the sizes that
// convert positions between picture pixels (what the packet stores) and display units (what
// callers pass). Edits work on a fresh parse of the packet text; readers share one parse until the
// text changes.
//
// A note belongs to one thread at a time; notes share nothing.
class CQuillNote {
public:
    CQuillNote();
    CQuillNote(const CQuillNote& other);
    CQuillNote& operator=(const CQuillNote& other);
    virtual ~CQuillNote();

    // --- whole packet -----------------------------------------------------------------------------

    // Reads the annotation of a JPEG file: the first APP9 segment that holds this system's packet
    // (IsNotePacket); other APP9 data is not looked at. Without a packet the note gets the default
    // packet, unless requirePacket is set (then false). False when the file is not a readable JPEG.
    bool LoadFromFile(const std::string& path, bool requirePacket);
    // The same over the bytes of a JPEG already in memory.
    bool LoadFromBytes(const std::string& jpeg, bool requirePacket);

    // Normalises the packet and writes it into a copy of source at target (which may be the same
    // file) as one atomic replacement; every other segment and the image data are kept byte for
    // byte. A picture without a packet gets a new APP9 segment. With rescaleToDisplay, positions are first
    // converted to the display size.
    bool SaveToFile(const std::string& target, const std::string& source, bool rescaleToDisplay,
                    NoteStatus* status = nullptr);
    // The same, also giving what reading target back would find, taken from the segments in memory
    // rather than the file: readBack as LoadFromFile(target, false) leaves it, and head, the bytes
    // of target before its image data (where its comment and EXIF are).
    bool SaveToFile(const std::string& target, const std::string& source, bool rescaleToDisplay,
                    CQuillNote& readBack, std::string& head, NoteStatus* status = nullptr);
    // The same into JPEG bytes in memory (for a picture re-encoded before it is written).
    bool SaveToJpegBytes(const std::string& jpegIn, std::string& jpegOut, bool rescaleToDisplay,
                         NoteStatus* status = nullptr);

    // Normalises the packet as a save does, rescaling positions from the stored size to the image
    // size (true) or to the display size (false). Afterwards the stored size is the size the
    // positions now refer to. Always true. (Saving with rescaleToDisplay does the same.)
    bool RebuildPacket(bool rescaleFromStoredSize);
    // Takes places written for a picture of cx x cy pixels (a tag XML file, a template) to the image
    // size, which then is the stored size too; the display size is kept. With cx or cy 0 the places
    // are taken as they are.
    void RescaleFrom(int32_t cx, int32_t cy);
    // Back to the default packet when the note holds a layer; image and stored sizes 0.
    bool Clear();
    // Takes a whole packet text (a tag template); the result of LoadSizeFromPacket.
    bool SetPacketText(const std::string& text);
    std::string GetPacketText() const { return m_packet; }
    // Takes image and display size from the legacy pvx:size_x and pvx:size_y, when present.
    bool LoadSizeFromPacket();
    int32_t GetVersion() const;
    bool HasAnnotation() const;
    bool HasCaption() const { return !m_caption.empty(); }
    // The picture holds a packet of this system that could not be read; the note started from the
    // default packet. Saving keeps that segment as it is until the annotation is edited.
    bool PacketUnreadable() const { return !m_unreadablePacket.empty(); }

    // --- sizes -----------------------------------------------------------------------------------

    void SetDisplaySize(int32_t cx, int32_t cy);
    void GetDisplaySize(int32_t& cx, int32_t& cy) const;
    void GetImageSize(int32_t& cx, int32_t& cy) const;
    // Also sets the display size while that is 0, and the stored size while that is 0.
    void SetImageSize(int32_t cx, int32_t cy);
    void SetStoredImageSize(int32_t cx, int32_t cy);
    void GetStoredImageSize(int32_t& cx, int32_t& cy);

    // --- tags and regions -------------------------------------------------------------------------

    int32_t GetTagCount() const;
    bool GetTag(int32_t index, TagInfo& tag);
    // Refused (false, status PacketTooLarge, packet unchanged) when the packet would grow too large.
    bool AddTag(const TagInfo& tag, NoteStatus* status = nullptr);
    // When the packet grows too large the change is kept and the result is false with status
    // PacketTooLarge, so the caller can warn.
    bool UpdateTag(const TagInfo& tag, int32_t index, NoteStatus* status = nullptr);
    // With checkOnly nothing changes: true when the update could be made and would fit. A position
    // or region side that still reads as its stored value keeps the stored number, so a box written
    // back unmoved at any zoom loses nothing to rounding.
    bool UpdateTag(int32_t index, const TagInfo& tag, bool checkOnly = false, NoteStatus* status = nullptr);
    bool RemoveTag(int32_t index);

    // Stored values, unscaled and unconverted.
    std::string GetStoredTagName(int32_t index) const;
    bool SetStoredTagName(int32_t index, const std::string& text);
    bool GetStoredTagPos(int32_t index, int32_t& x, int32_t& y) const;
    bool SetStoredTagPos(int32_t index, int32_t x, int32_t y);

    // --- caption ---------------------------------------------------------------------------------

    // Width and height stay as the caller set them when the packet stores no caption size.
    bool GetCaption(CaptionInfo& caption) const;
    bool SetCaption(const CaptionInfo& caption, NoteStatus* status = nullptr);
    std::string GetCapText() const;
    bool HasCapText() const;
    bool SetCapText(const std::string& text);
    bool GetStoredCaptionPos(int32_t& x, int32_t& y) const;
    bool SetStoredCaptionPos(int32_t x, int32_t y);

    // --- styles ----------------------------------------------------------------------------------

    std::string GetStyle(const std::string& name) const;
    bool SetStyle(const std::string& name, const std::string& value);

    // Colours: missing (when given) is set to 1 when the packet holds no value; never cleared.
    COLORREF GetCaptionColor(int32_t* missing = nullptr) const;
    COLORREF GetCaptionTextColor(int32_t* missing = nullptr) const;
    COLORREF GetCalloutColor(int32_t* missing = nullptr) const;
    COLORREF GetMatteColor(int32_t* missing = nullptr) const;
    COLORREF GetTagColor(int32_t* missing = nullptr) const;
    COLORREF GetTagTextColor(int32_t* missing = nullptr) const;
    bool SetCaptionColor(COLORREF color);
    bool SetCaptionTextColor(COLORREF color);
    bool SetCalloutColor(COLORREF color);
    bool SetMatteColor(COLORREF color);
    bool SetTagColor(COLORREF color);
    bool SetTagTextColor(COLORREF color);

    bool GetShowRegions() const;
    bool SetShowRegions(int32_t show);
    // 1 transparent, 0 opaque, -1 not set.
    int32_t GetTagTransparency() const;
    bool SetTagTransparency(int32_t transparent);
    int32_t GetCaptionTransparency() const;
    bool SetCaptionTransparency(int32_t transparent);

    // --- fonts -----------------------------------------------------------------------------------

    // Only the fields stored in the packet are changed; false when no font is stored.
    bool GetCaptionFont(LOGFONT& font) const;
    bool GetTagFont(LOGFONT& font) const;
    bool SetCaptionFont(const LOGFONT& font);
    bool SetTagFont(const LOGFONT& font);

    // --- mat -------------------------------------------------------------------------------------

    // Display units; the whole display area when the packet has no mat.
    RECT GetMatte() const;
    // Image units, as stored; the whole image when the packet has no mat.
    RECT GetStoredMatte() const;
    // A side given in display units that still reads as the stored side keeps the stored number.
    bool SetMatte(int32_t left, int32_t top, int32_t right, int32_t bottom, bool imageUnits);
    // Grows the mat to cover the whole picture, keeping the margins it has.
    void FitMatteToImage();

    // --- quarter turns ---------------------------------------------------------------------------

    // Move tag boxes, regions, the caption and the mat with the picture; the image size is
    // exchanged. A box turns by its top-left corner; one that lay inside the picture (else inside
    // the mat) and now reaches past it is moved back inside, keeping its size. Turns are exactly
    // undone by turning back: a box left where the last turn put it turns on from the place the
    // turns alone gave it, so it comes back to where it was before it had to be moved inside.
    // Loading, a new packet or rescaled places start afresh. Always true.
    bool RotateLeft();
    bool RotateRight();

private:
    struct Size {
        int32_t cx = 0;
        int32_t cy = 0;
    };
    enum class RescaleMode { None, ToDisplay, FromStoredSize };

    void ResetForLoad();
    bool LoadFromSections(const JpegSectionFile& sections, bool requirePacket);
    bool HoldsNoEdits() const;
    void ConvertTextsToUtf8();
    void NormaliseLoadedMatte();
    void Normalise(RescaleMode rescale);
    bool PutPacketInto(JpegSectionFile& sections, NoteStatus* status);
    // SaveToFile; readBack and head, when given, as the overload that returns them fills them.
    bool SaveAndReadBack(const std::string& target, const std::string& source, bool rescaleToDisplay,
                         CQuillNote* readBack, std::string* head, NoteStatus* status);
    void BuildDefaultPacket(XmlTreeDoc& doc);
    void RepairDocument(XmlTreeDoc& doc);
    void RescaleToDisplay(XmlTreeNode& desc);
    void RescaleFromStoredSize(XmlTreeNode& desc);
    void RewriteTagPlace(XmlTreeNode& label, int32_t x, int32_t y, const RegionInfo& region) const;
    static void ScaleMatteAttrs(XmlTreeNode& matte, Size num, Size den);
    void ReadTagPosition(int32_t px, int32_t py, bool legacy, int32_t& x, int32_t& y) const;
    void ReadRegion(const XmlTreeNode& element, RegionInfo& info, bool legacy) const;
    RegionInfo RegionToImage(const RegionInfo& info) const;
    void WriteRegion(XmlTreeNode& label, const RegionInfo& info, bool unscaled) const;
    struct StoredPlace;
    bool IsLegacyLabel(const XmlTreeNode& label, int32_t version) const;
    StoredPlace ReadStoredPlace(const XmlTreeNode& label) const;
    void AppendTagFields(XmlTreeNode& label, const TagInfo& tag, const StoredPlace* old = nullptr) const;
    bool ReplaceTag(int32_t index, const TagInfo& tag, bool checkOnly, NoteStatus* status);
    COLORREF GetColor(const char* attr, COLORREF fallback, int32_t* missing) const;
    bool SetColor(const char* attr, COLORREF color);
    int32_t GetSwitch(const char* attr) const;
    bool GetFont(const char* element, LOGFONT& font) const;
    bool SetFont(const char* element, const LOGFONT& font);
    // A box as the last quarter turn left it. While it still reads as it was then (not moved,
    // resized or retyped since), the next turn starts from (x, y), where the turns alone have taken
    // its top-left corner, and keeps it inside the bounds its first place lay in.
    struct TurnedBox {
        bool known = false;
        int64_t x = 0;
        int64_t y = 0;
        int keep = 0; // 1 the picture, 2 the mat, 0 neither
        int32_t shownX = 0;
        int32_t shownY = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::string text;
    };
    bool Rotate(bool left);
    static TurnedBox TurnBox(const TurnedBox* last, int32_t x, int32_t y, int32_t w, int32_t h,
                             const std::string& text, bool left, int32_t extent, const RECT& picture,
                             const RECT& matte);
    static TurnedBox RotateLabel(XmlTreeNode& label, bool left, int32_t extent, const RECT& picture,
                                 const RECT& matte, const TurnedBox* last);
    TurnedBox RotateCaption(bool left, int32_t extent, const RECT& picture, const RECT& matte,
                            const TurnedBox& last);
    void ForgetTurns();
    void RotateMatte(bool left, int32_t extent);
    bool HasLayerText() const;
    const NoteParse& Read(int mode) const;
    std::unique_ptr<NoteParse> TakeParse(int mode);
    // Writes the edited parse into the packet and keeps it for the readers of that mode, where
    // reading the new packet would give the same tree.
    void StorePacket(std::unique_ptr<NoteParse> parse, int mode);

    std::string m_caption;
    std::string m_packet;
    int32_t m_lastUid = 0;
    Size m_display;
    Size m_image;
    Size m_stored;
    Size m_legacyView;
    Size m_legacyLast;
    // The body of an unreadable packet as it was loaded; empty when the packet was read.
    std::string m_unreadablePacket;
    // Each box as the last turn left it (tags by index), and the image size that turn gave.
    std::vector<TurnedBox> m_turnedTags;
    TurnedBox m_turnedCaption;
    Size m_turnedImage;
    mutable std::unique_ptr<NoteReadCache> m_readCache[3];
};
