#include "index/DbDate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Leading decimal digits of [begin, end) as a number; none gives 0.
uint16_t ReadNumber(const char* begin, const char* end) {
    unsigned value = 0;
    for (const char* p = begin; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + unsigned(*p - '0');
    return uint16_t(value);
}

} // namespace

int ParseDbDate(const char* text, SYSTEMTIME* date) {
    if (!text || !*text || !date)
        return 0;
    // Each field ends at its separator; the last one runs to the end of the text.
    const char separators[] = {'-', '-', ' ', ':', ':'};
    uint16_t* fields[] = {&date->wYear, &date->wMonth, &date->wDay, &date->wHour, &date->wMinute};
    const char* cursor = text;
    for (size_t i = 0; i < 5; ++i) {
        const char* sep = std::strchr(cursor, separators[i]);
        if (!sep)
            return 1;
        *fields[i] = ReadNumber(cursor, sep);
        cursor = sep + 1;
    }
    date->wSecond = ReadNumber(cursor, cursor + std::strlen(cursor));
    return 1;
}

std::string FormatDbDate(const SYSTEMTIME& date) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.wYear, date.wMonth, date.wDay,
                  date.wHour, date.wMinute, date.wSecond);
    return text;
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    auto isContinuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    size_t cut = maxBytes;
    size_t lead = cut;
    // Find the lead byte of the character the cut falls in (at most three bytes back).
    while (lead > 0 && maxBytes - lead < 3 && isContinuation(lead))
        --lead;
    if (lead < cut && !isContinuation(lead)) {
        unsigned char c = static_cast<unsigned char>(text[lead]);
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (lead + length > cut)
            cut = lead;
    }
    return text.substr(0, cut);
}
