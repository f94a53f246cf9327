#pragma once

#include "annotation/XmlEntityTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Error codes the parser records (only the first error of a record survives).
enum XmlParseError : std::int32_t {
    XmlErrorNone = 0,
    XmlErrorElementNotClosed = 1,   // "Element must be closed."
    XmlErrorEndTagUnterminated = 2, // "it must be closed with </%s>"
    XmlErrorEndTagMismatch = 3,     // "'<%s> ... </%s>' is not wel-formed."
    XmlErrorAttribute = 4,          // "<%s> attribute has error "
};

// How a text is read, and where the first error of a load was found.
struct XmlParseOptions {
    bool trimValues = false;
    bool decodeEntities = true;
    const XmlEntityTable* entityTable = &DefaultXmlEntityTable(); // null disables decoding
    char escapeChar = '\\';                                       // 0 disables escape removal
    bool tolerateMismatchedEndTags = false;

    bool errorFlag = false;
    std::size_t errorPosition = 0; // byte offset into the parsed text
    std::int32_t errorCode = XmlErrorNone;
    std::string errorText;

    // Records an error unless one is already recorded.
    void RecordError(std::int32_t code, std::size_t position, std::string text);
};
