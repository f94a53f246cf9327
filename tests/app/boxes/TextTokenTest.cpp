#include "app/boxes/TextToken.h"

#include <gtest/gtest.h>

namespace {

using Runs = std::vector<TextToken>;
constexpr int P = TextToken::Plain;
constexpr int L = TextToken::Link;
constexpr int B = TextToken::LineBreak;

struct SplitCase {
    const char* name;
    std::string text;
    Runs expected;
};

class SplitTextAndLinksTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextAndLinksTest, GivesRunsInTextOrder) {
    Runs runs{{"stale", L, true}};
    EXPECT_TRUE(SplitTextAndLinks(GetParam().text, runs));
    EXPECT_EQ(runs, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextAndLinksTest,
    ::testing::Values(
        SplitCase{"Empty", "", {{"", P, false}}}, SplitCase{"PlainOnly", "hello", {{"hello", P, false}}},
        SplitCase{"WordLinkBetweenSpaces",
                  "see www.example.com now",
                  {{"see ", P, false}, {"www.example.com", L, false}, {" now", P, false}}},
        SplitCase{"MailAtEndKeepsFullStop",
                  "write to me@host.com.",
                  {{"write to ", P, false}, {"me@host.com.", L, true}}},
        SplitCase{"AtFollowedBySpace", "a @ b and x@ y", {{"a @ b and x@ y", P, false}}},
        SplitCase{"AtAtStart", "@home", {{"@home", P, false}}},
        SplitCase{"AtAfterSpace", "at @home", {{"at @home", P, false}}},
        SplitCase{"AtIsLastByte", "name@", {{"name@", P, false}}},
        SplitCase{"MailIsWholeText", "me@x", {{"", P, false}, {"me@x", L, true}}},
        SplitCase{"BareLineFeed", "x\ny", {{"x", P, false}, {"\r\n", B, false}, {"y", P, false}}},
        SplitCase{"CrLf", "x\r\ny", {{"x", P, false}, {"\r\n", B, false}, {"y", P, false}}},
        SplitCase{"LoneCrStaysInRun", "x\ry", {{"x\ry", P, false}}},
        SplitCase{
            "TrailingBreakLeavesEmptyRun", "x\r\n", {{"x", P, false}, {"\r\n", B, false}, {"", P, false}}},
        SplitCase{"PrefixInsideWord", "goto:www.a.b", {{"goto:", P, false}, {"www.a.b", L, false}}},
        SplitCase{"PrefixIgnoresCase", "HTTPS://A.B x", {{"HTTPS://A.B", L, false}, {" x", P, false}}},
        SplitCase{
            "CommaSpaceEndsLink", "ftp://f.org, then", {{"ftp://f.org", L, false}, {", then", P, false}}},
        SplitCase{
            "FullStopSpaceEndsLink", "http://a.b. Next", {{"http://a.b", L, false}, {". Next", P, false}}},
        SplitCase{"AngleBracketsEndLink",
                  "<mailto:me@x>",
                  {{"<", P, false}, {"mailto:me@x", L, false}, {">", P, false}}},
        SplitCase{"QuoteEndsLink", "'www.q.r'", {{"'", P, false}, {"www.q.r", L, false}, {"'", P, false}}},
        SplitCase{"TabEndsLink", "www.t.u\tv", {{"www.t.u", L, false}, {"\tv", P, false}}},
        SplitCase{"LineBreakEndsLink",
                  "www.a.b\r\nc",
                  {{"www.a.b", L, false}, {"\r\n", B, false}, {"c", P, false}}},
        SplitCase{"MailAfterLineBreak",
                  "hi\r\nme@x.y",
                  {{"hi", P, false}, {"\r\n", B, false}, {"", P, false}, {"me@x.y", L, true}}},
        SplitCase{"MailNameNeverTakesEarlierRuns",
                  "<www.a.b>me@x.y",
                  {{"<", P, false}, {"www.a.b", L, false}, {"", P, false}, {">me@x.y", L, true}}},
        SplitCase{"Utf8TextStaysWhole",
                  "\xC3\xA9t\xC3\xA9 www.\xC3\xA9.fr",
                  {{"\xC3\xA9t\xC3\xA9 ", P, false}, {"www.\xC3\xA9.fr", L, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UrlCase {
    const char* name;
    TextToken token;
    const char* expected; // empty: never opened
};

class LinkTargetUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LinkTargetUrlTest, OpensOnlyWebAndMailAddresses) {
    EXPECT_EQ(LinkTargetUrl(GetParam().token).toString().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTargetUrlTest,
    ::testing::Values(UrlCase{"Www", {"www.example.com", L, false}, "http://www.example.com"},
                      UrlCase{"Https", {"https://a.org/p?q=1", L, false}, "https://a.org/p?q=1"},
                      UrlCase{"Ftp", {"ftp://f.org", L, false}, "ftp://f.org"},
                      UrlCase{"MailFlagAddsScheme", {"me@host.com.", L, true}, "mailto:me@host.com."},
                      UrlCase{"Mailto", {"mailto:me@x", L, false}, "mailto:me@x"},
                      UrlCase{"PlainRunNeverOpens", {"http://a.b", P, false}, ""},
                      UrlCase{"FileScheme", {"file:///etc/passwd", L, false}, ""},
                      UrlCase{"HttpWithoutHost", {"http:/usr/bin/x", L, false}, ""},
                      UrlCase{"MailFlagCannotSmuggleScheme", {"file:@x", L, true}, "mailto:file:@x"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
