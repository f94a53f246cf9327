// Fills outside bytes as a gallery page template with a list of texts and numbers whose kinds the
// first byte chooses, and runs the same bytes through the note-text conversions. A template is
// either refused or filled; a filled one never reads past its list.

#include "export/core/TemplateFormatter.h"
#include "export/core/TextConversions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

std::vector<TemplateArg> Args(uint8_t pattern) {
    std::vector<TemplateArg> args;
    const int count = pattern % 28;
    for (int i = 0; i < count; ++i) {
        if ((pattern >> (i % 8)) & 1)
            args.push_back(TemplateArg::Number(i % 3 == 0 ? INT32_MIN : (i % 3 == 1 ? -1 : 123456)));
        else
            args.push_back(TemplateArg::Text(std::string(static_cast<std::size_t>(i) * 3, 'a' + i % 26)));
    }
    return args;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::vector<TemplateArg> args = Args(data[0]);
    const std::string_view tmpl(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string out;
    TemplateProblem problem;
    const bool filled = TemplateFormatter::Fill(tmpl, args, out, &problem);
    Check(filled == (problem.fault == TemplateFault::None));
    Check(filled || (out.empty() && problem.position < tmpl.size()));
    Check(TemplateFormatter::Check(tmpl, TemplateFormatter::KindsOf(args)) == filled);

    const std::string text(tmpl);
    const std::string html = NoteTextToHtml(text, data[0] & 1, data[0] & 2);
    if (!(data[0] & 2))
        Check(html.find("<a href='") == std::string::npos || html.find("'>[...]</a>") != std::string::npos);
    Check(EncodeHtmlChars(text).find_first_of("'\"<>\\\r\n") == std::string::npos);
    Check(PercentDecode(PercentEncodePath(text)) == text);
    return 0;
}
