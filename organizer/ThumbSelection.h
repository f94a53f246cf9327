#pragma once

#include <unordered_set>
#include <vector>

// The grid's multi-selection: indices in the order they were added, no duplicates, with the lowest
// and highest index. A set beside the ordered list keeps adding every item linear.
class ThumbSelection {
public:
    // False when the index was already selected.
    bool Add(int index);
    // Adds every index from first to last (either order).
    void AddRange(int first, int last);
    // Removes the index when present, adds it otherwise; true when it is selected afterwards.
    bool Toggle(int index);
    void Clear();
    // Item index left the list: it leaves the selection, and every selected index above it moves
    // down by one, so the selection keeps naming the same pictures.
    void RemoveIndex(int index);

    bool Contains(int index) const { return m_set.count(index) != 0; }
    bool Empty() const { return m_order.empty(); }
    int Count() const { return int(m_order.size()); }
    int Lowest() const { return m_lowest; }   // -1 when empty
    int Highest() const { return m_highest; } // -1 when empty
    const std::vector<int>& Indices() const { return m_order; }

private:
    std::vector<int> m_order;
    std::unordered_set<int> m_set;
    int m_lowest = -1;
    int m_highest = -1;
};
