/*
 * Keeps the tree model: each node owns its children and attributes through vectors of unique_ptr,
 * while appending sets the back pointers. Lookups scan linearly and return the first exact match.
 * Every removal of children, and the destructor through Clear, passes subtrees to a worklist that
 * tears them down in a loop, so deep trees never cause nested destructor calls.
 */
#include "annotation/XmlTreeNode.h"

#include <algorithm>
#include <utility>

namespace {

// Deletes a forest without recursion: every node's children are moved out before the node goes,
// so no destructor ever finds a subtree below it.
void DestroyIteratively(std::vector<std::unique_ptr<XmlTreeNode>> pending,
                        std::vector<std::unique_ptr<XmlTreeNode>> (*takeChildren)(XmlTreeNode&)) {
    while (!pending.empty()) {
        std::unique_ptr<XmlTreeNode> node = std::move(pending.back());
        pending.pop_back();
        // The popped node loses its children before it is destroyed at the end of this pass, so
        // its destructor's Clear finds nothing and the call depth stays constant.
        std::vector<std::unique_ptr<XmlTreeNode>> children = takeChildren(*node);
        for (auto& child : children)
            pending.push_back(std::move(child));
    }
}

} // namespace

XmlTreeNode::XmlTreeNode() = default;

XmlTreeNode::~XmlTreeNode() {
    // Clear hands the whole subtree to the worklist, so destroying a chain of any depth is one
    // loop.
    Clear();
}

void XmlTreeNode::SetValue(std::string_view value) {
    m_value = value;
    // Clearing the decoded flag ties HasValue to the new text alone, so SetValue("") makes the
    // writer use an empty-element tag.
    m_valueDecoded = false;
}

std::unique_ptr<XmlTreeNode> XmlTreeNode::CreateNode(std::string_view name, std::string_view value) {
    // The new node is an Element with null parent and document until it is appended.
    auto node = std::make_unique<XmlTreeNode>();
    node->m_name = name;
    node->m_value = value;
    return node;
}

std::unique_ptr<XmlTreeAttr> XmlTreeNode::CreateAttr(std::string_view name, std::string_view value) {
    return std::make_unique<XmlTreeAttr>(name, value);
}

XmlTreeNode* XmlTreeNode::AppendChild(std::unique_ptr<XmlTreeNode> node) {
    if (!node)
        return nullptr;
    node->m_parent = this;
    node->m_document = m_document;
    m_children.push_back(std::move(node));
    // The pointer stays valid until the child is removed or cleared, because growing the vector
    // moves the unique_ptrs, not the nodes.
    return m_children.back().get();
}

XmlTreeAttr* XmlTreeNode::AppendAttr(std::unique_ptr<XmlTreeAttr> attr) {
    if (!attr)
        return nullptr;
    attr->m_parent = this;
    m_attributes.push_back(std::move(attr));
    return m_attributes.back().get();
}

XmlTreeAttr* XmlTreeNode::AddAttr(std::string_view name, std::string_view value) {
    return AppendAttr(CreateAttr(name, value));
}

XmlTreeNode* XmlTreeNode::GetChildAt(int index) const {
    // Negativity is tested before the cast so that -1 cannot become a huge size_t. With 3
    // children, index 3 gives null.
    if (index < 0 || static_cast<std::size_t>(index) >= m_children.size())
        return nullptr;
    return m_children[static_cast<std::size_t>(index)].get();
}

XmlTreeNode* XmlTreeNode::FindChild(std::string_view name) const {
    for (const auto& child : m_children)
        if (child->m_name == name)
            return child.get();
    return nullptr;
}

std::vector<XmlTreeNode*> XmlTreeNode::FindChildren(std::string_view name) const {
    std::vector<XmlTreeNode*> found;
    for (const auto& child : m_children)
        if (child->m_name == name)
            found.push_back(child.get());
    return found;
}

const std::string* XmlTreeNode::GetChildValue(std::string_view name) const {
    const XmlTreeNode* child = FindChild(name);
    // Points into the child's own string, so it is valid only while that child lives and its value
    // is unchanged.
    return child ? &child->m_value : nullptr;
}

std::string XmlTreeNode::GetChildText(std::string_view name, const XmlWriteOptions& options) const {
    const XmlTreeNode* child = FindChild(name);
    return child ? child->GetText(options) : std::string();
}

XmlTreeAttr* XmlTreeNode::GetAttrAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_attributes.size())
        return nullptr;
    return m_attributes[static_cast<std::size_t>(index)].get();
}

XmlTreeAttr* XmlTreeNode::FindAttr(std::string_view name) const {
    for (const auto& attr : m_attributes)
        if (attr->GetName() == name)
            return attr.get();
    return nullptr;
}

const std::string* XmlTreeNode::GetAttrValue(std::string_view name) const {
    const XmlTreeAttr* attr = FindAttr(name);
    return attr ? &attr->GetValue() : nullptr;
}

bool XmlTreeNode::RemoveChild(const XmlTreeNode* node) {
    // Matching is by address, so a different node with the same name is not removed.
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [node](const std::unique_ptr<XmlTreeNode>& child) { return child.get() == node; });
    if (it == m_children.end())
        return false;
    std::vector<std::unique_ptr<XmlTreeNode>> doomed;
    doomed.push_back(std::move(*it));
    // The child leaves the vector before teardown, so this node never refers to a half-destroyed
    // subtree.
    m_children.erase(it);
    DestroyIteratively(std::move(doomed), [](XmlTreeNode& n) { return std::exchange(n.m_children, {}); });
    return true;
}

bool XmlTreeNode::RemoveAttr(const XmlTreeAttr* attr) {
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
                           [attr](const std::unique_ptr<XmlTreeAttr>& a) { return a.get() == attr; });
    if (it == m_attributes.end())
        return false;
    // Erasing destroys the attribute, so the caller's pointer dangles afterwards.
    m_attributes.erase(it);
    return true;
}

void XmlTreeNode::Clear() {
    m_attributes.clear();
    // Exchange empties m_children before any child is destroyed, and the node's name, value and
    // links stay untouched.
    DestroyIteratively(std::exchange(m_children, {}),
                       [](XmlTreeNode& n) { return std::exchange(n.m_children, {}); });
}
