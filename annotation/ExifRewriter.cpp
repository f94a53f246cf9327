/*
 * Rewrites an APP1 Exif body for a picture whose pixels have changed, working on a copy of the
 * TIFF data. Tiff reads and writes numbers in the block's byte order. PatchDirectory sets
 * orientation to 1 and the width and height fields in the first directory and the EXIF, GPS and
 * interoperability directories it links to, collecting every byte range they reference.
 * ForNewPixels then unlinks the next directory, zeroes the thumbnail ranges that no collected
 * range overlaps, trims the block when only zero bytes follow, and writes the copy back behind the
 * header.
 */
#include "annotation/ExifRewriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 6; // "Exif\0\0"
// Total directories PatchDirectory may visit, so a link cycle stops after 16 calls.
constexpr int kMaxDirectories = 16;

// Byte sizes of the TIFF field types 0 to 12.
constexpr std::uint64_t kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

enum : unsigned {
    FormatShort = 3,
    FormatLong = 4,
    TagImageWidth = 0x0100,
    TagImageLength = 0x0101,
    TagStripOffsets = 0x0111,
    TagOrientation = 0x0112,
    TagStripByteCounts = 0x0117,
    TagThumbnailOffset = 0x0201,
    TagThumbnailLength = 0x0202,
    TagExifOffset = 0x8769,
    TagGpsOffset = 0x8825,
    TagPixelXDimension = 0xA002,
    TagPixelYDimension = 0xA003,
    TagInteropOffset = 0xA005,
};

// Half-open byte range [begin, end) inside the TIFF block.
struct Range {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// The TIFF structure inside the block, read and patched in place.
class Tiff {
public:
    // Borrows the bytes; the caller's buffer must outlive the object.
    Tiff(std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool ReadHeader() {
        if (m_size < 8)
            return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_motorola = false;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_motorola = true;
        else
            return false;
        return Get16(2) == 42 && ValidDirectory(Get32(4));
    }
    std::uint32_t FirstDirectory() const { return Get32(4); }

    // A directory whose entries and next link lie inside the block.
    bool ValidDirectory(std::uint64_t at) const {
        // Example: at 8 with 3 entries needs 8 + 2 + 36 + 4 = 50 <= m_size; 64-bit sums keep this
        // from wrapping.
        return at >= 8 && at + 2 <= m_size && at + 2 + 12 * std::uint64_t{Get16(at)} + 4 <= m_size;
    }
    unsigned Entries(std::uint64_t dir) const { return Get16(dir); }
    std::uint64_t Entry(std::uint64_t dir, unsigned i) const { return dir + 2 + 12 * std::uint64_t{i}; }
    std::uint64_t NextLink(std::uint64_t dir) const { return Entry(dir, Entries(dir)); }
    // Includes the 4-byte next link, so a cleared or collected directory covers it too.
    Range DirectoryRange(std::uint64_t dir) const { return {dir, NextLink(dir) + 4}; }

    unsigned Tag(std::uint64_t entry) const { return Get16(entry); }
    unsigned Format(std::uint64_t entry) const { return Get16(entry + 2); }
    std::uint32_t Count(std::uint64_t entry) const { return Get32(entry + 4); }
    // Where an entry's value lies: inside the entry up to four bytes, else at its offset.
    bool ValueRange(std::uint64_t entry, Range& range) const {
        const unsigned format = Format(entry);
        if (format > 12)
            return false;
        const std::uint64_t bytes = std::uint64_t{Count(entry)} * kFormatSize[format];
        // Example: two SHORTs (4 bytes) sit inside the entry; three (6 bytes) lie at the offset.
        const std::uint64_t at = bytes <= 4 ? entry + 8 : Get32(entry + 8);
        if (at + bytes > m_size)
            return false;
        range = {at, at + bytes};
        return true;
    }
    // The first number of a SHORT or LONG entry.
    bool Number(std::uint64_t entry, std::uint32_t& value) const {
        Range r;
        if (Count(entry) == 0 || !ValueRange(entry, r))
            return false;
        if (Format(entry) == FormatShort)
            value = Get16(r.begin);
        else if (Format(entry) == FormatLong)
            value = Get32(r.begin);
        else
            return false;
        return true;
    }
    // Replaces a SHORT or LONG value kept inside its entry; a value that a SHORT cannot hold stays.
    void SetNumber(std::uint64_t entry, std::uint32_t value) {
        // Count 1 keeps the value inside the entry at entry + 8; e.g. 70000 leaves a SHORT
        // unchanged, and other formats are never written.
        if (Count(entry) != 1)
            return;
        if (Format(entry) == FormatShort && value <= 0xFFFF)
            Put16(entry + 8, value);
        else if (Format(entry) == FormatLong)
            Put32(entry + 8, value);
    }
    std::uint32_t Link(std::uint64_t at) const { return Get32(at); }
    void SetLink(std::uint64_t at, std::uint32_t value) { Put32(at, value); }
    void Clear(Range r) {
        // Clamped to the block so a range from the block's own links cannot write past it.
        r.end = std::min<std::uint64_t>(r.end, m_size);
        if (r.begin < r.end)
            std::memset(m_data + r.begin, 0, static_cast<std::size_t>(r.end - r.begin));
    }
    bool ZeroFrom(std::uint64_t at) const {
        return std::all_of(m_data + std::min<std::uint64_t>(at, m_size), m_data + m_size,
                           [](std::uint8_t b) { return b == 0; });
    }

private:
    unsigned Get16(std::uint64_t at) const {
        const std::uint8_t* p = m_data + at;
        // Callers check bounds first; e.g. bytes 0x34 0x12 read 0x1234 little-endian.
        return m_motorola ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
    }
    std::uint32_t Get32(std::uint64_t at) const {
        const std::uint32_t hi = Get16(at), lo = Get16(at + 2);
        // Built from two halves: little-endian bytes 78 56 34 12 give hi 0x5678, lo 0x1234 and so
        // 0x12345678.
        return m_motorola ? (hi << 16) | lo : (lo << 16) | hi;
    }
    void Put16(std::uint64_t at, unsigned v) {
        std::uint8_t* p = m_data + at;
        p[m_motorola ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
        p[m_motorola ? 1 : 0] = static_cast<std::uint8_t>(v & 0xFF);
    }
    void Put32(std::uint64_t at, std::uint32_t v) {
        // Writes the high half first in big-endian order and last in little-endian order,
        // mirroring Get32.
        Put16(at + (m_motorola ? 0 : 2), v >> 16);
        Put16(at + (m_motorola ? 2 : 0), v & 0xFFFF);
    }

    std::uint8_t* m_data;
    std::uint64_t m_size;
    bool m_motorola = false;
};

// Patches one directory of the main picture and follows its links to the EXIF, GPS and
// interoperability directories; used collects everything they reference.
void PatchDirectory(Tiff& tiff, std::uint64_t dir, std::uint32_t width, std::uint32_t height, int& budget,
                    std::vector<Range>& used) {
    // The budget is shared across the whole recursion, so each directory visited spends one.
    if (--budget < 0 || !tiff.ValidDirectory(dir))
        return;
    // Used ranges protect these bytes from being cleared with the thumbnail.
    used.push_back(tiff.DirectoryRange(dir));
    for (unsigned i = 0; i < tiff.Entries(dir); ++i) {
        const std::uint64_t entry = tiff.Entry(dir, i);
        Range value;
        if (tiff.ValueRange(entry, value))
            used.push_back(value);
        std::uint32_t link = 0;
        switch (tiff.Tag(entry)) {
        case TagOrientation:
            // 1 is the TIFF value for no rotation.
            tiff.SetNumber(entry, 1);
            break;
        case TagImageWidth:
        case TagPixelXDimension:
            tiff.SetNumber(entry, width);
            break;
        case TagImageLength:
        case TagPixelYDimension:
            tiff.SetNumber(entry, height);
            break;
        case TagExifOffset:
        case TagGpsOffset:
        case TagInteropOffset:
            // Links go through Number, so a bad link fails ValidDirectory in the recursive call
            // and is skipped.
            if (tiff.Number(entry, link))
                PatchDirectory(tiff, link, width, height, budget, used);
            break;
        default:
            break;
        }
    }
}

// Everything the thumbnail directory owns: itself, its values and the thumbnail data.
std::vector<Range> ThumbnailRanges(const Tiff& tiff, std::uint64_t dir) {
    std::vector<Range> ranges{tiff.DirectoryRange(dir)};
    std::uint32_t offset = 0, length = 0, stripOffset = 0, stripLength = 0;
    for (unsigned i = 0; i < tiff.Entries(dir); ++i) {
        const std::uint64_t entry = tiff.Entry(dir, i);
        Range value;
        // Values inside the entries already lie in the directory range; only those starting after
        // it are added.
        if (tiff.ValueRange(entry, value) && value.begin >= tiff.DirectoryRange(dir).end)
            ranges.push_back(value);
        switch (tiff.Tag(entry)) {
        case TagThumbnailOffset:
            tiff.Number(entry, offset);
            break;
        case TagThumbnailLength:
            tiff.Number(entry, length);
            break;
        case TagStripOffsets:
            tiff.Number(entry, stripOffset);
            break;
        case TagStripByteCounts:
            tiff.Number(entry, stripLength);
            break;
        default:
            break;
        }
    }
    // A missing tag leaves a {0, 0} range, which ClearThumbnail skips because it begins below 8.
    ranges.push_back({offset, std::uint64_t{offset} + length});
    ranges.push_back({stripOffset, std::uint64_t{stripOffset} + stripLength});
    return ranges;
}

bool Overlaps(const Range& r, const std::vector<Range>& ranges) {
    // Ranges are half-open, so touching ranges such as {0, 8} and {8, 20} do not overlap.
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const Range& o) { return r.begin < o.end && o.begin < r.end; });
}

// Clears the thumbnail's bytes that nothing else uses and returns where the lowest of them began
// (the block's size when none was cleared).
std::uint64_t ClearThumbnail(Tiff& tiff, std::uint64_t dir, const std::vector<Range>& used,
                             std::uint64_t size) {
    std::uint64_t lowest = size;
    for (const Range& r : ThumbnailRanges(tiff, dir)) {
        // Skips empty ranges, ranges reaching into the header or past the block, and bytes shared
        // with the main picture's data.
        if (r.begin < 8 || r.begin >= r.end || r.end > size || Overlaps(r, used))
            continue;
        tiff.Clear(r);
        lowest = std::min(lowest, r.begin);
    }
    return lowest;
}

} // namespace

bool ExifRewriter::ForNewPixels(std::string& body, std::uint32_t width, std::uint32_t height) {
    // An invalid header returns false and leaves body unchanged.
    if (body.size() < kHeaderSize || body.compare(0, kHeaderSize, std::string("Exif\0\0", kHeaderSize)) != 0)
        return false;
    // Only the copy is patched, so body stays unchanged when ReadHeader fails.
    std::string block = body.substr(kHeaderSize);
    Tiff tiff(reinterpret_cast<std::uint8_t*>(block.data()), block.size());
    if (!tiff.ReadHeader())
        return false;
    const std::uint64_t first = tiff.FirstDirectory();
    int budget = kMaxDirectories;
    // The 8-byte TIFF header is always used.
    std::vector<Range> used{{0, 8}};
    PatchDirectory(tiff, first, width, height, budget, used);

    // Unlinking the next directory drops the thumbnail; its bytes are cleared, and cut off when
    // nothing but zero bytes follows them.
    const std::uint64_t link = tiff.NextLink(first);
    const std::uint64_t thumbnail = tiff.Link(link);
    // The link is cleared before the thumbnail directory is checked, so even an invalid target
    // ends unlinked.
    tiff.SetLink(link, 0);
    // A link back to the first directory, or a 0 link (it fails ValidDirectory), clears nothing.
    if (thumbnail != first && tiff.ValidDirectory(thumbnail)) {
        std::uint64_t cut = ClearThumbnail(tiff, thumbnail, used, block.size());
        for (const Range& r : used)
            cut = std::max(cut, r.end);
        if (cut < block.size() && tiff.ZeroFrom(cut))
            block.resize(static_cast<std::size_t>(cut));
    }
    body.replace(kHeaderSize, std::string::npos, block);
    return true;
}
