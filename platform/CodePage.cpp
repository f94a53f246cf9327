/*
 * Names and converts text encodings with iconv, using Windows code-page numbers as the common way
 * to name them. A number becomes an iconv name through a small table, a Windows range or a CP
 * prefix, and the legacy code page from the settings store is resolved the same way. Each
 * conversion opens one iconv session inside a Converter, which closes it on destruction. When
 * characters the target lacks must become '?', the text first passes through UTF-8 so the
 * replacement always steps over whole UTF-8 characters.
 */
#include "platform/CodePage.h"

#include "platform/Registry.h"

#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <string_view>

namespace platform {

namespace {

struct NamedCodePage {
    unsigned number;
    const char* name;
};

constexpr NamedCodePage kCodePages[] = {
    {65001, "UTF-8"},      {1200, "UTF-16LE"},    {1201, "UTF-16BE"},     {20127, "ASCII"},
    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28605, "ISO-8859-15"}, {20866, "KOI8-R"},
    {21866, "KOI8-U"},     {932, "CP932"},        {936, "GBK"},           {949, "CP949"},
    {950, "BIG5"},         {874, "CP874"},        {51932, "EUC-JP"},      {54936, "GB18030"},
};

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsUtf8Name(std::string name) {
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return name == "UTF-8" || name == "UTF8";
}

// One iconv session, closed on every return path.
class Converter {
public:
    Converter(const std::string& from, const std::string& to)
        : m_cd(::iconv_open(to.c_str(), from.c_str())), m_fromUtf8(IsUtf8Name(from)) {}
    ~Converter() {
        if (Valid())
            ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts everything, writing '?' for a character the target lacks when asked to.
    bool Run(const std::string& text, std::string& out, bool replaceUnmappable) {
        std::string result;
        char buffer[4096];
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        bool flushing = false;
        for (;;) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = flushing ? ::iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft)
                                       : ::iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            // Captured at once, before the append can disturb errno.
            const int error = errno;
            result.append(buffer, size_t(outPtr - buffer));
            // On success one more call with null input writes any closing shift sequence the
            // target needs, and the loop ends after it.
            if (rc != static_cast<size_t>(-1)) {
                if (flushing)
                    break;
                flushing = true;
                continue;
            }
            // The 4096-byte buffer filled up; its bytes are already kept, so the conversion
            // resumes with a fresh buffer.
            if (error == E2BIG)
                continue;
            if (error == EILSEQ && replaceUnmappable && SkipUnmappable(in, inLeft, result))
                continue;
            // Any other error fails, including EINVAL for a character cut off at the end of the
            // text; out is swapped only on success, so it stays untouched.
            return false;
        }
        out.swap(result);
        return true;
    }

private:
    // A valid character the target cannot hold gives EILSEQ as well; find whether the bytes at
    // in are one valid UTF-8 character (only then is '?' a fair stand-in) and step over it.
    bool SkipUnmappable(char*& in, size_t& inLeft, std::string& result) {
        if (!m_fromUtf8)
            return false;
        const auto lead = static_cast<unsigned char>(*in);
        // The length comes from the lead byte, so 0xE4 gives 3; a continuation byte or 0xC0/0xC1
        // gives 0 and fails.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || length > inLeft)
            return false;
        for (size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80)
                return false;
        }
        in += length;
        inLeft -= length;
        result.push_back('?');
        return true;
    }

    iconv_t m_cd;
    bool m_fromUtf8;
};

} // namespace

std::string CodePageName(unsigned codePage) {
    for (const NamedCodePage& page : kCodePages) {
        if (page.number == codePage)
            return page.name;
    }
    // For example, 1251 becomes "WINDOWS-1251", and 437, which is neither in the table nor in this
    // range, becomes "CP437".
    if (codePage >= 1250 && codePage <= 1258)
        return "WINDOWS-" + std::to_string(codePage);
    return "CP" + std::to_string(codePage);
}

std::string LegacyCodePageName() {
    const std::string setting = RegReadString("", "LegacyCodePage", "");
    // Fewer than six digits keeps stoul far from overflow; any other setting is used as an iconv
    // name as written.
    if (AllDigits(setting) && setting.size() < 6)
        return CodePageName(unsigned(std::stoul(setting)));
    return setting.empty() ? "WINDOWS-1252" : setting;
}

bool ConvertEncoding(const std::string& text, const std::string& from, const std::string& to,
                     std::string& out, bool replaceUnmappable) {
    // Replacement works on whole UTF-8 characters, so other sources pass through UTF-8 first.
    if (replaceUnmappable && !IsUtf8Name(from) && !IsUtf8Name(to)) {
        // For example, KOI8-R to ISO-8859-1 converts strictly to UTF-8 first and replaces only on
        // the second hop; if either hop fails, the whole conversion fails.
        std::string utf8;
        return ConvertEncoding(text, from, "UTF-8", utf8, false) &&
               ConvertEncoding(utf8, "UTF-8", to, out, true);
    }
    Converter converter(from, to);
    if (!converter.Valid())
        return false;
    return converter.Run(text, out, replaceUnmappable);
}

} // namespace platform
