#include "platform/CaseFold.h"

#include <QString>

namespace platform {

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at text[i] (no overlongs, surrogates
// or code points past U+10FFFF), or 0 when the byte there does not start one.
size_t SequenceLength(std::string_view text, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char b = at(0);
    if (b < 0x80)
        return 1;
    size_t n;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + n > text.size() || at(1) < low || at(1) > high)
        return 0;
    for (size_t k = 2; k < n; ++k) {
        if (!IsContinuation(at(k)))
            return 0;
    }
    return n;
}

void AppendAsciiLower(std::string& out, std::string_view text) {
    for (char c : text)
        out += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

void AppendFolded(std::string& out, std::string_view text) {
    if (IsAscii(text)) {
        AppendAsciiLower(out, text);
        return;
    }
    // Qt folds one character to one; sharp s is widened here so "strasse" and "Straße" fold alike.
    QByteArray folded = QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded().toUtf8();
    folded.replace("\xC3\x9F", "ss");
    out.append(folded.constData(), size_t(folded.size()));
}

} // namespace

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

std::string FoldCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Well-formed runs are folded by Qt; a stray byte between them is copied
    // unchanged, so the converter never replaces it and the text around it still
    // folds.
    size_t runStart = 0, i = 0;
    while (i < utf8.size()) {
        const size_t n = SequenceLength(utf8, i);
        if (n > 0) {
            i += n;
            continue;
        }
        AppendFolded(out, utf8.substr(runStart, i - runStart));
        out += utf8[i];
        runStart = ++i;
    }
    AppendFolded(out, utf8.substr(runStart));
    return out;
}

} // namespace platform
