#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One replaceable character and the reference text that stands for it in a document.
struct XmlEntity {
    char character = 0;
    char reference[11] = {}; // up to 10 characters and a terminator
    std::int32_t length = 0;
};

// The entity table the parser decodes with and the writer encodes with. Lookups walk the entries
// in order, so the first entry for a character or a reference wins.
class XmlEntityTable {
public:
    XmlEntityTable() = default;
    // Each pair is a character and its reference; references longer than 10 characters are cut.
    XmlEntityTable(std::initializer_list<std::pair<char, std::string_view>> entries);

    void Add(char character, std::string_view reference);
    const std::vector<XmlEntity>& Entries() const { return m_entries; }

    // First entry for the character, or null.
    const XmlEntity* FindByChar(char character) const;
    // First entry whose whole reference stands at the start of text, or null.
    const XmlEntity* FindByRef(std::string_view text) const;
    // How many characters of the text have an entry.
    std::size_t CountEncodable(std::string_view text) const;

    // A copy with every character that has an entry written as its reference.
    std::string Encode(std::string_view text) const;
    // A copy with every reference replaced by its character. The result ends at the first
    // terminator written, so a table that maps the terminator cuts the text there.
    std::string Decode(std::string_view text) const;

    // The same into a caller buffer: never more than capacity bytes including the terminator, which
    // is always written when capacity > 0; a reference that does not fit whole is left out.
    // Return the number of bytes written before the terminator.
    std::size_t EncodeInto(std::string_view text, char* buffer, std::size_t capacity) const;
    std::size_t DecodeInto(std::string_view text, char* buffer, std::size_t capacity) const;

private:
    std::vector<XmlEntity> m_entries;
    // The first characters of the references, so that decoding looks up only where one may start.
    std::array<bool, 256> m_startsReference{};
};

// The process-wide default table: the single entry terminator <-> "&#000;". Encoding with it never
// changes a text without NUL bytes; decoding cuts a text at its first "&#000;".
const XmlEntityTable& DefaultXmlEntityTable();
