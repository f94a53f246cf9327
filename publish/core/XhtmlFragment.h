#pragma once

#include <string>
#include <string_view>

// A post's HTML checked as an XHTML fragment (elements properly nested and closed, attribute values
// quoted, every "&" starting a known reference) and written back in one normal form: comments
// dropped, text and attribute values re-encoded with &amp; &lt; &gt; &quot; &apos; (and a backslash as
// &#92;), attribute values in double quotes. Nothing a service reads as markup can come from inside a text or
// a value.
class XhtmlFragment {
public:
    // False (out empty) when the fragment is malformed or nests deeper than the XML parser allows.
    static bool Normalize(std::string_view html, std::string& out);
    // The five characters as their predefined entities, a backslash as &#92;.
    static std::string EncodeText(std::string_view text);
};
