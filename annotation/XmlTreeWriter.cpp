// Writing an XML tree as text, and collecting its text content. Both walk the tree with their own
// stack, so a tree of any depth is written without deep recursion.

#include "annotation/XmlTreeNode.h"

#include <string>
#include <vector>

namespace {

void NewLine(std::string& out, std::int32_t depth) {
    out += "\r\n";
    if (depth > 0)
        out.append(static_cast<std::size_t>(depth), '\t');
}

void AppendEncoded(std::string& out, const std::string& text, const XmlWriteOptions& options) {
    // Most texts hold nothing to encode: they go over without a copy.
    if (options.encodeEntities && options.entityTable && options.entityTable->CountEncodable(text) != 0)
        out += options.entityTable->Encode(text);
    else
        out += text;
}

class TreeWriter {
public:
    explicit TreeWriter(const XmlWriteOptions& options) : m_options(options), m_depth(options.depth) {}

    std::string Write(const XmlTreeNode& top) {
        struct Frame {
            const XmlTreeNode* node;
            std::size_t next;
        };
        std::vector<Frame> stack;
        if (Open(top))
            stack.push_back({&top, 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto& children = frame.node->Children();
            if (frame.next < children.size()) {
                const XmlTreeNode* child = children[frame.next++].get();
                if (Open(*child))
                    stack.push_back({child, 0});
            } else {
                Close(*frame.node);
                stack.pop_back();
            }
        }
        return std::move(m_out);
    }

private:
    bool Indenting(const XmlTreeNode& node) const {
        return m_options.newlineAndIndent && !node.Children().empty();
    }

    void AppendAttributes(const XmlTreeNode& node) {
        if (node.Attributes().empty())
            return;
        m_out += ' ';
        for (const auto& attr : node.Attributes())
            attr->SerializeInto(m_options, m_out);
    }

    // Writes what comes before a node's children; true when the node has children and an end part.
    bool Open(const XmlTreeNode& node) {
        if (m_options.newlineAndIndent)
            NewLine(m_out, m_depth);
        switch (node.GetType()) {
        case XmlNodeType::Document:
            return true;
        case XmlNodeType::ProcessingInstruction:
            m_out += "<?";
            m_out += node.GetName();
            AppendAttributes(node);
            m_out += "?>";
            return false;
        case XmlNodeType::Comment:
            m_out += "<!--";
            m_out += node.GetValue();
            m_out += "-->";
            return false;
        case XmlNodeType::CData:
            m_out += "<![CDATA[";
            m_out += node.GetValue();
            m_out += "]]>";
            return false;
        case XmlNodeType::Element:
            m_out += '<';
            m_out += node.GetName();
            AppendAttributes(node);
            if (node.Children().empty() && !node.HasValue()) {
                m_out += "/>";
                return false;
            }
            m_out += '>';
            if (Indenting(node))
                ++m_depth;
            return true;
        }
        return false;
    }

    // An element's text always follows its children.
    void Close(const XmlTreeNode& node) {
        if (node.GetType() != XmlNodeType::Element)
            return;
        const bool indenting = Indenting(node);
        if (!node.GetValue().empty()) {
            if (indenting)
                NewLine(m_out, m_depth);
            AppendEncoded(m_out, node.GetValue(), m_options);
        }
        if (indenting)
            NewLine(m_out, m_depth - 1);
        m_out += "</";
        m_out += node.GetName();
        m_out += '>';
        if (indenting)
            --m_depth;
    }

    const XmlWriteOptions& m_options;
    std::int32_t m_depth;
    std::string m_out;
};

} // namespace

std::string XmlTreeNode::Serialize(const XmlWriteOptions& options) const {
    return TreeWriter(options).Write(*this);
}

std::string XmlTreeNode::GetText(const XmlWriteOptions& options) const {
    struct Frame {
        const XmlTreeNode* node;
        const XmlWriteOptions* options; // for the node's own value
        std::size_t next;
    };
    std::string out;
    std::vector<Frame> stack;
    auto visit = [&](const XmlTreeNode& node, const XmlWriteOptions& nodeOptions) {
        switch (node.GetType()) {
        case XmlNodeType::Element:
            if (!node.Children().empty() || node.HasValue())
                stack.push_back({&node, &nodeOptions, 0});
            break;
        case XmlNodeType::Document:
            stack.push_back({&node, &nodeOptions, 0});
            break;
        case XmlNodeType::CData:
            out += node.GetValue();
            break;
        default:
            break;
        }
    };
    visit(*this, options);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& children = frame.node->Children();
        if (frame.next < children.size()) {
            const XmlTreeNode* child = children[frame.next++].get();
            // An element's children are taken under the defaults; a document's under its caller's.
            const XmlWriteOptions& childOptions =
                frame.node->GetType() == XmlNodeType::Document ? *frame.options : DefaultXmlWriteOptions();
            visit(*child, childOptions);
        } else {
            if (frame.node->GetType() == XmlNodeType::Element)
                AppendEncoded(out, frame.node->GetValue(), *frame.options);
            stack.pop_back();
        }
    }
    return out;
}
