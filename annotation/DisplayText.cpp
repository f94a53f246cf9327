/*
 * Turns raw bytes, read as UTF-8 or as Latin-1, into UTF-8 text for display. DecodeOne checks one
 * UTF-8 sequence at a time. A valid sequence is copied through unchanged unless IsControl rejects
 * its code point. The reserve is only a starting size: each rejected byte becomes three output
 * bytes.
 */
#include "annotation/DisplayText.h"
#include "platform/Utf8.h"

#include <cstdint>

namespace {

// The three-byte UTF-8 form of U+FFFD, appended once per rejected byte or control character.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsShownControl(std::uint32_t c) {
    return c == '\t' || c == '\r' || c == '\n';
}

bool IsControl(std::uint32_t c) {
    // Rejects C0 except tab, CR and LF, then DEL, then C1 (0x80 to 0x9F); e.g. 0x1B and 0x85 are
    // replaced, 0x09 stays.
    return (c < 0x20 && !IsShownControl(c)) || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

using platform::AppendUtf8;

// Length of the well-formed sequence at bytes[at] and its code point; 0 when it is not one.
size_t DecodeOne(std::string_view bytes, size_t at, std::uint32_t& c) {
    const auto b0 = std::uint8_t(bytes[at]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    size_t n = 0;
    std::uint32_t min = 0;
    // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF fall to the else branch because they could only start
    // overlong or out-of-range sequences.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + n > bytes.size())
        return 0;
    for (size_t i = 1; i < n; ++i) {
        const auto b = std::uint8_t(bytes[at + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Example: C3 A9 gives c = (0x03 << 6) | 0x29 = 0xE9 with n = 2; E0 80 80 gives 0 < 0x800 and
    // is rejected as overlong.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string DisplayTextFromUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        std::uint32_t c = 0;
        const size_t n = DecodeOne(bytes, at, c);
        // A rejected byte costs one replacement and decoding restarts at the next byte, so a
        // trailing truncated E2 82 yields two U+FFFD.
        if (n == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        if (IsControl(c))
            out += kReplacement;
        else
            out.append(bytes.substr(at, n));
        at += n;
    }
    return out;
}

std::string DisplayTextFromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Every byte is its own code point here, so bytes 0x80 to 0x9F are replaced as C1
        // controls.
        const auto c = std::uint32_t(std::uint8_t(ch));
        if (IsControl(c))
            out += kReplacement;
        else
            AppendUtf8(out, c);
    }
    return out;
}
