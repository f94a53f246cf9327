#pragma once

#include "annotation/XmlParseOptions.h"
#include "annotation/XmlTreeNode.h"

#include <cstddef>
#include <optional>
#include <string_view>

// A whole document: a node of type document whose children are what stood before the root element
// (processing instructions, comments, CDATA sections), the root element, and what followed it.
class XmlTreeDoc : public XmlTreeNode {
public:
    XmlTreeDoc();
    ~XmlTreeDoc() override;

    // Parses a text into the document, appending to what an earlier load left. Without options
    // the document's own are used (and keep the first error of every load). Returns the position
    // after the last node read, or nothing when no root element was read. The text ends at its
    // first NUL byte.
    std::optional<std::size_t> Load(std::string_view text, XmlParseOptions* options = nullptr);

    // True when loading the text Serialize(writeOptions) gives, with parseOptions, makes a tree the
    // same as this one; the flags and links such a load sets are set here first. Conservative: only
    // elements with plain names and values without the characters the load reads specially pass.
    bool MatchesItsLoad(const XmlWriteOptions& writeOptions, const XmlParseOptions& parseOptions);

    // The first child that is an element, or null.
    XmlTreeNode* GetRoot() const;

    XmlParseOptions& ParseOptions() { return m_parseOptions; }
    const XmlParseOptions& ParseOptions() const { return m_parseOptions; }

private:
    XmlParseOptions m_parseOptions;
};
