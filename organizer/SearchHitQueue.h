#pragma once

#include "organizer/OrganizerItem.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The index search's hits on their way from its worker to the user-interface thread. The worker adds
// each hit; only the first one after a take asks for a post, and the user-interface thread takes all
// hits gathered meanwhile in one go. So the first hit goes over at once and later ones in batches as
// large as the user-interface thread is behind, each batch one post.
//
// The queue serves one run at a time: a hit of any other run is dropped, and so is what a closed or
// replaced run left behind. Every function may be called on any thread.
class SearchHitQueue {
public:
    // Starts taking hits of run (not 0); the hits of an earlier run are dropped.
    void Open(uint64_t run);
    // Drops the pending hits; until the next Open every hit is dropped.
    void Close();
    // Appends a hit of run. True when the caller must post for it: nothing was pending, or the last
    // take emptied the queue. False also for a hit that was dropped.
    bool Add(uint64_t run, OrganizerItem item);
    // The hits of run added since the last take, in their order; empty when run is not the open run.
    std::vector<OrganizerItem> Take(uint64_t run);

private:
    std::mutex m_lock;
    uint64_t m_run = 0; // 0 while none is open
    std::vector<OrganizerItem> m_hits;
};
