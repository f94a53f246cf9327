#include "index/CFilesDB.h"

#include <cstring>
#include <string>

namespace {

// Lower case of one code point: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals.
char32_t LowerCodePoint(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0xC0)
        return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Pairs of capital and small letters; the run 0x139-0x148 and 0x179-0x17E start on odd points.
        bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (c == 0x178)
            return 0xFF;
        return oddRun ? ((c & 1) ? c + 1 : c) : ((c & 1) ? c : c + 1);
    }
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Lower-cases the UTF-8 characters it knows; bytes that are not valid UTF-8 pass unchanged.
std::string FoldCase(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = n > 0 && i + n <= length;
        for (size_t k = 1; valid && k < n; ++k) {
            unsigned char cont = static_cast<unsigned char>(text[i + k]);
            valid = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        if (!valid) {
            out += char(b);
            ++i;
            continue;
        }
        const char32_t lower = LowerCodePoint(c);
        if (lower == c)
            out.append(text + i, n);
        else
            AppendUtf8(out, lower);
        i += n;
    }
    return out;
}

} // namespace

bool MatchTagText(const char* pattern, const char* text) {
    if (!pattern || !text || !*text)
        return false;
    if (!*pattern)
        return true;
    const char* start = std::strchr(pattern, '%');
    std::string word;
    if (start) {
        const char* end = std::strchr(start + 1, '%');
        word.assign(start + 1, end ? size_t(end - start - 1) : std::strlen(start + 1));
    }
    const std::string foldedWord = FoldCase(word.data(), word.size());
    const std::string foldedText = FoldCase(text, std::strlen(text));
    return foldedText.find(foldedWord) != std::string::npos;
}
