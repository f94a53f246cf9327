#pragma once

#include <string>

namespace platform {

// The iconv name of the legacy code page: the "LegacyCodePage" setting, or "WINDOWS-1252". A
// setting holding a Windows code-page number (e.g. "1251") is accepted too.
std::string LegacyCodePageName();
// The iconv name for a Windows code-page number (65001 -> "UTF-8", 1252 -> "WINDOWS-1252").
std::string CodePageName(unsigned codePage);

// Converts text from one encoding to another. With replaceUnmappable, characters the target lacks
// become '?'; otherwise they fail the conversion. False (out untouched) on any failure.
bool ConvertEncoding(const std::string& text, const std::string& from, const std::string& to,
                     std::string& out, bool replaceUnmappable);

} // namespace platform
