#pragma once

#include "annotation/XmlEntityTable.h"

#include <cstdint>

// How a tree is written. The members default to the values of DefaultXmlWriteOptions().
struct XmlWriteOptions {
    bool newlineAndIndent = true; // every node on a new line (CR LF), indented with tabs
    bool encodeEntities = true;   // element texts and attribute values through the entity table
    char quote = '"';             // written around attribute values
    const XmlEntityTable* entityTable = &DefaultXmlEntityTable();
    std::int32_t depth = 0; // indentation level of the node being written
};

// The shared default record: newline and indent on, encoding on, double quote, default table,
// depth 0.
const XmlWriteOptions& DefaultXmlWriteOptions();
