/*
 * Makes the document node point at itself, so children appended to it take it as their document,
 * and finds the first element child as root.
 */
#include "annotation/XmlTreeDoc.h"

XmlTreeDoc::XmlTreeDoc() {
    SetType(XmlNodeType::Document);
    SetDocument(this);
}

XmlTreeDoc::~XmlTreeDoc() = default;

XmlTreeNode* XmlTreeDoc::GetRoot() const {
    for (const auto& child : Children())
        if (child->GetType() == XmlNodeType::Element)
            return child.get();
    return nullptr;
}
