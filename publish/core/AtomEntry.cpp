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

} // namespace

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
    // The div's children are the checked fragment; the writer would encode it as text, so a marker
    // that no encoded text can hold (it has a raw '<') stands in for it while the tree is written.
    const std::string marker = "PlumavistaPostBody";
    XmlTreeNode* divNode = AddChild(*content, "div", marker);
    divNode->AddAttr("xmlns", kXhtmlNamespace);

    XmlWriteOptions options;
    options.newlineAndIndent = false;
    options.entityTable = &EntryTable();
    std::string xml = entry->Serialize(options);
    // Encoded text never holds a raw '<', so only the div itself can match.
    const std::size_t div = xml.find("<div xmlns=");
    const std::size_t at = div == std::string::npos ? div : xml.find(">" + marker + "</div>", div);
    if (at == std::string::npos)
        return false;
    xml.replace(at + 1, marker.size(), body);
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + xml;
    return true;
}
