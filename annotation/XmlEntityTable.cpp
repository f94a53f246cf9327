/*
 * Holds a list of character/reference pairs with fixed-size reference buffers, plus a 256-entry
 * flag table of the bytes that can start a reference. Encode and EncodeInto replace characters
 * through FindByChar; Decode copies runs of plain bytes and consults FindByRef only where a
 * flagged byte stands. The first match in entry order wins in both directions, and a decoded
 * terminator ends the result. The default table is a lazily built function-local static.
 */
#include "annotation/XmlEntityTable.h"

#include <algorithm>
#include <cstring>

XmlEntityTable::XmlEntityTable(std::initializer_list<std::pair<char, std::string_view>> entries) {
    for (const auto& [character, reference] : entries)
        Add(character, reference);
}

void XmlEntityTable::Add(char character, std::string_view reference) {
    XmlEntity entity;
    entity.character = character;
    // A reference is cut to 10 bytes, so the zero-initialized last byte of the buffer stays a
    // terminator.
    const std::size_t length = std::min(reference.size(), sizeof(entity.reference) - 1);
    std::memcpy(entity.reference, reference.data(), length);
    entity.length = static_cast<std::int32_t>(length);
    m_entries.push_back(entity);
    // An empty reference marks no start byte, and FindByRef skips it as well, so it is never
    // decoded.
    if (length > 0)
        m_startsReference[static_cast<unsigned char>(entity.reference[0])] = true;
}

const XmlEntity* XmlEntityTable::FindByChar(char character) const {
    for (const XmlEntity& entity : m_entries)
        if (entity.character == character)
            return &entity;
    return nullptr;
}

const XmlEntity* XmlEntityTable::FindByRef(std::string_view text) const {
    for (const XmlEntity& entity : m_entries)
        if (entity.length > 0 && text.starts_with(std::string_view(entity.reference, entity.length)))
            return &entity;
    return nullptr;
}

std::size_t XmlEntityTable::CountEncodable(std::string_view text) const {
    std::size_t count = 0;
    for (char c : text)
        if (FindByChar(c))
            ++count;
    return count;
}

std::string XmlEntityTable::Encode(std::string_view text) const {
    // Counting first lets a text with nothing to encode be copied whole, skipping the
    // per-character appends.
    const std::size_t encodable = CountEncodable(text);
    if (encodable == 0)
        return std::string(text);
    std::string out;
    // Ten extra bytes per encodable character covers the longest possible reference.
    out.reserve(text.size() + 10 * encodable);
    for (char c : text) {
        if (const XmlEntity* entity = FindByChar(c))
            out.append(entity->reference, entity->length);
        else
            out.push_back(c);
    }
    return out;
}

std::string XmlEntityTable::Decode(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Plain characters go over in one piece, up to a possible reference or a terminator.
        std::size_t plain = pos;
        // A zero byte also stops the plain run, so it reaches the terminator check below.
        while (plain < text.size() && text[plain] != '\0' &&
               !m_startsReference[static_cast<unsigned char>(text[plain])])
            ++plain;
        out.append(text, pos, plain - pos);
        pos = plain;
        if (pos == text.size())
            break;
        char c = text[pos];
        if (const XmlEntity* entity = FindByRef(text.substr(pos))) {
            c = entity->character;
            pos += entity->length;
        } else {
            // A start byte with no matching reference is copied as itself: with the default table,
            // "a&b" stays "a&b".
            ++pos;
        }
        // A reference that maps to the terminator, or a raw zero byte, ends the output:
        // "ab&#000;cd" decodes to "ab".
        if (c == '\0')
            break;
        out.push_back(c);
    }
    return out;
}

std::size_t XmlEntityTable::EncodeInto(std::string_view text, char* buffer, std::size_t capacity) const {
    if (!buffer || capacity == 0)
        return 0;
    std::size_t written = 0;
    for (char c : text) {
        const XmlEntity* entity = FindByChar(c);
        const char* piece = entity ? entity->reference : &c;
        const std::size_t length = entity ? static_cast<std::size_t>(entity->length) : 1;
        // The >= keeps one byte for the terminator; with capacity 4, "abcd" writes "abc". Writing
        // stops at the first piece that does not fit, so nothing after it is written either.
        if (written + length >= capacity)
            break;
        std::memcpy(buffer + written, piece, length);
        written += length;
    }
    buffer[written] = '\0';
    return written;
}

std::size_t XmlEntityTable::DecodeInto(std::string_view text, char* buffer, std::size_t capacity) const {
    if (!buffer || capacity == 0)
        return 0;
    const std::string decoded = Decode(text);
    // The text is decoded whole and then cut to capacity - 1 bytes, so a cut can fall anywhere in
    // the decoded text.
    const std::size_t written = std::min(decoded.size(), capacity - 1);
    std::memcpy(buffer, decoded.data(), written);
    buffer[written] = '\0';
    return written;
}

const XmlEntityTable& DefaultXmlEntityTable() {
    // Built once, on the first call; C++ makes the initialization of a function-local static
    // happen only once.
    static const XmlEntityTable table{{'\0', "&#000;"}};
    return table;
}
