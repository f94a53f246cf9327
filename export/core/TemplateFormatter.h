#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One value handed to a page template: a text (UTF-8) or a 32-bit number.
struct TemplateArg {
    enum class Kind { Text, Number };

    Kind kind = Kind::Text;
    std::string text;
    int32_t number = 0;

    static TemplateArg Text(std::string value) { return {Kind::Text, std::move(value), 0}; }
    static TemplateArg Number(int32_t value) { return {Kind::Number, {}, value}; }
};

// Why a template was refused.
enum class TemplateFault {
    None,
    WrongKind,      // %s given a number, or a number conversion given a text
    TooMany,        // a conversion past the end of the argument list
    StarWidth,      // '*' as width or precision
    CountStore,     // %n
    Positional,     // %1$s and the like
    Unknown,        // a conversion character or length modifier we do not fill
    WidthTooLong,   // more than three digits of width or precision
    TrailingPercent // a '%' at the very end
};

struct TemplateProblem {
    TemplateFault fault = TemplateFault::None;
    std::size_t position = 0; // byte offset of the '%' that starts the refused conversion
};

// Fills page templates. A template is HTML with printf-like conversions, but it is never given to
// printf: only "%%", "%s" and "%d %i %u %x %X" with the flags "-0+ #", a width and a precision of
// at most three digits each are known, and every conversion is checked against the kind of the
// argument it takes. Anything else refuses the whole template, so a template can neither read
// past its list nor write memory. A template may stop before the end of its list.
class TemplateFormatter {
public:
    // True when every conversion of the template fits the kinds, in order.
    static bool Check(std::string_view tmpl, const std::vector<TemplateArg::Kind>& kinds,
                      TemplateProblem* problem = nullptr);
    // The filled text; false (out empty) when the template is refused.
    static bool Fill(std::string_view tmpl, const std::vector<TemplateArg>& args, std::string& out,
                     TemplateProblem* problem = nullptr);

    static std::vector<TemplateArg::Kind> KindsOf(const std::vector<TemplateArg>& args);
};
