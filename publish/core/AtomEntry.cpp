#include "publish/core/AtomEntry.h"

#include "annotation/XmlEntityTable.h"
#include "annotation/XmlTreeNode.h"
#include "export/core/TextConversions.h"
#include "publish/core/XhtmlFragment.h"

#include <cstdio>
#include <memory>

namespace {

const XmlEntityTable& EntryTable() {
    static const XmlEntityTable table{
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};
    return table;
}

std::string IssuedText(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

XmlTreeNode* AddChild(XmlTreeNode& parent, const char* name, const std::string& value = {}) {
    return parent.AppendChild(XmlTreeNode::CreateNode(name, value));
}

// The div's children are the checked fragment; the writer would encode it as text, so a marker
// that no encoded text can hold (it has a raw '<') stands in for it while the tree is written.
const char* const kBodyMarker = "PlumavistaPostBody";

XmlTreeNode* AddBodyDiv(XmlTreeNode& content) {
    XmlTreeNode* divNode = AddChild(content, "div", kBodyMarker);
    divNode->AddAttr("xmlns", AtomEntry::kXhtmlNamespace);
    return divNode;
}

// The entry written on one line with the checked body in its div; empty when the div is not found.
std::string WriteWithBody(const XmlTreeNode& entry, const std::string& body) {
    XmlWriteOptions options;
    options.newlineAndIndent = false;
    options.entityTable = &EntryTable();
    std::string xml = entry.Serialize(options);
    const std::string marker = kBodyMarker;
    // Encoded text never holds a raw '<', so only the div itself can match.
    const std::size_t div = xml.find("<div xmlns=");
    const std::size_t at = div == std::string::npos ? div : xml.find(">" + marker + "</div>", div);
    if (at == std::string::npos)
        return {};
    xml.replace(at + 1, marker.size(), body);
    return xml;
}

} // namespace

bool AtomEntry::BuildAtom10(const std::string& authorEmail, std::string& out) const {
    out.clear();
    std::string body;
    if (!XhtmlFragment::Normalize(html, body))
        return false;
    auto entry = XmlTreeNode::CreateNode("entry");
    entry->AddAttr("xmlns", kAtom10Namespace);
    AddChild(*entry, "title", title)->AddAttr("type", "text");
    XmlTreeNode* content = AddChild(*entry, "content");
    content->AddAttr("type", "xhtml");
    AddBodyDiv(*content);
    XmlTreeNode* author = AddChild(*entry, "author");
    AddChild(*author, "name", kAuthorName);
    AddChild(*author, "email", authorEmail);
    out = WriteWithBody(*entry, body);
    return !out.empty();
}

bool AtomEntry::Build(std::string& out) const {
    out.clear();
    std::string body;
    if (!XhtmlFragment::Normalize(html, body))
        return false;

    auto entry = XmlTreeNode::CreateNode("entry");
    entry->AddAttr("xmlns", kAtom03Namespace);
    XmlTreeNode* titleNode = AddChild(*entry, "title", EncodeHtmlChars(title));
    titleNode->AddAttr("mode", "escaped");
    titleNode->AddAttr("type", "text/plain");
    AddChild(*entry, "issued", IssuedText(issued));
    AddChild(*entry, "generator", "Plumavista")->AddAttr("url", generatorUrl);
    XmlTreeNode* content = AddChild(*entry, "content");
    content->AddAttr("type", "application/xhtml+xml");
    AddBodyDiv(*content);
    const std::string xml = WriteWithBody(*entry, body);
    if (xml.empty())
        return false;
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + xml;
    return true;
}
