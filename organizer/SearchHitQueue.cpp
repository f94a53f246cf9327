/*
 * Hands search hits from a worker to the user-interface thread under one mutex, keyed by a run
 * number.
 */
#include "organizer/SearchHitQueue.h"

void SearchHitQueue::Open(uint64_t run) {
    std::lock_guard lock(m_lock);
    m_run = run;
    m_hits.clear();
}

void SearchHitQueue::Close() {
    Open(0);
}

bool SearchHitQueue::Add(uint64_t run, OrganizerItem item) {
    std::lock_guard lock(m_lock);
    if (run == 0 || run != m_run)
        return false;
    // a post is outstanding exactly while hits wait
    m_hits.push_back(std::move(item));
    // True only for the first hit after an Open or a Take, so only one post is outstanding per
    // batch.
    return m_hits.size() == 1;
}

std::vector<OrganizerItem> SearchHitQueue::Take(uint64_t run) {
    std::vector<OrganizerItem> taken;
    std::lock_guard lock(m_lock);
    if (run == 0 || run != m_run)
        return taken;
    taken.swap(m_hits);
    return taken;
}
