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

bool IsUtf8CharacterSet(const IptcData& data) {
    for (unsigned i = 0; i < data.count; ++i) {
        const IptcDataSet* set = data.datasets[i];
        if (set && set->record == IPTC_RECORD_OBJECT_ENV && set->tag == IPTC_TAG_CHARACTER_SET)
            return set->size >= 3 && set->data && std::memcmp(set->data, "\x1B%G", 3) == 0;
    }
    return false;
}

} // namespace

std::string PhotoshopBlockOf(std::string_view jpeg) {
    std::string block;
    if (jpeg.size() < 4 || std::uint8_t(jpeg[0]) != 0xFF || std::uint8_t(jpeg[1]) != 0xD8)
        return block;
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (std::uint8_t(jpeg[at]) != 0xFF)
            break;
        const unsigned marker = std::uint8_t(jpeg[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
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
        const char* known = iptc_tag_get_name(set->record, set->tag);
        const std::string name = known ? std::string(known)
                                       : std::to_string(int(set->record)) + ":" + std::to_string(int(set->tag));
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
