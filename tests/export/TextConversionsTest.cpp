/*
 * Tests the text helpers that turn note text into HTML for gallery pages and scripts: escaping
 * special characters, making web and mail words into short "[...]" links, handling line breaks,
 * percent-encoding paths and gathering the links held in a picture's tags. It also tests the
 * global publish error state, whose step stays at the one current when the error was recorded.
 */
#include "export/core/TextConversions.h"
#include "GalleryFixtures.h"

#include "export/core/PublishErrorState.h"

#include <gtest/gtest.h>

namespace {

struct HtmlCase {
    const char* name;
    std::string text;
    // When true, line breaks come out as escaped text rather than markup.
    bool escapedBreaks;
    bool forScript;
    std::string html;

    friend void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.name; }
};

class NoteTextToHtmlTest : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(NoteTextToHtmlTest, GivesHtml) {
    const HtmlCase& c = GetParam();
    EXPECT_EQ(NoteTextToHtml(c.text, c.escapedBreaks, c.forScript), c.html);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteTextToHtmlTest,
    ::testing::Values(
        HtmlCase{"WebWord", "see www.x.org now", false, false,
                 "see <a href='http://www.x.org'>[...]</a> now"},
        HtmlCase{"LineBreak", "a\r\nb", false, false, "a<br/>b"},
        HtmlCase{"EscapedLineBreak", "a\r\nb", true, false, "a&lt;br/&gt;b"},
        HtmlCase{"LoneLineFeed", "a\nb", false, false, "a<br/>b"},
        HtmlCase{"MailWord", "mail me@x.org", false, false, "mail <a href='mailto:me@x.org'>[...]</a>"},
        HtmlCase{"AtAfterBlank", "a @b", false, false, "a @b"}, HtmlCase{"AtLast", "a@", false, false, "a@"},
        HtmlCase{"AtBeforeBlank", "a@ b", false, false, "a@ b"},
        HtmlCase{"LessThan", "<", false, false, "&#060;"},
        HtmlCase{"LessThanForScript", "<", false, true, "&#038;lt;"},
        HtmlCase{"LinkForScript", "http://a.b/'x", false, true,
                 "&lt;a href=\\'http://a.b/\\'&gt;[...]&lt;/a&gt;&#092;&#039;x"},
        HtmlCase{"FinalPeriodStaysInLink", "http://a.b.", false, false, "<a href='http://a.b.'>[...]</a>"},
        HtmlCase{"HostileMailHref", "x'onmouseover=f()//@y", false, false,
                 "<a href='mailto:x&#039;onmouseover=f()//@y'>[...]</a>"},
        HtmlCase{"HostileWebHref", "http://a/&#39;onclick=f()", false, false,
                 "<a href='http://a/&#038;&#035;39;onclick=f()'>[...]</a>"},
        HtmlCase{"Utf8PassesWhole", "caf\xc3\xa9 <", false, false, "caf\xc3\xa9 &#060;"}),
    [](const ::testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.name); });

TEST(TextConversions, SpecialCharacters) {
    const std::string all = "'\"<>\\&#\r\n";
    // Each special character, CR and LF included, becomes its decimal entity.
    EXPECT_EQ(EncodeHtmlChars(all), "&#039;&#034;&#060;&#062;&#092;&#038;&#035;&#013;&#010;");
    EXPECT_EQ(EncodeHtmlChars("a<b"), "a&#060;b");
    // Each of these characters becomes one space: "a\"b" gives "a b", then nine spaces follow for
    // the nine characters of all.
    EXPECT_EQ(BlankHtmlSpecialChars("a\"b" + all), "a b         ");
    EXPECT_EQ(EscapeForScript("<&>'\"\\x"), "&lt;&amp;&gt;\\'\\\"\\\\x");
    EXPECT_EQ(EscapeAmpersands("a&b&"), "a&amp;b&amp;");
    EXPECT_EQ(QuotesToBackquotes("it's \"x\""), "it`s `x`");
    // Each LF gets a CR before it, even when one is already there, so "\r\n" becomes "\r\r\n".
    EXPECT_EQ(ConvertLineBreaks("a\nb\r\n"), "a\r\nb\r\r\n");
}

TEST(TextConversions, LinksAndPlainRuns) {
    EXPECT_TRUE(HasLinks("go to www.x.org"));
    EXPECT_FALSE(HasLinks("no links @ all"));
    EXPECT_EQ(TextWithoutLinks("a www.x.org b\r\nc"), "a  bc");
}

TEST(TextConversions, LinksOfNoteListsTheTagsThatHoldLinks) {
    const std::string dir = pvtest::MakeScratchDir("links");
    gallerytest::WritePicture(dir + "/plain.jpg", 20, 20);
    gallerytest::WritePicture(dir + "/nolinks.jpg", 20, 20, [](CQuillNote& n) {
        ASSERT_TRUE(n.AddTag(gallerytest::Tag(1, 1, "just words")));
    });
    gallerytest::WritePicture(dir + "/links.jpg", 20, 20, [](CQuillNote& n) {
        ASSERT_TRUE(n.AddTag(gallerytest::Tag(1, 1, "see www.a.org")));
        ASSERT_TRUE(n.AddTag(gallerytest::Tag(2, 2, "nothing")));
        ASSERT_TRUE(n.AddTag(gallerytest::Tag(3, 3, "me@b.org")));
    });
    EXPECT_EQ(LinksOfNote(dir + "/missing.jpg"), "");
    EXPECT_EQ(LinksOfNote(dir + "/plain.jpg"), "");
    EXPECT_EQ(LinksOfNote(dir + "/nolinks.jpg"), "");
    // A missing file, a picture without a note and a note without links all give an empty string.
    // Otherwise only the tags that hold a link are listed, so "nothing" is skipped.
    EXPECT_EQ(LinksOfNote(dir + "/links.jpg"),
              "<br/><b>Links:</b><br/>see <a href='http://www.a.org'>[...]</a><br/>"
              "<a href='mailto:me@b.org'>[...]</a><br/>");
}

TEST(TextConversions, PathsArePercentEncodedPerSegment) {
    const std::string name = "images/a\"b<c>#1 \xc3\xa9.jpg";
    const std::string encoded = PercentEncodePath(name);
    // Bytes outside the kept set are written as %XX in uppercase hex, and '/' is kept between
    // segments; decoding restores the name.
    EXPECT_EQ(encoded, "images/a%22b%3Cc%3E%231%20%C3%A9.jpg");
    EXPECT_EQ(PercentDecode(encoded), name);
    // A '%' without two hex digits after it is left as it is.
    EXPECT_EQ(PercentDecode("50%"), "50%");
    EXPECT_EQ(PercentDecode("%zz"), "%zz");
}

TEST(PublishErrorState, RecordsStepKindCodeAndText) {
    ResetPublishError();
    EXPECT_EQ(GetPublishErrorKind(), 0);
    EXPECT_EQ(GetPublishErrorText(), "");
    SetPublishStep(PublishStepPictures);
    SetPublishErrorKind(PublishErrorUpload);
    SetPublishErrorCode(500);
    SetPublishErrorText("a\nb");
    SetPublishStep(PublishStepPost);
    // The step stays at Pictures after the step moves on to Post, and the text's LF comes back as
    // CRLF.
    EXPECT_EQ(GetPublishErrorStep(), PublishStepPictures);
    EXPECT_EQ(GetPublishErrorKind(), PublishErrorUpload);
    EXPECT_EQ(GetPublishErrorCode(), 500);
    EXPECT_EQ(GetPublishErrorText(), "a\r\nb");
    ResetPublishError();
    EXPECT_EQ(GetPublishErrorStep(), 0);
    EXPECT_EQ(GetPublishErrorCode(), 0);
}

} // namespace
