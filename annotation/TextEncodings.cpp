/*
 * Code-page helpers for a program that holds all its text as UTF-8. The system code page is
 * reported as UTF-8, so the ANSI conversions return their input unchanged. Real conversions go
 * through the platform's named encodings, and ConvertCodePage falls back to the input whenever
 * conversion fails or shrinks the text too much. MD5 and hex helpers turn bytes into lowercase
 * hex, and PercentEncodeAll escapes every byte.
 */
#include "annotation/TextEncodings.h"

#include "platform/CodePage.h"
#include "platform/Md5.h"

#include <cctype>
#include <string_view>

namespace {

// "WINDOWS-1251" -> 1251, "CP932" -> 932; 0 when the name carries no number.
unsigned NumberInName(std::string name) {
    // The name is upper-cased so that "windows-1251" and "cp932" match the prefixes.
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view prefix : {"WINDOWS-", "CP"}) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        // At most five digits, so stoul cannot overflow; "CP" with nothing after it gives 0.
        if (!digits.empty() && digits.size() < 6 &&
            digits.find_first_not_of("0123456789") == std::string::npos)
            return unsigned(std::stoul(digits));
    }
    return 0;
}

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

} // namespace

unsigned GetACP() {
    return CP_UTF8_NUMBER;
}

unsigned GetLegacyCodePage() {
    const std::string name = platform::LegacyCodePageName();
    // Exact name matches are tried first for three fixed numbers; only when none matches is a
    // number read out of the name.
    for (unsigned number : {65001u, 28591u, 20127u}) {
        if (platform::CodePageName(number) == name)
            return number;
    }
    const unsigned number = NumberInName(name);
    // A name with neither prefix, such as "IBM866", yields 0 and so falls back to 1252.
    return number != 0 ? number : 1252;
}

std::string ConvertCodePage(const std::string& text, const std::string& sourceName,
                            const std::string& targetName) {
    if (text.empty())
        return text;
    std::string converted;
    if (!platform::ConvertEncoding(text, sourceName, targetName, converted, true))
        return text;
    // A result this short means the conversion lost the text rather than converted it.
    if (converted.size() < text.size() / 2)
        return text;
    return converted;
}

std::string ConvertCodePage(const std::string& text, unsigned sourceCodePage, unsigned targetCodePage) {
    return ConvertCodePage(text, platform::CodePageName(sourceCodePage),
                           platform::CodePageName(targetCodePage));
}

std::string AnsiToUtf8(const std::string& text) {
    return text;
}

std::string Utf8ToAnsi(const std::string& text) {
    return text;
}

std::string LegacyToUtf8(const std::string& text) {
    // Converts from the setting's name itself, not from the number GetLegacyCodePage derives from
    // it.
    return ConvertCodePage(text, platform::LegacyCodePageName(), platform::CodePageName(CP_UTF8_NUMBER));
}

std::string Md5Hex(const void* data, std::size_t size) {
    if (data == nullptr || size == 0)
        return {};
    platform::Md5Digest digest{};
    if (const int failedStep = platform::ComputeMd5(data, size, digest); failedStep != 0)
        throw failedStep;
    // The digest's bytes become hex through BytesToHex, giving two digits per byte.
    return BytesToHex(digest.data(), digest.size());
}

std::string Md5HexOfString(const std::string& text) {
    return Md5Hex(text.data(), text.size());
}

std::string BytesToHex(const void* data, std::size_t size) {
    if (data == nullptr)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: byte 0xA7 becomes "a7".
        hex.push_back(kLowerHex[bytes[i] >> 4]);
        hex.push_back(kLowerHex[bytes[i] & 0x0F]);
    }
    return hex;
}

std::string PercentEncodeAll(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        encoded.push_back('%');
        // Each byte takes exactly three characters, so the reserve above is exact; '/' (0x2F)
        // becomes "%2F".
        encoded.push_back(kUpperHex[byte >> 4]);
        encoded.push_back(kUpperHex[byte & 0x0F]);
    }
    return encoded;
}
