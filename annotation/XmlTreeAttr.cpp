/*
 * Writes one attribute as name, '=', quoted value and a trailing space; Serialize just wraps
 * SerializeInto around a fresh string.
 */
#include "annotation/XmlTreeAttr.h"

#include "annotation/XmlWriteOptions.h"

std::string XmlTreeAttr::Serialize(const XmlWriteOptions& options) const {
    std::string out;
    SerializeInto(options, out);
    return out;
}

void XmlTreeAttr::SerializeInto(const XmlWriteOptions& options, std::string& out) const {
    out += m_name;
    out += '=';
    out += options.quote;
    // The table encodes only when it counts at least one encodable character; otherwise the raw
    // value is copied.
    if (options.encodeEntities && options.entityTable && options.entityTable->CountEncodable(m_value) != 0)
        out += options.entityTable->Encode(m_value);
    else
        out += m_value;
    out += options.quote;
    out += ' ';
}
