#pragma once

#include <string>
#include <string_view>

class XmlTreeNode;
struct XmlWriteOptions;

// One attribute of an element or processing instruction. Its parent is set when it is appended.
class XmlTreeAttr {
public:
    XmlTreeAttr() = default;
    XmlTreeAttr(std::string_view name, std::string_view value) : m_name(name), m_value(value) {}

    const std::string& GetName() const { return m_name; }
    void SetName(std::string_view name) { m_name = name; }
    const std::string& GetValue() const { return m_value; }
    void SetValue(std::string_view value) { m_value = value; }
    XmlTreeNode* GetParent() const { return m_parent; }

    // name="value" followed by one space, with the options' quote; the value is encoded when the
    // options say so and name a table.
    std::string Serialize(const XmlWriteOptions& options) const;
    void SerializeInto(const XmlWriteOptions& options, std::string& out) const;

private:
    friend class XmlTreeNode;

    std::string m_name;
    std::string m_value;
    XmlTreeNode* m_parent = nullptr;
};
