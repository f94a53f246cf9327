// Loads outside bytes as an XML document under options chosen by the first byte, writes the tree
// back and loads what was written, checking the tree's own links on the way.

#include "annotation/XmlTreeDoc.h"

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

// Every child points back at its parent and every attribute at its holder.
void CheckLinks(const XmlTreeNode& top) {
    std::vector<const XmlTreeNode*> pending{&top};
    while (!pending.empty()) {
        const XmlTreeNode* node = pending.back();
        pending.pop_back();
        for (const auto& attr : node->Attributes())
            Check(attr->GetParent() == node);
        for (const auto& child : node->Children()) {
            Check(child->GetParent() == node);
            pending.push_back(child.get());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const XmlEntityTable markup{{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};
    const std::uint8_t flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    XmlParseOptions parse;
    parse.trimValues = flags & 0x01;
    parse.decodeEntities = !(flags & 0x02);
    parse.escapeChar = (flags & 0x04) ? '\0' : '\\';
    parse.tolerateMismatchedEndTags = flags & 0x08;
    if (flags & 0x10)
        parse.entityTable = &markup;

    XmlWriteOptions write;
    write.newlineAndIndent = flags & 0x20;
    write.encodeEntities = !(flags & 0x40);
    write.entityTable = parse.entityTable;
    write.quote = (flags & 0x80) ? '\'' : '"';

    XmlTreeDoc doc;
    const auto end = doc.Load(text, &parse);
    Check(!end || *end <= text.size());
    Check(!parse.errorFlag || parse.errorPosition <= text.size());
    CheckLinks(doc);
    const std::string written = doc.Serialize(write);
    (void)doc.GetText(write);

    XmlTreeDoc again;
    again.Load(written, &parse);
    CheckLinks(again);
    (void)again.Serialize(DefaultXmlWriteOptions());

    if (XmlTreeNode* root = doc.GetRoot()) {
        XmlTreeNode detached;
        XmlParseOptions fresh;
        detached.Load(text, 0, fresh);
        CheckLinks(detached);
        doc.RemoveChild(root);
    }
    return 0;
}
