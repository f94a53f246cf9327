/*
 * Holds owned copies of strings in insertion order; Contains is a linear byte-wise scan, and GetAt
 * and the null check turn bad input into an empty string or an exception.
 */
#include "annotation/StrList.h"

#include <algorithm>
#include <stdexcept>

void StrList::AddList(const std::vector<std::string>& strings) {
    m_strings.insert(m_strings.end(), strings.begin(), strings.end());
}

std::string StrList::GetAt(int index) const {
    // GetCount is an int, so this check stays in index's signed range.
    if (index < 0 || index >= GetCount())
        return {};
    return m_strings[size_t(index)];
}

bool StrList::Contains(const char* text) const {
    if (text == nullptr)
        throw std::invalid_argument("StrList::Contains: null text");
    return Contains(std::string(text));
}

bool StrList::Contains(const std::string& text) const {
    return std::find(m_strings.begin(), m_strings.end(), text) != m_strings.end();
}

void StrList::Sort() {
    // std::string compares through char_traits<char>, which orders bytes as unsigned values.
    std::sort(m_strings.begin(), m_strings.end());
}
