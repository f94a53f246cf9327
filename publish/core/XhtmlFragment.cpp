/*
 * Checks an HTML fragment and writes its normal form in one left-to-right pass. A Parser sends
 * each "<" to Markup and every other run to Text, appending output as it goes. Open element names
 * sit on a stack of views into the input, so the input must outlive the parser; an end tag must
 * match the top of that stack, and the stack must be empty at the end. Text and attribute values
 * are decoded with DecodeXmlReferences and then re-encoded with EncodeText. Any failure stops the
 * pass, and Normalize's output stays empty.
 */
#include "publish/core/XhtmlFragment.h"

#include "annotation/XmlTreeNode.h"
#include "publish/core/AnswerXml.h"

#include <algorithm>
#include <vector>

namespace {

// Only ASCII letters and "_" can start a name, so a tag or attribute name beginning with any other
// byte fails.
bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// XML has no place for NUL and the other C0 controls but tab, CR and LF.
bool HasForbiddenControl(std::string_view run) {
    for (char c : run) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return true;
    }
    return false;
}

// Every "&" of the run begins a reference DecodeXmlReferences knows.
bool ReferencesKnown(std::string_view run) {
    // The search for the next "&" starts after the current one, so "&&lt;" checks both ampersands,
    // and the first one fails because its ";" gives "&&lt;", which decoding leaves unchanged.
    for (std::size_t at = run.find('&'); at != std::string_view::npos; at = run.find('&', at + 1)) {
        const std::size_t semi = run.find(';', at);
        // A reference whose "&" and ";" are more than 12 bytes apart fails without being decoded.
        if (semi == std::string_view::npos || semi - at > 12)
            return false;
        const std::string_view ref = run.substr(at, semi - at + 1);
        // A reference that decoding leaves unchanged is unknown, for example "&foo;".
        if (DecodeXmlReferences(ref) == ref)
            return false;
    }
    return true;
}

class Parser {
public:
    explicit Parser(std::string_view html) : m_in(html) {}

    bool Run(std::string& out) {
        while (m_pos < m_in.size()) {
            const bool ok = m_in[m_pos] == '<' ? Markup() : Text();
            if (!ok)
                return false;
        }
        // Input that ends with an element still open fails, even when every tag read so far was
        // well formed.
        if (!m_open.empty())
            return false;
        // Output reaches the caller only on success; on failure Normalize's cleared string stays
        // empty.
        out = std::move(m_out);
        return true;
    }

private:
    bool Text() {
        // find returns npos when no "<" follows, and min turns that into the input's end.
        const std::size_t end = std::min(m_in.find('<', m_pos), m_in.size());
        const std::string_view run = m_in.substr(m_pos, end - m_pos);
        // A bare ">" in text fails rather than being escaped, so a text run can never hold the end
        // of a tag.
        if (!ReferencesKnown(run) || run.find('>') != std::string_view::npos || HasForbiddenControl(run))
            return false;
        // Decoding and then re-encoding gives each character one spelling: "&#92;" decodes to a
        // backslash and comes out as "&#92;" again, and "a &lt; b" comes out unchanged.
        m_out += XhtmlFragment::EncodeText(DecodeXmlReferences(run));
        m_pos = end;
        return true;
    }

    bool Markup() {
        // Comments are dropped from the output; a "<!--" with no "-->" after it fails.
        if (m_in.substr(m_pos, 4) == "<!--") {
            const std::size_t end = m_in.find("-->", m_pos + 4);
            if (end == std::string_view::npos)
                return false;
            m_pos = end + 3;
            return true;
        }
        if (m_in.substr(m_pos, 2) == "</")
            return EndTag();
        // Anything else after "<", including "<!DOCTYPE" and "<?", goes to StartTag, where Name
        // rejects the "!" or "?".
        return StartTag();
    }

    std::string_view Name() {
        const std::size_t start = m_pos;
        if (m_pos >= m_in.size() || !IsNameStart(m_in[m_pos]))
            return {};
        while (m_pos < m_in.size() && IsNameChar(m_in[m_pos]))
            ++m_pos;
        return m_in.substr(start, m_pos - start);
    }

    void SkipSpace() {
        while (m_pos < m_in.size() && IsSpace(m_in[m_pos]))
            ++m_pos;
    }

    bool EndTag() {
        m_pos += 2;
        const std::string_view name = Name();
        SkipSpace();
        // Blanks are allowed before ">", but the output always writes "</name>" with none.
        if (name.empty() || m_pos >= m_in.size() || m_in[m_pos] != '>' || m_open.empty() ||
            m_open.back() != name)
            return false;
        ++m_pos;
        m_open.pop_back();
        m_out += "</" + std::string(name) + ">";
        return true;
    }

    bool StartTag() {
        ++m_pos;
        const std::string_view name = Name();
        if (name.empty())
            return false;
        std::string tag = "<" + std::string(name);
        // Views of the attribute names already read; a repeated name fails even when its value is
        // the same.
        std::vector<std::string_view> seen;
        for (;;) {
            // The position before the blanks shows whether any blank was skipped, which the
            // separator check below needs.
            const std::size_t before = m_pos;
            SkipSpace();
            if (m_pos >= m_in.size())
                return false;
            // A self-closing tag is written at once and never pushed, so it does not count toward
            // the depth limit.
            if (m_in.substr(m_pos, 2) == "/>") {
                m_pos += 2;
                m_out += tag + "/>";
                return true;
            }
            if (m_in[m_pos] == '>') {
                ++m_pos;
                // Only elements that stay open count toward kXmlMaxDepth; reaching the limit fails
                // the whole fragment.
                if (m_open.size() >= kXmlMaxDepth)
                    return false;
                m_open.push_back(name);
                m_out += tag + ">";
                return true;
            }
            if (m_pos == before)
                return false; // attributes are separated by blanks
            const std::string_view attr = Name();
            if (attr.empty() || std::find(seen.begin(), seen.end(), attr) != seen.end())
                return false;
            seen.push_back(attr);
            SkipSpace();
            if (m_pos >= m_in.size() || m_in[m_pos] != '=')
                return false;
            ++m_pos;
            SkipSpace();
            if (m_pos >= m_in.size() || (m_in[m_pos] != '"' && m_in[m_pos] != '\''))
                return false;
            const char quote = m_in[m_pos];
            // The value ends at the next quote of the same kind, so the other kind may appear
            // inside it.
            const std::size_t end = m_in.find(quote, m_pos + 1);
            if (end == std::string_view::npos)
                return false;
            const std::string_view value = m_in.substr(m_pos + 1, end - m_pos - 1);
            // ">" is allowed in a value and is written as "&gt;"; "<" fails.
            if (value.find('<') != std::string_view::npos || !ReferencesKnown(value) ||
                HasForbiddenControl(value))
                return false;
            // Each value is written in double quotes, so title='say "hi"' becomes title="say
            // &quot;hi&quot;".
            tag += " " + std::string(attr) + "=\"" + XhtmlFragment::EncodeText(DecodeXmlReferences(value)) +
                   "\"";
            m_pos = end + 1;
        }
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::vector<std::string_view> m_open;
    std::string m_out;
};

} // namespace

std::string XhtmlFragment::EncodeText(std::string_view text) {
    std::string out;
    // Reserves the input's length, which is the output's size when nothing needs escaping.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\\':
            // Same character; written as a reference because the system's own XML reader steps over
            // the byte after a backslash, so the entry always reads back.
            out += "&#92;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool XhtmlFragment::Normalize(std::string_view html, std::string& out) {
    // Clearing first means a failed parse leaves out empty, as the header promises.
    out.clear();
    return Parser(html).Run(out);
}
