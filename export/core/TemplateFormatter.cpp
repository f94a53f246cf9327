/*
 * Checks and fills printf-like HTML templates in one walk over the text. Walk copies literal text
 * and turns "%%" into '%'. For every other '%' it parses the conversion, matches it against the
 * next argument kind and, when filling, formats that argument itself. Check and Fill differ only
 * in whether an output and arguments are passed. The first refusal stops the walk and reports the
 * fault with the offset of its '%'.
 */
#include "export/core/TemplateFormatter.h"

#include <cstdio>

namespace {

// Three digits cap width and precision at 999, which keeps every number FormatNumber writes well
// inside its buffer.
constexpr std::size_t kMaxDigits = 3;

// Width and precision stay -1 when absent; Parse sets precision to 0 on a bare '.', so "%.s"
// writes an empty text, as in C.
struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    char type = 0;
    std::size_t end = 0; // index after the conversion character
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsFlag(char c) {
    return c == '-' || c == '0' || c == '+' || c == ' ' || c == '#';
}

// Reads up to the digits at i; refuses '*', '$' after digits and more than three digits.
TemplateFault ReadNumber(std::string_view t, std::size_t& i, int& value, bool allowDollar) {
    // '*' is refused only in first place; a later '*' ends the digits and becomes the conversion
    // character, which Parse refuses as unknown.
    if (i < t.size() && t[i] == '*')
        return TemplateFault::StarWidth;
    const std::size_t start = i;
    while (i < t.size() && IsDigit(t[i]))
        ++i;
    // "%1$s" stops here; in a precision (allowDollar false) a '$' falls through and Parse refuses
    // it as an unknown conversion character.
    if (allowDollar && i < t.size() && t[i] == '$' && i > start)
        return TemplateFault::Positional;
    if (i - start > kMaxDigits)
        return TemplateFault::WidthTooLong;
    // At most three digits reach stoi, so it cannot overflow; with no digits, value keeps what the
    // caller set.
    if (i > start)
        value = std::stoi(std::string(t.substr(start, i - start)));
    return TemplateFault::None;
}

TemplateFault Parse(std::string_view t, std::size_t percent, Conversion& c) {
    std::size_t i = percent + 1;
    // Flags may come in any order and may repeat; Fits decides which are allowed.
    while (i < t.size() && IsFlag(t[i]))
        c.flags += t[i++];
    if (TemplateFault f = ReadNumber(t, i, c.width, true); f != TemplateFault::None)
        return f;
    if (i < t.size() && t[i] == '.') {
        ++i;
        c.precision = 0;
        if (TemplateFault f = ReadNumber(t, i, c.precision, false); f != TemplateFault::None)
            return f;
    }
    if (i >= t.size())
        return TemplateFault::TrailingPercent;
    c.type = t[i];
    // end is set before the type is judged, but Walk uses it only when no fault came back.
    c.end = i + 1;
    switch (c.type) {
    // Length modifiers such as 'l' or 'h' land in the default case, so "%ld" is refused as
    // Unknown.
    case 'n':
        return TemplateFault::CountStore;
    case 's':
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        return TemplateFault::None;
    default:
        return TemplateFault::Unknown;
    }
}

TemplateFault Fits(const Conversion& c, TemplateArg::Kind kind) {
    // For example, "%-10s" fits a text, "%05s" and "%#d" are WrongKind, and "%+08x" fits a number.
    const bool text = c.type == 's';
    if (text != (kind == TemplateArg::Kind::Text))
        return TemplateFault::WrongKind;
    for (char f : c.flags) {
        if (text && f != '-')
            return TemplateFault::WrongKind;
        if (f == '#' && c.type != 'x' && c.type != 'X')
            return TemplateFault::WrongKind;
    }
    return TemplateFault::None;
}

// A precision cuts a text on a character boundary, never inside a UTF-8 sequence.
std::string FormatText(const Conversion& c, const std::string& value) {
    std::string s = value;
    if (c.precision >= 0 && s.size() > static_cast<std::size_t>(c.precision)) {
        std::size_t n = static_cast<std::size_t>(c.precision);
        // Continuation bytes have the form 10xxxxxx: for "héllo" with precision 2, the byte at 2
        // is the second byte of 'é', so n backs up to 1 and only "h" is kept.
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    // Width and precision both count bytes, not characters; only '-' can get here as a flag, so
    // the padding is always spaces.
    if (c.width > 0 && s.size() < static_cast<std::size_t>(c.width)) {
        const std::string pad(static_cast<std::size_t>(c.width) - s.size(), ' ');
        s = c.flags.find('-') != std::string::npos ? s + pad : pad + s;
    }
    return s;
}

// The format handed to snprintf is rebuilt here from checked pieces, never taken from the template.
std::string FormatNumber(const Conversion& c, int32_t value) {
    // Only flags, digits and a type that Parse and Fits accepted go into fmt, such as "%+08d".
    std::string fmt = "%" + c.flags;
    if (c.width >= 0)
        fmt += std::to_string(c.width);
    if (c.precision >= 0)
        fmt += "." + std::to_string(c.precision);
    fmt += c.type;
    char buffer[2 * 1000 + 64];
    int n = 0;
    // u, x and X get the 32-bit pattern as unsigned: -1 prints as 4294967295 with %u and ffffffff
    // with %x.
    if (c.type == 'd' || c.type == 'i')
        n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), static_cast<int>(value));
    else
        n = std::snprintf(buffer, sizeof buffer, fmt.c_str(),
                          static_cast<unsigned>(static_cast<uint32_t>(value)));
    // A result of zero characters, such as "%.0d" with 0, or an error yields an empty string.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Walks the template; with args given also builds the text.
bool Walk(std::string_view t, const std::vector<TemplateArg::Kind>& kinds,
          const std::vector<TemplateArg>* args, std::string* out, TemplateProblem* problem) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < t.size()) {
        const std::size_t percent = t.find('%', i);
        if (percent == std::string_view::npos) {
            if (out)
                out->append(t.substr(i));
            break;
        }
        if (out)
            out->append(t.substr(i, percent - i));
        // "%%" is handled before Parse and uses no argument.
        if (percent + 1 < t.size() && t[percent + 1] == '%') {
            if (out)
                out->push_back('%');
            i = percent + 2;
            continue;
        }
        Conversion c;
        TemplateFault fault = Parse(t, percent, c);
        // TooMany is tested before kinds[used] is read, so the index stays inside the list; fewer
        // conversions than arguments is accepted.
        if (fault == TemplateFault::None && used >= kinds.size())
            fault = TemplateFault::TooMany;
        if (fault == TemplateFault::None)
            fault = Fits(c, kinds[used]);
        if (fault != TemplateFault::None) {
            if (problem)
                *problem = {fault, percent};
            // On a refusal the text built so far is dropped, so Fill never hands back a partial
            // page.
            if (out)
                out->clear();
            return false;
        }
        if (out && args) {
            const TemplateArg& a = (*args)[used];
            out->append(c.type == 's' ? FormatText(c, a.text) : FormatNumber(c, a.number));
        }
        ++used;
        i = c.end;
    }
    // A success also clears any problem left from an earlier call.
    if (problem)
        *problem = {};
    return true;
}

} // namespace

bool TemplateFormatter::Check(std::string_view tmpl, const std::vector<TemplateArg::Kind>& kinds,
                              TemplateProblem* problem) {
    // Neither output nor arguments are passed, so nothing is formatted.
    return Walk(tmpl, kinds, nullptr, nullptr, problem);
}

bool TemplateFormatter::Fill(std::string_view tmpl, const std::vector<TemplateArg>& args, std::string& out,
                             TemplateProblem* problem) {
    out.clear();
    // The kinds come from the arguments themselves, so Fill applies the same matching as Check.
    return Walk(tmpl, KindsOf(args), &args, &out, problem);
}

std::vector<TemplateArg::Kind> TemplateFormatter::KindsOf(const std::vector<TemplateArg>& args) {
    std::vector<TemplateArg::Kind> kinds;
    kinds.reserve(args.size());
    for (const TemplateArg& a : args)
        kinds.push_back(a.kind);
    return kinds;
}
