/*
 * Byte-level helpers for the XML parser: they skip white space, match markers case-insensitively
 * while passing over escape characters, and copy values with trimming and escape removal. An
 * escape character protects the single character that follows it, so a doubled escape stands for
 * one literal escape.
 */
#include "annotation/XmlScan.h"

#include <utility>

namespace {

// ASCII only and independent of the locale; other bytes compare exactly.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::size_t XmlSkipSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && XmlIsSpace(text[pos]))
        ++pos;
    // The clamp covers a pos passed in past the end: pos 20 on a 10-byte text gives 10.
    return pos < text.size() ? pos : text.size();
}

bool XmlIsBlank(std::string_view text) {
    return XmlSkipSpace(text, 0) == text.size();
}

bool XmlCompareEscaped(std::string_view text, std::size_t pos, std::string_view marker, char escape,
                       std::size_t* matchEnd) {
    std::size_t m = 0;
    bool afterSkipped = false;
    while (m < marker.size()) {
        if (pos >= text.size())
            return false;
        const char c = text[pos];
        // One escape is skipped, and afterSkipped makes the next character compare literally even
        // when it is an escape. With escape '\\', the text "<\\/a>" matches the marker "</a>".
        if (escape != '\0' && c == escape && !afterSkipped) {
            afterSkipped = true;
            ++pos;
            continue;
        }
        afterSkipped = false;
        if (AsciiLower(c) != AsciiLower(marker[m]))
            return false;
        ++pos;
        ++m;
    }
    if (matchEnd)
        *matchEnd = pos;
    return true;
}

std::size_t XmlFindEscaped(std::string_view text, std::size_t pos, std::string_view marker, char escape,
                           std::size_t* matchEnd) {
    bool afterSkipped = false;
    for (; pos < text.size(); ++pos) {
        // An unescaped escape character is never a match start, and the character right after it
        // is tried as one.
        if (escape != '\0' && text[pos] == escape && !afterSkipped) {
            afterSkipped = true;
            continue;
        }
        afterSkipped = false;
        if (XmlCompareEscaped(text, pos, marker, escape, matchEnd))
            return pos;
    }
    if (matchEnd)
        *matchEnd = text.size();
    return text.size();
}

bool XmlSetValue(std::string& target, std::string_view run, bool trim, char escape) {
    if (trim) {
        std::size_t begin = XmlSkipSpace(run, 0);
        std::size_t end = run.size();
        while (end > begin && XmlIsSpace(run[end - 1]))
            --end;
        run = run.substr(begin, end - begin);
    }
    if (run.empty())
        return false;
    if (escape == '\0') {
        target.assign(run);
        return true;
    }
    std::string out;
    out.reserve(run.size());
    bool previousDropped = false;
    for (char c : run) {
        // A lone escape is dropped and the one after a dropped escape is kept: "a\\b" gives "ab",
        // while "a\\\\b" gives "a\\b".
        if (c == escape && !previousDropped) {
            previousDropped = true;
            continue;
        }
        previousDropped = false;
        out.push_back(c);
    }
    target = std::move(out);
    return true;
}
