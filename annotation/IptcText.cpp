#include "annotation/IptcText.h"

#include "annotation/DisplayText.h"

#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-tag.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <strings.h>

const char* const kNoIptcData = " No IPTC data";

namespace {

constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};
constexpr size_t kMaxDatasetText = 258;

unsigned Be16(std::string_view s, size_t at) {
    return (unsigned(std::uint8_t(s[at])) << 8) | std::uint8_t(s[at + 1]);
}

std::uint32_t Be32(std::string_view s, size_t at) {
    return (std::uint32_t(Be16(s, at)) << 16) | Be16(s, at + 2);
}

struct IptcDataDeleter {
    void operator()(IptcData* data) const { iptc_data_unref(data); }
};

// At most kMaxDatasetText bytes up to the first zero; a UTF-8 text is not cut inside a character.
std::string_view DatasetBytes(const IptcDataSet& set, bool utf8) {
    if (!set.data)
        return {};
    std::string_view bytes(reinterpret_cast<const char*>(set.data), set.size);
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.size() <= kMaxDatasetText)
        return bytes;
    size_t cut = kMaxDatasetText;
    if (utf8)
        while (cut > 0 && (std::uint8_t(bytes[cut]) & 0xC0) == 0x80)
            --cut;
    return bytes.substr(0, cut);
}

// The record and tag numbers as stored: a byte may hold a number the library's enums do not name,
// so they are read as plain integers.
int RecordOf(const IptcDataSet& set) {
    int value = 0;
    static_assert(sizeof value == sizeof set.record);
    std::memcpy(&value, &set.record, sizeof value);
    return value;
}

int TagOf(const IptcDataSet& set) {
    int value = 0;
    static_assert(sizeof value == sizeof set.tag);
    std::memcpy(&value, &set.tag, sizeof value);
    return value;
}

std::string NameOf(const IptcDataSet& set) {
    const int record = RecordOf(set);
    const int tag = TagOf(set);
    const char* known = nullptr;
    if (record >= IPTC_RECORD_OBJECT_ENV && record <= IPTC_RECORD_POSTOBJ_DATA && tag >= 0 && tag <= 255)
        known = iptc_tag_get_name(static_cast<IptcRecord>(record), static_cast<IptcTag>(tag));
    return known ? std::string(known) : std::to_string(record) + ":" + std::to_string(tag);
}

bool IsUtf8CharacterSet(const IptcData& data) {
    for (unsigned i = 0; i < data.count; ++i) {
        const IptcDataSet* set = data.datasets[i];
        if (set && RecordOf(*set) == IPTC_RECORD_OBJECT_ENV && TagOf(*set) == IPTC_TAG_CHARACTER_SET)
            return set->size >= 3 && set->data && std::memcmp(set->data, "\x1B%G", 3) == 0;
    }
    return false;
}

// The datasets of a record that lie wholly inside it, up to the first byte that starts none; false
// when a dataset claims more bytes than the record holds (a malformed record).
bool WellFormedPart(std::string_view record, std::string_view& part) {
    size_t at = 0;
    while (at + 5 <= record.size() && record[at] == '\x1C') {
        size_t length = Be16(record, at + 3);
        size_t pos = at + 5;
        if (length & 0x8000) { // extended: the next (length & 0x7FFF) bytes hold the length
            const size_t bytes = length & 0x7FFF;
            if (bytes == 0 || bytes > 4 || pos + bytes > record.size())
                return false;
            length = 0;
            for (size_t i = 0; i < bytes; ++i)
                length = (length << 8) | std::uint8_t(record[pos + i]);
            pos += bytes;
        }
        if (length > record.size() - pos)
            return false;
        at = pos + length;
    }
    part = record.substr(0, at);
    return true;
}

} // namespace

std::string PhotoshopBlockOf(std::string_view jpeg) {
    std::string block;
    if (jpeg.size() < 4 || std::uint8_t(jpeg[0]) != 0xFF || std::uint8_t(jpeg[1]) != 0xD8)
        return block;
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        // stray bytes between segments, and FF 00, are skipped as the decoder skips them
        if (std::uint8_t(jpeg[at]) != 0xFF) {
            ++at;
            continue;
        }
        const unsigned marker = std::uint8_t(jpeg[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x00) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const unsigned length = Be16(jpeg, at + 2);
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        const std::string_view body = jpeg.substr(at + 4, length - 2);
        if (marker == 0xED && body.substr(0, kPhotoshopHeader.size()) == kPhotoshopHeader) {
            block.append(body.substr(kPhotoshopHeader.size()));
            if (block.size() > kMaxPhotoshopBlock)
                return block; // the caller refuses it; nothing more is read
        }
        at += 2 + length;
    }
    return block;
}

bool FindIptcResource(std::string_view block, std::string_view& iptc) {
    size_t at = 0;
    while (at + 12 <= block.size()) {
        if (block.substr(at, 4) != "8BIM")
            return false;
        const unsigned id = Be16(block, at + 4);
        size_t pos = at + 6;
        const size_t nameLength = std::uint8_t(block[pos]);
        pos += 1 + nameLength;
        if (pos % 2)
            ++pos; // the name with its length byte is padded to an even size
        if (pos + 4 > block.size())
            return false;
        const std::uint32_t size = Be32(block, pos);
        pos += 4;
        if (size > block.size() - pos)
            return false;
        if (id == 0x0404) {
            iptc = block.substr(pos, size);
            return true;
        }
        at = pos + size + (size % 2);
    }
    return false;
}

std::string IptcTextFromJpeg(std::string_view jpeg) {
    const std::string block = PhotoshopBlockOf(jpeg);
    std::string_view record;
    if (block.empty() || block.size() > kMaxPhotoshopBlock || !FindIptcResource(block, record) || record.empty())
        return kNoIptcData;
    // the library only sees datasets that fit: a length it would trust is never larger than the record
    if (!WellFormedPart(record, record) || record.empty())
        return kNoIptcData;
    std::unique_ptr<IptcData, IptcDataDeleter> data(iptc_data_new());
    if (!data ||
        iptc_data_load(data.get(), reinterpret_cast<const unsigned char*>(record.data()), unsigned(record.size())) < 0)
        return kNoIptcData;
    const bool utf8 = IsUtf8CharacterSet(*data);
    std::string text = "\tIPTC data:\r\n\r\n";
    for (unsigned i = 0; i < data->count; ++i) {
        const IptcDataSet* set = data->datasets[i];
        if (!set)
            continue;
        const std::string name = NameOf(*set);
        if (strcasecmp(name.c_str(), "CharacterSet") == 0)
            continue;
        const std::string_view bytes = DatasetBytes(*set, utf8);
        text += "\t" + DisplayTextFromLatin1(name) + ": \t\t";
        if (name.size() < 8)
            text += "\t";
        text += utf8 ? DisplayTextFromUtf8(bytes) : DisplayTextFromLatin1(bytes);
        text += "\r\n";
    }
    return text;
}
