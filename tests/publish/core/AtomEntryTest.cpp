/*
 * Checks the text pieces of posting. XhtmlFragment::Normalize rewrites a post body into one
 * canonical XHTML form or refuses it. AtomEntry::Build wraps a title, date, generator and body
 * into an entry. LoadAnswerXml and DecodeXmlReferences read such text back, and
 * BloggerPostHtml::ShownSize fits a picture into 300 pixels. A built entry is read back through
 * LoadAnswerXml, so the writer and the reader are checked against each other.
 */
#include "publish/core/AtomEntry.h"
#include "annotation/XmlTreeDoc.h"
#include "publish/core/AnswerXml.h"
#include "publish/core/BloggerPostHtml.h"
#include "publish/core/XhtmlFragment.h"

#include <gtest/gtest.h>

namespace {

// Single-quoted attributes become double-quoted, and numeric references for <, &, > and the double
// quote become named entities. &#233; becomes UTF-8 text, comments are dropped, and a backslash is
// written as &#92;.
TEST(XhtmlFragment, WellFormedFragmentsComeBackInNormalForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a<br/>b", "a<br/>b"},
        {"<p class='x'>&#060;&amp;&#062;</p>", "<p class=\"x\">&lt;&amp;&gt;</p>"},
        {"<a href='http://a.example/?q=1&#038;r=2'>[...]</a>",
         "<a href=\"http://a.example/?q=1&amp;r=2\">[...]</a>"},
        {"<!-- note -->x", "x"},
        {"&#034; onerror=x", "&quot; onerror=x"},
        {"caf\xC3\xA9 &#233;", "caf\xC3\xA9 \xC3\xA9"},
        {"<p t='a\\'>b\\</p>", "<p t=\"a&#92;\">b&#92;</p>"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(XhtmlFragment::Normalize(c.in, out)) << c.in;
        EXPECT_EQ(out, c.out);
    }
}

TEST(XhtmlFragment, MalformedFragmentsAreRefused) {
    // Each one breaks XML rather than HTML rules: unclosed or mismatched tags, a void <br>, a bare
    // & or >, an unquoted, duplicated or unspaced attribute, < inside an attribute, an open
    // comment, a tag name starting with a digit, the non-XML &nbsp; and a control character.
    for (const char* bad :
         {"<p>", "</p>", "<p></b>", "<br>", "a & b", "<p a=1/>", "<p a=\"1\" a=\"2\"/>", "<p a='<'/>",
          "x > y", "<!-- open", "<1/>", "&nbsp;", "<p a=\"1\"b=\"2\"/>", "a\x01b"}) {
        // out starts non-empty, so a refusal is shown to clear it rather than leave old text
        // behind.
        std::string out = "stale";
        EXPECT_FALSE(XhtmlFragment::Normalize(bad, out)) << bad;
        EXPECT_TRUE(out.empty());
    }
    std::string deep;
    for (int i = 0; i < 1200; ++i)
        deep += "<b>";
    std::string out;
    EXPECT_FALSE(XhtmlFragment::Normalize(deep, out));
}

TEST(AtomEntry, ParsesBackWithTitleAndBody) {
    AtomEntry entry;
    entry.title = "A <b> & 'c'";
    // 86400 * 365 seconds is 365 days after the epoch. Since 1970 is not a leap year, that lands
    // on 1971-01-01T00:00:00Z, as the issued check expects.
    entry.issued = 86400 * 365;
    entry.generatorUrl = "https://www.plumavista.example/?a=1&b=2";
    entry.html = "<p>one<br/>two</p>";
    std::string xml;
    ASSERT_TRUE(entry.Build(xml));
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u);
    EXPECT_NE(xml.find("><p>one<br/>two</p></div>"), std::string::npos);
    XmlTreeDoc doc;
    ASSERT_TRUE(LoadAnswerXml(xml, doc));
    const XmlTreeNode* root = doc.GetRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "entry");
    EXPECT_EQ(root->FindChild("issued")->GetValue(), "1971-01-01T00:00:00Z");
    EXPECT_EQ(*root->FindChild("generator")->GetAttrValue("url"), entry.generatorUrl);
    // The escaped title: HTML-encoded once, then XML-encoded by the writer.
    EXPECT_EQ(DecodeXmlReferences(root->FindChild("title")->GetValue()), entry.title);

    // A body that fails to normalize makes Build fail and leaves xml empty.
    entry.html = "<p>unclosed";
    EXPECT_FALSE(entry.Build(xml));
    EXPECT_TRUE(xml.empty());
}

// Only the five named XML entities and decimal or hex numbers decode: &#65; gives A and &#x42;
// gives B. &nbsp;, &#0;, the surrogate &#xD800; and the empty &#; stay as written, and a backslash
// is an ordinary character.
TEST(AnswerXml, DecodesFiveEntitiesAndNumbersButNoBackslashes) {
    EXPECT_EQ(DecodeXmlReferences("&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\\n&nbsp;&#0;&#xD800;&#;"),
              "&<>\"'AB\\n&nbsp;&#0;&#xD800;&#;");
    XmlTreeDoc doc;
    ASSERT_TRUE(LoadAnswerXml("<a t=\"x\\&quot;y\">1 \\&lt; 2</a>", doc));
    EXPECT_EQ(*doc.GetRoot()->GetAttrValue("t"), "x\\\"y");
    EXPECT_EQ(doc.GetRoot()->GetValue(), "1 \\< 2");
    XmlTreeDoc none;
    EXPECT_FALSE(LoadAnswerXml("no xml here", none));
}

// The longer side shrinks to 300 and the other shrinks in proportion: 1200x900 gives 300x225
// (900*300/1200). Smaller pictures keep their size, 301x301 becomes 300x300, and 1000x1 gets a
// height of 0 (1*300/1000).
TEST(BloggerPostHtml, ShownSizeFitsInto300) {
    struct Case {
        int w, h, sw, sh;
    };
    const Case cases[] = {{1200, 900, 300, 225}, {200, 150, 200, 150}, {900, 1200, 225, 300},
                          {300, 300, 300, 300},  {301, 301, 300, 300}, {1000, 1, 300, 0}};
    for (const Case& c : cases) {
        int sw = 0, sh = 0;
        BloggerPostHtml::ShownSize(c.w, c.h, sw, sh);
        EXPECT_EQ(sw, c.sw) << c.w << "x" << c.h;
        EXPECT_EQ(sh, c.sh) << c.w << "x" << c.h;
    }
}

} // namespace
