/*
 * Tests TemplateFormatter, a printf-like filler for %s, %d, %i, %u, %x and %X with flags, width
 * and precision below 1000. It refuses %n, star widths, positional arguments, length modifiers, %f
 * and %p, and reports a fault kind with the byte offset of the '%' that opens the refused
 * conversion. Each case runs Fill, then runs Check on the argument kinds alone, and both must
 * agree on success and fault, so a template can be checked before any values exist.
 */
#include "export/core/TemplateFormatter.h"

#include <gtest/gtest.h>

namespace {

using A = TemplateArg;
using F = TemplateFault;

struct FormatCase {
    const char* name;
    std::string tmpl;
    std::vector<A> args;
    std::string expected; // when fault is None
    F fault = F::None;
    // Byte offset of the refused conversion's '%': in "ab%d" it is 2, and in "%s %d %q" it is 6.
    std::size_t position = 0;

    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class TemplateFormatterTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TemplateFormatterTest, FillsOrRefusesWithThePosition) {
    const FormatCase& c = GetParam();
    // Starts non-empty so that a refusal has to clear the output, not just leave it as it was.
    std::string out = "stale";
    TemplateProblem problem;
    const bool ok = TemplateFormatter::Fill(c.tmpl, c.args, out, &problem);
    EXPECT_EQ(ok, c.fault == F::None);
    EXPECT_EQ(problem.fault, c.fault);
    if (ok) {
        EXPECT_EQ(out, c.expected);
    } else {
        EXPECT_EQ(problem.position, c.position);
        EXPECT_TRUE(out.empty()) << "a refused template fills nothing";
    }
    TemplateProblem checked;
    EXPECT_EQ(TemplateFormatter::Check(c.tmpl, TemplateFormatter::KindsOf(c.args), &checked), ok);
    EXPECT_EQ(checked.fault, c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateFormatterTest,
    ::testing::Values(
        FormatCase{"TextAndNumbers",
                   "<b>%s</b> %d|%i|%u",
                   {A::Text("a<b"), A::Number(-7), A::Number(42), A::Number(-1)},
                   "<b>a<b</b> -7|42|4294967295"},
        FormatCase{
            "ColourWithPrecision", "#%.6x #%.6X", {A::Number(0xab), A::Number(0xabcdef)}, "#0000ab #ABCDEF"},
        FormatCase{"FlagsAndWidth",
                   "[%-4d][%04d][%+d][% d][%#x][%5s][%-3s|]",
                   {A::Number(7), A::Number(7), A::Number(7), A::Number(7), A::Number(255), A::Text("ab"),
                    A::Text("c")},
                   "[7   ][0007][+7][ 7][0xff][   ab][c  |]"},
        FormatCase{"PercentLiteral", "100%% of %s", {A::Text("x")}, "100% of x"},
        FormatCase{"EarlyStop", "only %s", {A::Text("one"), A::Number(2), A::Text("three")}, "only one"},
        FormatCase{"NoConversions", "plain", {}, "plain"},
        FormatCase{"PrecisionCutsWholeCharacters",
                   "%.2s|%.3s",
                   {A::Text("\xc3\xa9t\xc3\xa9"), A::Text("\xc3\xa9t\xc3\xa9")},
                   "\xc3\xa9|\xc3\xa9t"},
        FormatCase{"WidestAllowed", "%999d", {A::Number(1)}, std::string(998, ' ') + "1"},
        FormatCase{"NumberGivenText", "ab%d", {A::Text("x")}, "", F::WrongKind, 2},
        FormatCase{"TextGivenNumber", "%d %s", {A::Number(1), A::Number(2)}, "", F::WrongKind, 3},
        FormatCase{"OneTooMany", "%s%s%s", {A::Text("a"), A::Text("b")}, "", F::TooMany, 4},
        FormatCase{"CountStore", "x%n", {A::Number(0)}, "", F::CountStore, 1},
        FormatCase{"StarWidth", "%*d", {A::Number(3), A::Number(4)}, "", F::StarWidth, 0},
        FormatCase{"StarPrecision", "%.*s", {A::Number(3), A::Text("abc")}, "", F::StarWidth, 0},
        FormatCase{"Positional", "%1$s", {A::Text("a")}, "", F::Positional, 0},
        FormatCase{"TrailingPercent", "50%", {A::Text("a")}, "", F::TrailingPercent, 2},
        FormatCase{"WidthThousand", "%1000d", {A::Number(1)}, "", F::WidthTooLong, 0},
        FormatCase{"PrecisionThousand", "%.1000s", {A::Text("a")}, "", F::WidthTooLong, 0},
        FormatCase{"LengthModifier", "%ld", {A::Number(1)}, "", F::Unknown, 0},
        FormatCase{"FloatConversion", "%f", {A::Number(1)}, "", F::Unknown, 0},
        FormatCase{"PointerConversion", "%p", {A::Number(1)}, "", F::Unknown, 0},
        FormatCase{"ZeroFlagOnText", "%05s", {A::Text("a")}, "", F::WrongKind, 0},
        FormatCase{"AlternateOnDecimal", "%#d", {A::Number(1)}, "", F::WrongKind, 0},
        FormatCase{"RefusedAfterGoodOnes",
                   "%s %d %q",
                   {A::Text("a"), A::Number(1), A::Text("b")},
                   "",
                   F::Unknown,
                   6}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(TemplateFormatter, LargestNumbersStayInsideTheBuffer) {
    std::string out;
    // INT32_MIN with precision 999 is a sign plus 999 zero-padded digits, 1000 in all. -1 as %#X
    // gives 0X plus 999 digits, 1001 in all, and the bar adds 1.
    ASSERT_TRUE(TemplateFormatter::Fill("%-999.999d|%#999.999X", {A::Number(INT32_MIN), A::Number(-1)}, out));
    EXPECT_EQ(out.size(), 1000u + 1u + 1001u) << "sign + 999 digits, bar, 0X + 999 digits";
    EXPECT_NE(out.find("-0000"), std::string::npos);
}

} // namespace
