#pragma once

#include <string>
#include <string_view>

class XmlTreeDoc;

// Service answers read as XML: the five predefined entities and numeric character references are
// decoded in every element value and attribute value; backslashes stay as they are. Nesting deeper
// than the parser's cap fails the load.

// False when the text holds no root element.
bool LoadAnswerXml(std::string_view text, XmlTreeDoc& doc);

// &amp; &lt; &gt; &quot; &apos; and &#N; &#xH; (as UTF-8) decoded; anything else kept as it stands.
std::string DecodeXmlReferences(std::string_view text);
