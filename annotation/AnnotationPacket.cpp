/*
 * Text helpers for the annotation packet: they recognise a packet in an APP9 body, escape and
 * unescape note texts, and turn colours and integers into attribute text and back. They also cut
 * UTF-8 texts and face names to byte limits. Each function works only on its arguments and the
 * constant reference table, so no call depends on an earlier one. UnescapeNoteText walks the same
 * references that EscapeNoteText writes, and SafeFaceName makes its cut through CutUtf8.
 */
#include "annotation/AnnotationPacket.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Reference {
    std::string_view text;
    std::string_view replacement;
};

// Tried in this order at every '&'.
constexpr Reference kReferences[] = {
    {"&lt;br&gt;", "\r\n"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"},
    {"&lt;", "<"},          {"&gt;", ">"},   {"&#092;", "\\"},
};

// Swaps the low and high bytes of the 24-bit colour and drops any bits above them. For example,
// 0x0000FF becomes 0xFF0000, so FormatNoteColor writes a COLORREF red as "#ff0000".
COLORREF ExchangeRedBlue(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipSpace(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

} // namespace

bool IsNotePacket(std::string_view body) {
    // Bytes after the first zero take part in neither the root test nor the namespace search
    // below.
    body = body.substr(0, body.find('\0'));
    std::string_view text = body;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    text = SkipSpace(text);
    if (text.substr(0, 5) == "<?xml") {
        const size_t end = text.find("?>");
        if (end == std::string_view::npos)
            return false;
        text = SkipSpace(text.substr(end + 2));
    }
    constexpr std::string_view kRoot = "<rdf:RDF";
    // The byte after "<rdf:RDF" must end the name, so "<rdf:RDFx" fails. A body that stops right
    // after the name fails too.
    if (text.substr(0, kRoot.size()) != kRoot || text.size() == kRoot.size())
        return false;
    const char next = text[kRoot.size()];
    if (!IsSpace(next) && next != '>' && next != '/')
        return false;
    // The namespace is searched across the whole cut body, XML declaration included, not only
    // among the root's attributes.
    return body.find("xmlns:pvx") != std::string_view::npos;
}

std::string EscapeNoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        // A CR LF pair and a lone CR both become one "&lt;br&gt;". A lone LF is copied as it is.
        case '\r':
            out += "&lt;br&gt;";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\\':
            out += "&#092;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeNoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const std::string_view rest = text.substr(i);
        size_t used = 1; // an unknown reference loses its '&'
        // The table order matters: "&lt;br&gt;" is tried before "&lt;", so a stored line break
        // comes back as CR LF rather than as the text "<br>".
        for (const Reference& ref : kReferences) {
            if (rest.starts_with(ref.text)) {
                out += ref.replacement;
                used = ref.text.size();
                break;
            }
        }
        i += used;
    }
    return out;
}

std::string ReplaceQuotesWithBackticks(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\'' || c == '"')
            c = '`';
    }
    return out;
}

std::string FormatNoteColor(COLORREF color) {
    char buf[16];
    // "%.6x" pads to six hex digits, so 0x00FF00 gives "#00ff00", never "#ff00".
    std::snprintf(buf, sizeof buf, "#%.6x", static_cast<unsigned>(ExchangeRedBlue(color)));
    return buf;
}

COLORREF ParseNoteColor(const char* text, int32_t version, COLORREF fallback, int32_t* missing) {
    if (text == nullptr || *text == '\0') {
        if (missing != nullptr)
            *missing = 1;
        return fallback;
    }
    if (*text == '#') {
        // The hex digits after '#' are read by strtoll and truncated to COLORREF. From version 3
        // on the text is in web order and is swapped back, so "#ff0000" reads as 0x0000FF.
        const auto value = static_cast<COLORREF>(std::strtoll(text + 1, nullptr, 16));
        return version > 2 ? ExchangeRedBlue(value) : value;
    }
    // Without a '#', the text is a decimal COLORREF read the way ParseNoteInt reads it.
    return static_cast<COLORREF>(ParseNoteInt(text));
}

int32_t ParseNoteInt(const char* text) {
    if (text == nullptr)
        return 0;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The loop stops once the value passes INT32_MAX + 1, so even a long run of digits cannot
        // overflow the 64-bit sum. "-2147483648" still reaches INT32_MIN exactly, and "9999999999"
        // saturates to INT32_MAX.
        value = value * 10 + (*text - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::string FormatNoteInt(int64_t value) {
    return std::to_string(value);
}

// Bytes of the sequence a UTF-8 lead byte starts (1 for ASCII and for stray bytes).
static size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xC0 && lead < 0xE0)
        return 2;
    return 1;
}

std::string CutUtf8(std::string_view text, size_t maxBytes) {
    size_t end = std::min(text.size(), maxBytes);
    // step back to the start of the last character and drop it when it does not end by `end`
    size_t start = end;
    // At most three continuation bytes are stepped over, the most a four-byte character has after
    // its lead.
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && end - start < 3)
        --start;
    // Example: for "a\xC3\xA9" cut at 2 bytes, the last byte is a lead needing 2 bytes, which
    // would end at 3. So end drops to 1 and the result is "a".
    if (start > 0) {
        const size_t lead = start - 1;
        const size_t need = SequenceLength(static_cast<unsigned char>(text[lead]));
        if (need > 1 && lead + need > end)
            end = lead;
    }
    return std::string(text.substr(0, end));
}

std::string SafeFaceName(std::string_view name) {
    std::string kept;
    for (char c : name) {
        // Stops at an embedded zero, as a C string would.
        if (c == '\0')
            break;
        if (c != '"' && c != '\\')
            kept += c;
    }
    // The cut leaves the last byte of a LOGFONT face buffer free for its terminating zero.
    return CutUtf8(kept, LF_FACESIZE - 1);
}
