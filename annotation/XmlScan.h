#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Scanning routines of the XML parser. Positions are byte offsets into a text; no routine reads
// at or past text.size().

// White space as the C library's isspace in the "C" locale: space, tab, LF, VT, FF, CR.
inline bool XmlIsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// First position at or after pos that is not white space (text.size() when none).
std::size_t XmlSkipSpace(std::string_view text, std::size_t pos);

// True when the string is empty or only white space.
bool XmlIsBlank(std::string_view text);

// Compares marker with the text at pos, ASCII case-insensitively, skipping the text's escape
// characters inside the comparison. On a match returns true and sets *matchEnd to the position
// after the matched text.
bool XmlCompareEscaped(std::string_view text, std::size_t pos, std::string_view marker, char escape,
                       std::size_t* matchEnd);

// Where marker starts at or after pos; an escape character (not itself escaped) is never the start
// of a match. Not found: text.size(). *matchEnd gets the position after the match (text.size()
// when not found).
std::size_t XmlFindEscaped(std::string_view text, std::size_t pos, std::string_view marker, char escape,
                           std::size_t* matchEnd);

// Sets target from run: trimmed of white space when trim is set; escape characters removed when
// escape is not 0 (a doubled one gives one). An empty run (after trimming) leaves target as it was.
// Returns false when target was left unchanged.
bool XmlSetValue(std::string& target, std::string_view run, bool trim, char escape);
