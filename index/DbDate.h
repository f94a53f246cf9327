#pragma once

#include <cstdint>
#include <string>

// Calendar date and time of a database row, field for field as the index reads it back.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// Reads "YYYY-MM-DD HH:MM:SS" into the date fields. Null or empty text: 0 and nothing changed.
// Reading stops at the first missing separator; fields not reached keep their values; result 1.
int ParseDbDate(const char* text, SYSTEMTIME* date);

// "YYYY-MM-DD HH:MM:SS" of the date's fields, the text SQLite's DATETIME() understands.
std::string FormatDbDate(const SYSTEMTIME& date);

// The longest prefix of text of at most maxBytes bytes that does not end inside a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t maxBytes);
