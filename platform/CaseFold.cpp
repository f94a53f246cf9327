#include "platform/CaseFold.h"

#include "platform/Utf8.h"

#include <QString>

namespace platform {

namespace {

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
        const size_t n = Utf8SequenceLength(utf8, i);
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
