#pragma once

#include <string>
#include <vector>

// Ordered list of byte strings (copies owned by the list); duplicates allowed.
class StrList {
public:
    StrList() = default;
    explicit StrList(const std::vector<std::string>& strings) : m_strings(strings) {}
    virtual ~StrList() = default;
    StrList(const StrList&) = default;
    StrList& operator=(const StrList&) = default;
    StrList(StrList&&) noexcept = default;
    StrList& operator=(StrList&&) noexcept = default;

    void Add(const std::string& text) { m_strings.push_back(text); }
    void AddList(const std::vector<std::string>& strings);
    void AddList(const StrList& other) { AddList(other.m_strings); }
    int GetCount() const { return static_cast<int>(m_strings.size()); }
    int GetListCount() const { return GetCount(); }
    // A copy of the string at index; empty when index is negative or not below the count.
    std::string GetAt(int index) const;
    // Exact byte-wise match. A null text throws std::invalid_argument.
    bool Contains(const char* text) const;
    bool Contains(const std::string& text) const;
    void RemoveAll() { m_strings.clear(); }
    // Ascending by unsigned bytes: upper case before lower case, a prefix before its extensions.
    void Sort();

    const std::vector<std::string>& Strings() const { return m_strings; }
    std::vector<std::string>::const_iterator begin() const { return m_strings.begin(); }
    std::vector<std::string>::const_iterator end() const { return m_strings.end(); }

private:
    std::vector<std::string> m_strings;
};
