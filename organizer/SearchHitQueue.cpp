#include "organizer/SearchHitQueue.h"

void SearchHitQueue::Open(uint64_t run) {
    std::lock_guard lock(m_lock);
    m_run = run;
    m_postAsked = false;
    m_hits.clear();
}

void SearchHitQueue::Close() {
    Open(0);
}

bool SearchHitQueue::Add(uint64_t run, OrganizerItem item) {
    std::lock_guard lock(m_lock);
    if (run == 0 || run != m_run)
        return false;
    m_hits.push_back(std::move(item));
    if (m_postAsked)
        return false;
    m_postAsked = true;
    return true;
}

std::vector<OrganizerItem> SearchHitQueue::Take(uint64_t run) {
    std::vector<OrganizerItem> taken;
    std::lock_guard lock(m_lock);
    if (run == 0 || run != m_run)
        return taken;
    taken.swap(m_hits);
    m_postAsked = false;
    return taken;
}
