#pragma once

#include <cstddef>
#include <string>

// Code-page numbers as the Windows world numbers them; 65001 is UTF-8. The system code page here is
// UTF-8: file names, note texts and everything the program holds are UTF-8 already, so GetACP()
// reports 65001.
constexpr unsigned CP_UTF8_NUMBER = 65001;
unsigned GetACP();

// Converts text between two code pages. The input comes back unchanged when the conversion is not
// possible (unknown code page, bytes that are not valid in the source) or when the result is
// shorter than half the input. Characters the target lacks become '?'.
std::string ConvertCodePage(const std::string& text, unsigned sourceCodePage, unsigned targetCodePage);
// The same with iconv names ("WINDOWS-1252", "UTF-8").
std::string ConvertCodePage(const std::string& text, const std::string& sourceName,
                            const std::string& targetName);

// Between the system code page and UTF-8: both are UTF-8, so the text comes back unchanged.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// The code page that texts of old packets (version 1) were written in: the "LegacyCodePage"
// setting, Windows-1252 by default. LegacyToUtf8 converts such a text; unchanged when it cannot.
unsigned GetLegacyCodePage();
std::string LegacyToUtf8(const std::string& text);

// 32 lowercase hex digits of the MD5 digest; empty for a null pointer or zero bytes. Throws a plain
// int (1..4, the step that failed) when no digest can be made.
std::string Md5Hex(const void* data, std::size_t size);
// Md5Hex of all the text's bytes (embedded zero bytes included); empty for an empty text.
std::string Md5HexOfString(const std::string& text);

// Two lowercase hex digits per byte, high nibble first; empty for a null pointer.
std::string BytesToHex(const void* data, std::size_t size);
// Every byte as '%' and two uppercase hex digits ("a/" -> "%61%2F").
std::string PercentEncodeAll(const std::string& text);
