/*
 * Tests the node tree itself: index and name lookups, removal, the parent and document links set
 * when nodes are appended, and how Serialize and GetText write each node kind. Nodes pass into a
 * tree as unique_ptr through AppendChild, which returns a raw pointer to the placed node. Trees
 * are either built that way or loaded from text.
 */
#include "annotation/XmlTreeDoc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Without newlines and tabs, each expected output fits in one string literal.
XmlWriteOptions Flat() {
    XmlWriteOptions options;
    options.newlineAndIndent = false;
    return options;
}

// r holding a, b, a (values 1, 2, 3) and attributes k=1, k=2.
std::unique_ptr<XmlTreeDoc> SmallTree() {
    auto doc = std::make_unique<XmlTreeDoc>();
    XmlTreeNode* r = doc->AppendChild(XmlTreeNode::CreateNode("r"));
    r->AppendChild(XmlTreeNode::CreateNode("a", "1"));
    r->AppendChild(XmlTreeNode::CreateNode("b", "2"));
    r->AppendChild(XmlTreeNode::CreateNode("a", "3"));
    // Both attributes named k are kept, in order, which the first-match lookups below rely on.
    r->AddAttr("k", "1");
    r->AddAttr("k", "2");
    return doc;
}

// These defaults are what every load without explicit options uses: untrimmed values, entities
// decoded through the shared table, backslash as the escape, and no stored error.
TEST(XmlTreeNode, FreshNodeAndDocument) {
    XmlTreeNode node;
    EXPECT_EQ(node.GetType(), XmlNodeType::Element);
    EXPECT_EQ(node.GetParent(), nullptr);
    EXPECT_EQ(node.GetDocument(), nullptr);
    EXPECT_FALSE(node.HasValue());

    XmlTreeDoc doc;
    EXPECT_EQ(doc.GetType(), XmlNodeType::Document);
    EXPECT_EQ(doc.GetDocument(), &doc);
    EXPECT_EQ(doc.GetParent(), nullptr);
    EXPECT_EQ(doc.GetRoot(), nullptr);
    const XmlParseOptions& options = doc.ParseOptions();
    EXPECT_FALSE(options.trimValues);
    EXPECT_TRUE(options.decodeEntities);
    EXPECT_EQ(options.entityTable, &DefaultXmlEntityTable());
    EXPECT_EQ(options.escapeChar, '\\');
    EXPECT_FALSE(options.tolerateMismatchedEndTags);
    EXPECT_FALSE(options.errorFlag);
    EXPECT_EQ(options.errorCode, 0);

    const XmlWriteOptions& write = DefaultXmlWriteOptions();
    EXPECT_TRUE(write.newlineAndIndent);
    EXPECT_TRUE(write.encodeEntities);
    EXPECT_EQ(write.quote, '"');
    EXPECT_EQ(write.entityTable, &DefaultXmlEntityTable());
    EXPECT_EQ(write.depth, 0);
}

// Both index lookups check each end, so negative and past-the-end indexes give null instead of
// failing.
TEST(XmlTreeNode, ChildIndexOutOfRangeGivesNull) {
    auto doc = SmallTree();
    const XmlTreeNode* r = doc->GetRoot();
    for (int index : {-1, 3, 1000})
        EXPECT_EQ(r->GetChildAt(index), nullptr) << index;
    EXPECT_EQ(r->GetChildAt(2)->GetValue(), "3");
    EXPECT_EQ(r->GetAttrAt(-1), nullptr);
    EXPECT_EQ(r->GetAttrAt(2), nullptr);
}

// Name matching is exact and case-sensitive, prefixes included. GetChildValue and GetAttrValue
// return a pointer, so a missing node gives null and differs from an empty value. GetChildText
// gives "" for a missing child.
TEST(XmlTreeNode, LookupsAreExactAndTakeTheFirstMatch) {
    auto doc = SmallTree();
    const XmlTreeNode* r = doc->GetRoot();
    EXPECT_EQ(r->FindChild("A"), nullptr);
    EXPECT_EQ(r->FindChild("a")->GetValue(), "1");
    ASSERT_EQ(r->FindChildren("a").size(), 2u);
    EXPECT_EQ(r->FindChildren("a")[1]->GetValue(), "3");
    EXPECT_TRUE(r->FindChildren("c").empty());
    ASSERT_NE(r->GetChildValue("b"), nullptr);
    EXPECT_EQ(*r->GetChildValue("b"), "2");
    EXPECT_EQ(r->GetChildValue("c"), nullptr);
    EXPECT_EQ(r->FindAttr("k")->GetValue(), "1");
    EXPECT_EQ(*r->GetAttrValue("k"), "1");
    EXPECT_EQ(r->GetAttrValue("K"), nullptr);
    EXPECT_EQ(r->GetChildText("b", Flat()), "2");
    EXPECT_EQ(r->GetChildText("c", Flat()), "");

    XmlTreeDoc packet;
    ASSERT_TRUE(packet.Load("<r><pvx:name>x</pvx:name></r>").has_value());
    EXPECT_EQ(packet.GetRoot()->FindChild("pvx:Name"), nullptr);
    EXPECT_NE(packet.GetRoot()->FindChild("pvx:name"), nullptr);
}

// Removal checks ownership: null, or a node held by another tree, returns false and changes
// neither tree. The written form also shows each attribute followed by a space before '>'.
TEST(XmlTreeNode, RemoveOnlyOwnChildrenAndAttributes) {
    auto doc = SmallTree();
    auto other = SmallTree();
    XmlTreeNode* r = doc->GetRoot();
    XmlTreeNode* foreign = other->GetRoot()->GetChildAt(0);
    EXPECT_FALSE(r->RemoveChild(foreign));
    EXPECT_FALSE(r->RemoveChild(nullptr));
    EXPECT_FALSE(r->RemoveAttr(other->GetRoot()->GetAttrAt(0)));
    EXPECT_EQ(r->GetChildCount(), 3);
    EXPECT_EQ(other->GetRoot()->GetChildCount(), 3);

    EXPECT_TRUE(r->RemoveChild(r->GetChildAt(1)));
    EXPECT_TRUE(r->RemoveAttr(r->GetAttrAt(0)));
    EXPECT_EQ(r->Serialize(Flat()), "<r k=\"2\" ><a>1</a><a>3</a></r>");

    r->SetValue("v");
    // Clear drops children and attributes only; the name, the value and the link to the document
    // stay.
    r->Clear();
    EXPECT_EQ(r->GetChildCount(), 0);
    EXPECT_EQ(r->GetAttrCount(), 0);
    EXPECT_EQ(r->GetName(), "r");
    EXPECT_EQ(r->GetValue(), "v");
    EXPECT_EQ(r->GetParent(), doc.get());
}

// Appending sets the parent and document of the appended node only. A leaf added to a detached
// branch keeps a null document after the branch is placed.
TEST(XmlTreeNode, AppendSetsPointersOfTheNodeOnly) {
    XmlTreeDoc doc;
    auto branch = XmlTreeNode::CreateNode("b");
    XmlTreeNode* leaf = branch->AppendChild(XmlTreeNode::CreateNode("c"));
    EXPECT_EQ(branch->GetDocument(), nullptr);
    EXPECT_EQ(leaf->GetParent(), branch.get());

    XmlTreeNode* placed = doc.AppendChild(std::move(branch));
    EXPECT_EQ(placed->GetParent(), &doc);
    EXPECT_EQ(placed->GetDocument(), &doc);
    EXPECT_EQ(leaf->GetDocument(), nullptr);

    XmlTreeAttr* attr = placed->AddAttr("n", "v");
    EXPECT_EQ(attr->GetParent(), placed);
    auto loose = XmlTreeNode::CreateAttr("m", {});
    EXPECT_EQ(loose->GetParent(), nullptr);
}

// A node loaded from "<a></a>" counts as having a value even though it is empty. SetValue("")
// clears that, and the node is then written in the "<a/>" form, like an empty node built by code.
TEST(XmlTreeNode, PresentValueChoosesTheTagForm) {
    struct Case {
        const char* label;
        std::string value;
        std::string written;
    };
    for (const Case& c : {Case{"empty", "", "<a/>"}, Case{"text", "x", "<a>x</a>"}}) {
        auto node = XmlTreeNode::CreateNode("a", c.value);
        EXPECT_EQ(node->Serialize(Flat()), c.written) << c.label;
    }
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<a></a>").has_value());
    XmlTreeNode* a = doc.GetRoot();
    EXPECT_TRUE(a->HasValue());
    a->SetValue("");
    EXPECT_FALSE(a->HasValue());
    EXPECT_EQ(a->Serialize(Flat()), "<a/>");
}

// Output indents from options.depth: two tabs for the root, three for its children, with the value
// on its own line after them. The caller's depth is unchanged afterwards.
TEST(XmlTreeNode, SerializeKeepsTheCallersDepth) {
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<r><c/>t</r>").has_value());
    XmlWriteOptions options;
    options.depth = 2;
    EXPECT_EQ(doc.GetRoot()->Serialize(options), "\r\n\t\t<r>\r\n\t\t\t<c/>\r\n\t\t\tt\r\n\t\t</r>");
    EXPECT_EQ(options.depth, 2);
}

// The node type chooses the written form. Instructions are written as "<?name attributes ?>", or
// as "<?p?>" when they have none. Comments and CDATA are written from the value alone, without the
// "#COMMENT" or "#CDATA" name, and CDATA content is not encoded.
TEST(XmlTreeNode, InstructionCommentAndCDataAreWrittenByKind) {
    XmlTreeDoc doc;
    XmlTreeNode* pi = doc.AppendChild(XmlTreeNode::CreateNode("xml"));
    pi->SetType(XmlNodeType::ProcessingInstruction);
    XmlTreeNode* bare = doc.AppendChild(XmlTreeNode::CreateNode("p"));
    bare->SetType(XmlNodeType::ProcessingInstruction);
    pi->AddAttr("version", "1.0");
    XmlTreeNode* comment = doc.AppendChild(XmlTreeNode::CreateNode("#COMMENT", " c "));
    comment->SetType(XmlNodeType::Comment);
    XmlTreeNode* cdata = doc.AppendChild(XmlTreeNode::CreateNode("#CDATA", "<&>"));
    cdata->SetType(XmlNodeType::CData);
    EXPECT_EQ(doc.Serialize(Flat()), "<?xml version=\"1.0\" ?><?p?><!-- c --><![CDATA[<&>]]>");
}

// Text is gathered depth first, with children before the node's own value. a gives "2" then "1",
// then the CDATA adds "3" and r adds its own "x", for "213x". Comments and instructions add
// nothing.
TEST(XmlTreeNode, TextOfEachKind) {
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<?p?><r><!--c--><a>1<b>2</b></a><![CDATA[3]]><e/>x</r>").has_value());
    const XmlTreeNode* r = doc.GetRoot();
    EXPECT_EQ(r->GetText(Flat()), "213x");
    EXPECT_EQ(doc.GetText(Flat()), "213x");
    EXPECT_EQ(doc.GetChildAt(0)->GetText(Flat()), "");
    EXPECT_EQ(r->GetChildAt(0)->GetText(Flat()), "");
    EXPECT_EQ(r->FindChild("e")->GetText(Flat()), "");

    XmlTreeDoc comment;
    ASSERT_TRUE(comment.Load("<a><!--note-->x</a>").has_value());
    EXPECT_EQ(comment.GetRoot()->GetText(DefaultXmlWriteOptions()), "x");
}

// Only the node's own value uses the caller's table and encode switch. The child's "c&" stays raw
// because children are written with defaults, whose table has no '&' entry.
TEST(XmlTreeNode, TextEncodesOwnValueUnderCallerOptionsAndChildrenUnderDefaults) {
    const XmlEntityTable table{{'&', "&amp;"}};
    XmlTreeNode r;
    r.SetValue("r&");
    r.AppendChild(XmlTreeNode::CreateNode("c", "c&"));
    XmlWriteOptions options = Flat();
    options.entityTable = &table;
    EXPECT_EQ(r.GetText(options), "c&r&amp;");
    options.encodeEntities = false;
    EXPECT_EQ(r.GetText(options), "c&r&");
}

// GetRoot passes over the leading comment to the first element child.
TEST(XmlTreeNode, RootSkipsLeadingComment) {
    XmlTreeDoc doc;
    ASSERT_TRUE(doc.Load("<!--first--><r/>").has_value());
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetName(), "r");
    EXPECT_EQ(doc.GetChildAt(0)->GetType(), XmlNodeType::Comment);
}

} // namespace
