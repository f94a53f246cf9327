/*
 * Drives XmlTreeDoc::Load and Serialize end to end. Round-trip cases show how loose input is
 * normalised, and malformed cases show the error code, text and position recorded for the first
 * failure. Further tests cover the parse options, the nesting limit, loading into a lone node, and
 * MatchesItsLoad. Load returns the index just past what it read, or no value on failure. Errors go
 * to the document's own parse options unless other options are passed.
 */
#include "annotation/XmlTreeDoc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace {

XmlWriteOptions FlatParsed() {
    XmlWriteOptions options;
    options.newlineAndIndent = false;
    return options;
}

// newline turns on the indented form used by the last cases in the list.
struct RoundTrip {
    const char* label;
    std::string input;
    std::string output;
    bool newline = false;
};

class XmlRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// Each input must load, write exactly the expected bytes and leave no error; errorText is printed
// when the load fails.
TEST_P(XmlRoundTripTest, WritesTheExpectedBytes) {
    const RoundTrip& c = GetParam();
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load(c.input).has_value()) << doc.ParseOptions().errorText;
    XmlWriteOptions options = FlatParsed();
    options.newlineAndIndent = c.newline;
    EXPECT_EQ(doc.Serialize(options), c.output);
    EXPECT_FALSE(doc.ParseOptions().errorFlag);
}

// An element keeps only its first non-blank text run and writes it after its children, so
// "t1<b/>t2" keeps "t1". Attribute names do not end at '>', which is how "x><b" becomes one name.
// Unterminated comments, CDATA and open elements at the end are accepted and closed on write.
// "&#000;" cuts a value, and a NUL byte ends the input. An instruction found inside an element is
// written at document level, before that element.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlRoundTripTest,
    ::testing::Values(
        RoundTrip{"attributes", "<a x='1' y='2'/>", "<a x=\"1\" y=\"2\" />"},
        RoundTrip{"startAndEndTag", "<a></a>", "<a></a>"}, RoundTrip{"emptyElementTag", "<a/>", "<a/>"},
        RoundTrip{"textAfterChildIsDropped", "<a>t1<b/>t2</a>", "<a><b/>t1</a>"},
        RoundTrip{"blankRunDoesNotBlockText", "<a>  <b/>x</a>", "<a><b/>x</a>"},
        RoundTrip{"spaceBeforeEmptyAttribute", "<a x >", "<a x=\"\" ></a>"},
        RoundTrip{"attributeNameSwallowsTag", "<a x><b c='1'/></a>", "<a x><b=\"\" c=\"1\" />"},
        RoundTrip{"escapesRemoved", "<a v='C:\\\\dir\\'x'/>", "<a v=\"C:\\dir'x\" />"},
        RoundTrip{"textEscapes", "<a>x\\<y</a>", "<a>x<y</a>"},
        RoundTrip{"prologue", "<?xml version='1.0'?><!--note--><r/>",
                  "<?xml version=\"1.0\" ?><!--note--><r/>"},
        RoundTrip{"epilogue", "<r/> <!--after--> <![CDATA[c]]>", "<r/><!--after--><![CDATA[c]]>"},
        RoundTrip{"commentInsideElement", "<a><!--c--></a>", "<a><!--c--></a>"},
        RoundTrip{"instructionInsideElementGoesToDocument", "<a><b/><?p q='1'?></a>",
                  "<?p q=\"1\" ?><a><b/></a>"},
        RoundTrip{"cdataInsideElement", "<a><![CDATA[<x>]]>t</a>", "<a><![CDATA[<x>]]>t</a>"},
        RoundTrip{"escapedCommentEnd", "<r><!--x-\\->y</r>", "<r><!--x-->y</r>"},
        RoundTrip{"endTagSpaceLeavesBracketAsText", "<r><a>1</a ></r>", "<r><a>1</a>></r>"},
        RoundTrip{"openElementAtEndIsAccepted", "<r><a>1", "<r><a>1</a></r>"},
        RoundTrip{"unterminatedComment", "<r><!--rest", "<r><!--rest--></r>"},
        RoundTrip{"unterminatedCData", "<r><![CDATA[rest", "<r><![CDATA[rest]]></r>"},
        RoundTrip{"entityCutsText", "<a v='a&#000;b'>x&#000;y</a>", "<a v=\"a\" >x</a>"},
        RoundTrip{"textEndsAtNul", std::string("<a>x</a>\0<b/>", 13), "<a>x</a>"},
        RoundTrip{"packetShape",
                  "<rdf:RDF xmlns:pvx=\"u\" ><rdf:Description rdf:about=\"u\" ><pvx:layer "
                  "rdf:parseType=\"Collection\" /><pvx:version>7</pvx:version></rdf:Description></rdf:RDF>",
                  "<rdf:RDF xmlns:pvx=\"u\" ><rdf:Description rdf:about=\"u\" ><pvx:layer "
                  "rdf:parseType=\"Collection\" /><pvx:version>7</pvx:version></rdf:Description></rdf:RDF>"},
        RoundTrip{"indented", "<r><c/></r>", "\r\n\r\n<r>\r\n\t<c/>\r\n</r>", true},
        RoundTrip{"indentedValueAfterChildren", "<r><c>1</c>v</r>",
                  "\r\n\r\n<r>\r\n\t<c>1</c>\r\n\tv\r\n</r>", true},
        RoundTrip{"indentedNested", "<?x?><r><c><d/></c></r>",
                  "\r\n\r\n<?x?>\r\n<r>\r\n\t<c>\r\n\t\t<d/>\r\n\t</c>\r\n</r>", true}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.label); });

// A code of 0 means the load fails without storing any error; position is only checked when a code
// is set.
struct Malformed {
    const char* label;
    std::string input;
    int code;
    std::string text;
    std::size_t position;
};

class XmlMalformedTest : public ::testing::TestWithParam<Malformed> {};

// Whatever the failure, no root is left on the document.
TEST_P(XmlMalformedTest, FailsWithTheFirstError) {
    const Malformed& c = GetParam();
    XmlTreeDoc doc;
    EXPECT_FALSE(doc.Load(c.input).has_value());
    const XmlParseOptions& options = doc.ParseOptions();
    EXPECT_EQ(options.errorCode, c.code);
    EXPECT_EQ(options.errorText, c.text);
    EXPECT_EQ(options.errorFlag, c.code != 0);
    if (c.code != 0) {
        EXPECT_EQ(options.errorPosition, c.position);
    }
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

// The mismatch position is the index just past the wrong end tag, so "<a>1</b>" gives 8. Some
// inputs simply run out: in a name, in the attributes, or in a quoted value, including one ending
// in a backslash. Those fail with code 0, as does text after a child with no end tag, and so do
// inputs with no element at all.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlMalformedTest,
    ::testing::Values(
        Malformed{"slashNotClosing", "<a/x>", 1, "Element must be closed.", 3},
        Malformed{"endTagRunsToEnd", "<a>1</a", 2, "it must be closed with </a>", 6},
        Malformed{"endTagMismatch", "<a>1</b>", 3, "'<a> ... </b>' is not wel-formed.", 8},
        Malformed{"innerMismatch", "<a><b>1</c></a>", 3, "'<b> ... </c>' is not wel-formed.", 11},
        Malformed{"attributeWithoutDelimiter", "<a x>", 4, "<a> attribute has error ", 3},
        Malformed{"noElement", "just text", 0, "", 0}, Malformed{"empty", "", 0, "", 0},
        Malformed{"nameRunsToEnd", "<abc", 0, "", 0}, Malformed{"attributesRunToEnd", "<a x='1'", 0, "", 0},
        Malformed{"spaceAfterLastAttribute", "<a x='1' ", 4, "<a> attribute has error ", 9},
        Malformed{"unterminatedQuotedValue", "<a x='1>", 0, "", 0},
        Malformed{"textAfterChildWithoutEnd", "<a>t1<b/>t2", 0, "", 0},
        Malformed{"commentOnly", "<!--c", 0, "", 0}, Malformed{"trailingBackslash", "<a v='x\\", 0, "", 0}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.label); });

// With the option on, the wrong end tag is dropped, the element closes with its text, and no error
// is stored.
TEST(XmlTreeParser, ToleratedMismatchDropsTheWrongEndTag) {
    XmlTreeDoc doc;
    doc.ParseOptions().tolerateMismatchedEndTags = true;
    ASSERT_TRUE(doc.Load("<a>1</b>").has_value());
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetValue(), "1");
    EXPECT_FALSE(doc.ParseOptions().errorFlag);
}

// The document's options keep the first error, so the mismatch on the second load leaves code 1.
// Passing fresh options gives the new error a place to land, and they hold code 3.
TEST(XmlTreeParser, KeepsTheFirstErrorAcrossLoads) {
    XmlTreeDoc doc;
    EXPECT_FALSE(doc.Load("<a/x>").has_value());
    EXPECT_FALSE(doc.Load("<a>1</b>").has_value());
    EXPECT_EQ(doc.ParseOptions().errorCode, 1);
    EXPECT_EQ(doc.ParseOptions().errorText, "Element must be closed.");

    XmlParseOptions fresh;
    EXPECT_FALSE(doc.Load("<a>1</b>", &fresh).has_value());
    EXPECT_EQ(fresh.errorCode, 3);
}

// The instruction and comment stay on the document after the failure, while the broken root is not
// attached.
TEST(XmlTreeParser, FailedLoadKeepsDocumentLevelNodesOnly) {
    XmlTreeDoc doc;
    EXPECT_FALSE(doc.Load("<?xml v='1'?><!--c--><r><a>1</b></r>").has_value());
    ASSERT_EQ(doc.GetChildCount(), 2);
    EXPECT_EQ(doc.GetChildAt(0)->GetType(), XmlNodeType::ProcessingInstruction);
    EXPECT_EQ(doc.GetChildAt(1)->GetType(), XmlNodeType::Comment);
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

// 36 is the whole input length: 21 for the instruction, 11 for the comment and 4 for "<r/>".
// Instruction attributes are parsed like element attributes.
TEST(XmlTreeParser, DocumentChildrenAndRoot) {
    XmlTreeDoc doc;
    const auto end = doc.Load("<?xml version='1.0'?><!--note--><r/>");
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 36u);
    ASSERT_EQ(doc.GetChildCount(), 3);
    const XmlTreeNode* pi = doc.GetChildAt(0);
    EXPECT_EQ(pi->GetName(), "xml");
    ASSERT_NE(pi->GetAttrValue("version"), nullptr);
    EXPECT_EQ(*pi->GetAttrValue("version"), "1.0");
    EXPECT_EQ(pi->GetParent(), &doc);
    EXPECT_EQ(doc.GetChildAt(1)->GetName(), "#COMMENT");
    EXPECT_EQ(doc.GetChildAt(1)->GetValue(), "note");
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetName(), "r");
    EXPECT_EQ(doc.GetRoot()->GetDocument(), &doc);
}

// Unlike subtrees built by code, parsed nodes at every depth get both their parent and document
// set.
TEST(XmlTreeParser, ParentAndDocumentOfParsedNodes) {
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<r><a x='1'><!--c--><b/></a></r>").has_value());
    XmlTreeNode* a = doc.GetRoot()->FindChild("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetParent(), doc.GetRoot());
    ASSERT_EQ(a->GetChildCount(), 2);
    for (const auto& child : a->Children()) {
        EXPECT_EQ(child->GetParent(), a);
        EXPECT_EQ(child->GetDocument(), &doc);
    }
    EXPECT_EQ(a->FindAttr("x")->GetParent(), a);
}

// Load appends to the document rather than replacing its content.
TEST(XmlTreeParser, LoadingTwiceGivesTwoRoots) {
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<a/>").has_value());
    ASSERT_TRUE(doc.Load("<b/>").has_value());
    EXPECT_EQ(doc.Serialize(FlatParsed()), "<a/><b/>");
}

// An end tag with no open element still yields an element, with an empty name, rather than a
// failure.
TEST(XmlTreeParser, EndTagFirstGivesUnnamedRoot) {
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("</x>").has_value());
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetName(), "");
}

// value and attr are the expected element text and "v" attribute; present is the expected HasValue
// result.
struct ValueCase {
    const char* label;
    std::string input;
    bool trim;
    char escape;
    bool decode;
    std::string value;
    std::string attr;
    bool present;
};

class XmlValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(XmlValueTest, ReadsValuesUnderTheOptions) {
    const ValueCase& c = GetParam();
    XmlParseOptions options;
    options.trimValues = c.trim;
    options.escapeChar = c.escape;
    options.decodeEntities = c.decode;
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load(c.input, &options).has_value());
    const XmlTreeNode* root = doc.GetRoot();
    EXPECT_EQ(root->GetValue(), c.value);
    EXPECT_EQ(root->HasValue(), c.present);
    const std::string* attr = root->GetAttrValue("v");
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(*attr, c.attr);
}

// Trimming applies to attributes as well as text. With escape 0, backslashes stay; with '^', each
// '^' is dropped and the next character kept, so "^^x^y" gives "^xy". An unquoted value is
// accepted. An empty "<a></a>" counts as having a value only when decoding is on, and with
// decoding off references stay as written.
INSTANTIATE_TEST_SUITE_P(
    Options, XmlValueTest,
    ::testing::Values(ValueCase{"defaults", "<a v=' x '> y </a>", false, '\\', true, " y ", " x ", true},
                      ValueCase{"trimmed", "<a v=' x '> y </a>", true, '\\', true, "y", "x", true},
                      ValueCase{"escapeKept", "<a v='C:\\\\d\\'x'>a\\\\b</a>", false, 0, true, "a\\\\b",
                                "C:\\\\d\\'x", true},
                      ValueCase{"escapeRemoved", "<a v='C:\\\\d\\'x'>a\\\\b</a>", false, '\\', true, "a\\b",
                                "C:\\d'x", true},
                      ValueCase{"otherEscape", "<a v='^^x^y'>p^q</a>", false, '^', true, "pq", "^xy", true},
                      ValueCase{"unquoted", "<a v=12>t</a>", false, '\\', true, "t", "12", true},
                      ValueCase{"decodedEmptyIsPresent", "<a v=''></a>", false, '\\', true, "", "", true},
                      ValueCase{"undecodedEmptyIsAbsent", "<a v=''></a>", false, '\\', false, "", "", false},
                      ValueCase{"undecodedKeepsReference", "<a v='&#000;'>&#000;</a>", false, '\\', false,
                                "&#000;", "&#000;", true}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.label); });

// An undecoded "<a></a>" has no value, so it is written back as "<a/>".
TEST(XmlTreeParser, DecodeOffWritesEmptyElementTag) {
    XmlParseOptions options;
    options.decodeEntities = false;
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<a></a>", &options).has_value());
    EXPECT_EQ(doc.Serialize(FlatParsed()), "<a/>");
}

// The same table serves both directions. With encoding off and a single quote chosen, the raw '<'
// and '"' are written inside single quotes.
TEST(XmlTreeParser, CustomEntityTableRoundTrips) {
    const XmlEntityTable table{{'<', "&lt;"}, {'&', "&amp;"}, {'"', "&quot;"}};
    XmlParseOptions parse;
    parse.entityTable = &table;
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<r a='&lt;&quot;'>x &amp; y</r>", &parse).has_value());
    EXPECT_EQ(doc.GetRoot()->GetValue(), "x & y");
    EXPECT_EQ(*doc.GetRoot()->GetAttrValue("a"), "<\"");

    XmlWriteOptions write = FlatParsed();
    write.entityTable = &table;
    EXPECT_EQ(doc.Serialize(write), "<r a=\"&lt;&quot;\" >x &amp; y</r>");
    write.encodeEntities = false;
    write.quote = '\'';
    EXPECT_EQ(doc.Serialize(write), "<r a='<\"' >x & y</r>");
}

// Writes depth opening tags, then as many closing ones, 7 * depth characters in all.
std::string Nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Depth is counted by following first children down from the root. Exactly kXmlMaxDepth levels
// load and are written back unchanged.
TEST(XmlTreeParser, AcceptsNestingUpToTheLimit) {
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load(Nested(kXmlMaxDepth)).has_value());
    std::size_t depth = 0;
    for (const XmlTreeNode* node = doc.GetRoot(); node; node = node->GetChildAt(0))
        ++depth;
    EXPECT_EQ(depth, kXmlMaxDepth);
    EXPECT_EQ(doc.Serialize(FlatParsed()), Nested(kXmlMaxDepth));
}

// One level over the limit fails and leaves no root, and 200000 checks a far larger input. The
// substr keeps only the depth * 3 characters of opening tags, so that input fails even though open
// elements at the end are otherwise accepted.
TEST(XmlTreeParser, RefusesDeeperNestingAsDamaged) {
    for (std::size_t depth : {kXmlMaxDepth + 1, std::size_t{200000}}) {
        XmlTreeDoc doc;
        EXPECT_FALSE(doc.Load(Nested(depth)).has_value()) << depth;
        EXPECT_EQ(doc.GetRoot(), nullptr);
        XmlTreeDoc openOnly;
        EXPECT_FALSE(openOnly.Load(Nested(depth).substr(0, depth * 3)).has_value()) << depth;
    }
}

// Trees built by code are not held to the load limit: 100000 levels must be written, walked by
// GetText and destroyed. The output is 7 characters a level plus the value, and the innermost
// "<a>v</a>" starts at kDepth * 3 - 3. Reading that text back fails.
TEST(XmlTreeParser, DeepBuiltTreeIsWrittenReadAndDestroyed) {
    constexpr std::size_t kDepth = 100000;
    std::string expected;
    {
        XmlTreeDoc doc;
        XmlTreeNode* node = doc.AppendChild(XmlTreeNode::CreateNode("a"));
        for (std::size_t i = 1; i < kDepth; ++i)
            node = node->AppendChild(XmlTreeNode::CreateNode("a"));
        node->SetValue("v");
        const std::string text = doc.Serialize(FlatParsed());
        EXPECT_EQ(text.size(), kDepth * 7 + 1);
        EXPECT_EQ(text.substr(kDepth * 3 - 3, 8), "<a>v</a>");
        EXPECT_EQ(doc.GetText(FlatParsed()), "v");
        XmlTreeDoc reread;
        EXPECT_FALSE(reread.Load(text).has_value());
    }
    // The second chain is built detached and then freed through RemoveChild on a plain node,
    // rather than by a document.
    auto detached = XmlTreeNode::CreateNode("a");
    XmlTreeNode* node = detached.get();
    for (std::size_t i = 1; i < kDepth; ++i)
        node = node->AppendChild(XmlTreeNode::CreateNode("a"));
    XmlTreeNode holder;
    XmlTreeNode* held = holder.AppendChild(std::move(detached));
    EXPECT_TRUE(holder.RemoveChild(held));
}

} // namespace

namespace {

// A node, unlike a document, skips leading text, comments and instructions without keeping them.
// It reads one element and returns the index where the next one starts. Loading again from there
// reads "<next/>" into the same node.
TEST(XmlTreeParser, DetachedNodeLoadsOneElementAndDropsOtherNodes) {
    XmlTreeNode node;
    XmlParseOptions options;
    const std::string text = "skip <!--c--><?p q='1'?><a k='v'><b/></a><next/>";
    const auto end = node.Load(text, 0, options);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(text.substr(*end), "<next/>");
    EXPECT_EQ(node.GetName(), "a");
    EXPECT_EQ(node.Serialize(XmlWriteOptions{false}), "<a k=\"v\" ><b/></a>");

    const auto second = node.Load(text, *end, options);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, text.size());
    // Reloading clears children and attributes only; the text read before still counts as present.
    EXPECT_EQ(node.Serialize(XmlWriteOptions{false}), "<next></next>");
}

// The failure leaves the node holding everything read before the mismatch: x, b, and c with its
// value, all closed on write. The error goes to the options passed in.
TEST(XmlTreeParser, FailedElementKeepsWhatItRead) {
    XmlTreeNode node;
    XmlParseOptions options;
    EXPECT_FALSE(node.Load("<a><x/><b><c>1</d></b></a>", 0, options).has_value());
    EXPECT_EQ(options.errorCode, 3);
    EXPECT_EQ(node.Serialize(XmlWriteOptions{false}), "<a><x/><b><c>1</c></b></a>");
}

} // namespace

namespace {

// Every field a load sets, with the links to parent and document, one node a line.
void DescribeLoadedTree(const XmlTreeNode& node, const XmlTreeNode* parent, const XmlTreeDoc& doc, int depth,
                        std::string& out) {
    // Each line gives the indent, numeric type, name, bracketed value, presence, and markers for a
    // wrong parent or document, followed by the attributes. The document itself, at depth 0, is
    // not checked for its document link.
    out += std::string(std::size_t(depth), ' ') + std::to_string(int(node.GetType())) + " " + node.GetName() +
           " [" + node.GetValue() + "]" + (node.HasValue() ? " present" : "") +
           (node.GetParent() == parent ? "" : " wrong-parent") +
           (depth > 0 && node.GetDocument() != &doc ? " wrong-document" : "");
    for (const auto& attr : node.Attributes())
        out += " " + attr->GetName() + "=[" + attr->GetValue() + "]";
    out += "\n";
    for (const auto& child : node.Children())
        DescribeLoadedTree(*child, &node, doc, depth + 1, out);
}

std::string DescribeLoadedTree(const XmlTreeDoc& doc) {
    std::string out;
    DescribeLoadedTree(doc, nullptr, doc, 0, out);
    return out;
}

// edit may be empty; matches is what MatchesItsLoad is expected to return.
struct ItsLoadCase {
    const char* label;
    // Builds the tree: a text loaded first (may be empty), then edits by code.
    std::string loaded;
    std::function<void(XmlTreeDoc&)> edit;
    bool trim;
    char escape;
    bool matches;
};

class XmlMatchesItsLoadTest : public ::testing::TestWithParam<ItsLoadCase> {};

// A tree that passes reads back exactly, so it may stand for the load of its text.
TEST_P(XmlMatchesItsLoadTest, PassesOnlyTreesThatReadBackTheSame) {
    // The tree is built, written flat, and loaded into reread with the same trim and escape
    // settings. MatchesItsLoad must predict whether the two trees agree field by field. Each load
    // gets its own copy of the options, so no error from a load reaches the options checked.
    const ItsLoadCase& c = GetParam();
    XmlParseOptions options;
    options.trimValues = c.trim;
    options.escapeChar = c.escape;
    XmlTreeDoc doc;
    if (!c.loaded.empty()) {
        XmlParseOptions first = options;
        ASSERT_TRUE(doc.Load(c.loaded, &first).has_value());
    }
    if (c.edit)
        c.edit(doc);
    const std::string text = doc.Serialize(FlatParsed());
    XmlParseOptions again = options;
    XmlTreeDoc reread;
    // The load result is not checked; only the tree it leaves is compared below.
    reread.Load(text, &again);

    EXPECT_EQ(doc.MatchesItsLoad(FlatParsed(), options), c.matches);
    if (c.matches) {
        EXPECT_EQ(DescribeLoadedTree(doc), DescribeLoadedTree(reread));
        // Emptied later, both are written alike.
        for (XmlTreeDoc* tree : {&doc, &reread})
            tree->GetRoot()->Clear();
        EXPECT_EQ(doc.Serialize(FlatParsed()), reread.Serialize(FlatParsed()));
    } else {
        // Where a mismatch is expected, the difference must actually show in the loaded fields.
        EXPECT_NE(DescribeLoadedTree(doc), DescribeLoadedTree(reread));
    }
}

// A packet-like tree built by code: a layer whose labels are added below it after it was appended.
void BuildLabelTree(XmlTreeDoc& doc) {
    XmlTreeNode* rdf = doc.AppendChild(XmlTreeNode::CreateNode("rdf:RDF"));
    rdf->AddAttr("xmlns:pvx", "http://example.org/ns/1.0/");
    auto layer = XmlTreeNode::CreateNode("pvx:layer");
    XmlTreeNode* label = layer->AppendChild(XmlTreeNode::CreateNode("pvx:label"));
    label->AddAttr("pvx:UID", "1");
    label->AppendChild(XmlTreeNode::CreateNode("pvx:name", "Tag one"));
    label->AppendChild(XmlTreeNode::CreateNode("pvx:pos_x", "12"));
    rdf->AppendChild(std::move(layer));
    rdf->AppendChild(XmlTreeNode::CreateNode("pvx:empty"));
}

void SetRootValue(XmlTreeDoc& doc, std::string_view value) {
    doc.GetRoot()->SetValue(value);
}

// Values after children, and blank values kept untrimmed, read back the same. Trimming loses the
// space in " x". A backslash, '<', a reference, '"' in an attribute, a space in a name and a
// second root each change what a load reads, so those cases must not match.
INSTANTIATE_TEST_SUITE_P(
    Trees, XmlMatchesItsLoadTest,
    ::testing::Values(
        ItsLoadCase{"builtByCode", "", BuildLabelTree, false, '\\', true},
        ItsLoadCase{"builtByCodeTrimmed", "", BuildLabelTree, true, '\0', true},
        ItsLoadCase{"loadedThenEdited", "<r a=\"1\" ><b>x</b><c></c><d/></r>",
                    [](XmlTreeDoc& doc) {
                        doc.GetRoot()->AppendChild(XmlTreeNode::CreateNode("e", "y"))->AddAttr("k", "v w");
                    },
                    false, '\\', true},
        ItsLoadCase{"valueAfterChildren", "<r><b/>tail</r>", nullptr, false, '\\', true},
        ItsLoadCase{"blankValueKeptUntrimmed", "<r><b/>  </r>", nullptr, false, '\\', true},
        ItsLoadCase{"blankValueTrimmed", "", [](XmlTreeDoc& doc) {
                        doc.AppendChild(XmlTreeNode::CreateNode("r", " x"));
                    },
                    true, '\\', false},
        ItsLoadCase{"backslashInValue", "<r/>", [](XmlTreeDoc& doc) { SetRootValue(doc, "a\\b"); }, false, '\\',
                    false},
        ItsLoadCase{"bracketInValue", "<r/>", [](XmlTreeDoc& doc) { SetRootValue(doc, "a<b>c"); }, false, '\\',
                    false},
        ItsLoadCase{"entityInValue", "<r/>", [](XmlTreeDoc& doc) { SetRootValue(doc, "a&#000;b"); }, false,
                    '\\', false},
        ItsLoadCase{"quoteInAttribute", "<r/>", [](XmlTreeDoc& doc) { doc.GetRoot()->AddAttr("k", "a\"b"); },
                    false, '\\', false},
        ItsLoadCase{"spaceInName", "<r/>",
                    [](XmlTreeDoc& doc) { doc.GetRoot()->AppendChild(XmlTreeNode::CreateNode("a b")); }, false,
                    '\\', false},
        ItsLoadCase{"secondRoot", "<r/>", [](XmlTreeDoc& doc) { doc.AppendChild(XmlTreeNode::CreateNode("s")); },
                    false, '\\', false}),
    [](const ::testing::TestParamInfo<ItsLoadCase>& info) { return std::string(info.param.label); });

} // namespace
