/*
 * Parses service answers with the XML parser's own entity decoding switched off, then decodes
 * references itself. DecodeTree walks every node with an explicit stack and passes element values
 * and all attribute values to DecodeXmlReferences. That function replaces five named references
 * and numeric references, the latter as UTF-8, and copies every other character unchanged.
 */
#include "publish/core/AnswerXml.h"
#include "platform/Utf8.h"

#include "annotation/XmlTreeDoc.h"

#include <vector>

namespace {

using platform::AppendUtf8;

// The character of a numeric reference body ("#38", "#x26"); false when it is not one.
bool NumericReference(std::string_view body, unsigned long& cp) {
    // The body excludes the '&' and ';', so a lone "#" is rejected.
    if (body.size() < 2 || body[0] != '#')
        return false;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits at most: eight hex digits fit in the 32 bits an unsigned long always has, so cp
    // cannot wrap.
    if (digits.empty() || digits.size() > 8)
        return false;
    cp = 0;
    for (char c : digits) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            return false;
        cp = cp * (hex ? 16 : 10) + unsigned(v);
    }
    // Controls XML forbids, surrogates and values past Unicode are not characters.
    const bool control = cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD;
    // "#x26" gives 0x26 and is kept; "#x1" (a control) and "#xD800" (a surrogate) are rejected and
    // stay as text.
    return !control && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

bool NamedReference(std::string_view body, char& c) {
    static const std::pair<std::string_view, char> names[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [name, ch] : names) {
        if (body == name) {
            c = ch;
            return true;
        }
    }
    return false;
}

void DecodeTree(XmlTreeNode& root) {
    // An explicit stack instead of recursion keeps deep trees from growing the call stack; the
    // order nodes are visited in does not matter.
    std::vector<XmlTreeNode*> pending{&root};
    while (!pending.empty()) {
        XmlTreeNode* node = pending.back();
        pending.pop_back();
        // Values are decoded only on element nodes; attributes are decoded on any node.
        if (node->GetType() == XmlNodeType::Element && !node->GetValue().empty())
            node->SetValue(DecodeXmlReferences(node->GetValue()));
        for (const auto& attr : node->Attributes())
            attr->SetValue(DecodeXmlReferences(attr->GetValue()));
        for (const auto& child : node->Children())
            pending.push_back(child.get());
    }
}

} // namespace

std::string DecodeXmlReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const std::size_t semi = text.find(';', i + 1);
            // The ';' must lie within 12 characters of the '&': "&#x10FFFF;" spans 9, while a
            // stray '&' far from any ';' is copied as it is.
            if (semi != std::string_view::npos && semi - i <= 12) {
                const std::string_view body = text.substr(i + 1, semi - i - 1);
                unsigned long cp = 0;
                char c = 0;
                if (NamedReference(body, c)) {
                    out += c;
                    i = semi;
                    continue;
                }
                if (NumericReference(body, cp)) {
                    AppendUtf8(out, cp);
                    i = semi;
                    continue;
                }
            }
        }
        // An unrecognised reference such as "&nbsp;" is kept: its '&' is copied here and the rest
        // follows one character at a time.
        out += text[i];
    }
    return out;
}

bool LoadAnswerXml(std::string_view text, XmlTreeDoc& doc) {
    XmlParseOptions options;
    // With the parser's decoding off, references are decoded exactly once, by DecodeTree; decoding
    // twice would turn "&amp;lt;" into "<".
    options.decodeEntities = false;
    options.entityTable = nullptr;
    options.escapeChar = 0;
    if (!doc.Load(text, &options) || !doc.GetRoot())
        return false;
    DecodeTree(doc);
    return true;
}
