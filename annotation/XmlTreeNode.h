#pragma once

#include "annotation/XmlParseOptions.h"
#include "annotation/XmlTreeAttr.h"
#include "annotation/XmlWriteOptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class XmlTreeDoc;

enum class XmlNodeType : std::int32_t {
    Element = 0,
    ProcessingInstruction = 1, // name: the target after "<?"
    Comment = 2,               // name "#COMMENT", value: the text between the markers
    CData = 3,                 // name "#CDATA", value: the text between the markers
    Document = 4,
};

// Deepest element nesting a load accepts; a deeper text is treated as damaged.
inline constexpr std::size_t kXmlMaxDepth = 1000;

// A node of an XML tree. It owns its children and attributes; parent and document pointers never
// own. Names and values are bytes in the caller's encoding, compared exactly.
//
// The model lives in XmlTreeNode.cpp, loading in XmlTreeParser.cpp, writing and GetText in
// XmlTreeWriter.cpp. None of them recurse, so trees of any depth can be written and destroyed.
class XmlTreeNode {
public:
    XmlTreeNode();
    virtual ~XmlTreeNode();
    XmlTreeNode(const XmlTreeNode&) = delete;
    XmlTreeNode& operator=(const XmlTreeNode&) = delete;

    // --- fields -----------------------------------------------------------------------------------

    const std::string& GetName() const { return m_name; }
    void SetName(std::string_view name) { m_name = name; }
    const std::string& GetValue() const { return m_value; }
    // The value counts as present exactly when the new text is not empty.
    void SetValue(std::string_view value);
    // True when the value is not empty or was read through entity decoding (even to empty); the
    // writer then uses a start and end tag instead of an empty-element tag.
    bool HasValue() const { return m_valueDecoded || !m_value.empty(); }
    XmlNodeType GetType() const { return m_type; }
    void SetType(XmlNodeType type) { m_type = type; }
    XmlTreeNode* GetParent() const { return m_parent; }
    XmlTreeDoc* GetDocument() const { return m_document; }

    const std::vector<std::unique_ptr<XmlTreeNode>>& Children() const { return m_children; }
    const std::vector<std::unique_ptr<XmlTreeAttr>>& Attributes() const { return m_attributes; }

    // --- building ---------------------------------------------------------------------------------

    // A detached element; the caller owns it until it appends it.
    static std::unique_ptr<XmlTreeNode> CreateNode(std::string_view name = {}, std::string_view value = {});
    static std::unique_ptr<XmlTreeAttr> CreateAttr(std::string_view name = {}, std::string_view value = {});
    // Sets the node's parent to this node and its document to this node's document (the node's own
    // pointers only, not those of its subtree) and appends it as the last child.
    XmlTreeNode* AppendChild(std::unique_ptr<XmlTreeNode> node);
    // Appends without looking for an attribute of the same name.
    XmlTreeAttr* AppendAttr(std::unique_ptr<XmlTreeAttr> attr);
    XmlTreeAttr* AddAttr(std::string_view name, std::string_view value);

    // --- lookups (exact, byte-wise; first match in document order) --------------------------------

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    // Null when the index is negative or not below the count.
    XmlTreeNode* GetChildAt(int index) const;
    XmlTreeNode* FindChild(std::string_view name) const;
    std::vector<XmlTreeNode*> FindChildren(std::string_view name) const;
    // Value of the first child with that name, or null.
    const std::string* GetChildValue(std::string_view name) const;
    // GetText of the first child with that name, or empty.
    std::string GetChildText(std::string_view name, const XmlWriteOptions& options) const;

    int GetAttrCount() const { return static_cast<int>(m_attributes.size()); }
    XmlTreeAttr* GetAttrAt(int index) const;
    XmlTreeAttr* FindAttr(std::string_view name) const;
    // Value of the first attribute with that name, or null.
    const std::string* GetAttrValue(std::string_view name) const;

    // --- removal ----------------------------------------------------------------------------------

    // Deletes the child (found by identity) with its subtree; false when it is not a child here.
    bool RemoveChild(const XmlTreeNode* node);
    bool RemoveAttr(const XmlTreeAttr* attr);
    // Deletes all children and attributes; name, value, type, parent and document stay.
    void Clear();

    // --- text -------------------------------------------------------------------------------------

    // Element: the texts of its children (under DefaultXmlWriteOptions()) followed by its own value,
    // encoded when the options say so. CDATA: its value. Document: its children's texts under the
    // given options. Processing instruction and comment: empty.
    std::string GetText(const XmlWriteOptions& options) const;

    // The text of this node and its subtree. The options' depth is the starting indentation.
    std::string Serialize(const XmlWriteOptions& options) const;

    // Parses one element with its attributes and subtree from text at pos into this node (after
    // clearing it). Returns the position after what was read, or nothing when the load failed.
    // The text ends at its first NUL byte.
    std::optional<std::size_t> Load(std::string_view text, std::size_t pos, XmlParseOptions& options);

protected:
    void SetDocument(XmlTreeDoc* document) { m_document = document; }
    void SetParent(XmlTreeNode* parent) { m_parent = parent; }

private:
    friend class XmlTreeParser;

    std::string m_name;
    std::string m_value;
    XmlTreeNode* m_parent = nullptr;
    std::vector<std::unique_ptr<XmlTreeNode>> m_children;
    std::vector<std::unique_ptr<XmlTreeAttr>> m_attributes;
    XmlNodeType m_type = XmlNodeType::Element;
    XmlTreeDoc* m_document = nullptr;
    bool m_valueDecoded = false;
};
