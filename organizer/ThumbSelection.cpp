/*
 * Keeps a selection as an ordered vector plus a hash set: the set rejects duplicates in constant
 * time, the vector keeps insertion order, and the cached lowest and highest indices are updated on
 * each add and rescanned only when an end leaves.
 */
#include "organizer/ThumbSelection.h"

#include <algorithm>

bool ThumbSelection::Add(int index) {
    // The set decides first, so a duplicate changes neither the order nor the bounds.
    if (!m_set.insert(index).second)
        return false;
    m_order.push_back(index);
    m_lowest = m_lowest < 0 ? index : std::min(m_lowest, index);
    m_highest = std::max(m_highest, index);
    return true;
}

void ThumbSelection::AddRange(int first, int last) {
    if (first > last)
        std::swap(first, last);
    m_order.reserve(m_order.size() + size_t(last - first + 1));
    for (int i = first; i <= last; ++i)
        Add(i);
}

bool ThumbSelection::Toggle(int index) {
    if (!m_set.erase(index))
        return Add(index);
    m_order.erase(std::find(m_order.begin(), m_order.end(), index));
    if (m_order.empty()) {
        m_lowest = m_highest = -1;
    } else if (index == m_lowest || index == m_highest) {
        const auto [lo, hi] = std::minmax_element(m_order.begin(), m_order.end());
        m_lowest = *lo;
        m_highest = *hi;
    }
    return false;
}

void ThumbSelection::Clear() {
    m_order.clear();
    m_set.clear();
    m_lowest = m_highest = -1;
}

void ThumbSelection::RemoveIndex(int index) {
    if (m_highest < index)
        return;
    if (m_highest == index) {
        // nothing above it moves (a batch that goes from the highest down takes this way each time)
        m_set.erase(index);
        m_order.erase(std::find(m_order.rbegin(), m_order.rend(), index).base() - 1);
        if (m_order.empty()) {
            m_lowest = m_highest = -1;
        } else {
            const auto [lo, hi] = std::minmax_element(m_order.begin(), m_order.end());
            m_lowest = *lo;
            m_highest = *hi;
        }
        return;
    }
    // Example: selection {7, 2, 9} with index 5 removed becomes {6, 2, 8}; with index 7 removed it
    // becomes {2, 8}. Rebuilding through Add recomputes both bounds.
    std::vector<int> kept;
    kept.reserve(m_order.size());
    for (int i : m_order)
        if (i != index)
            kept.push_back(i > index ? i - 1 : i);
    Clear();
    for (int i : kept)
        Add(i);
}
