#pragma once

#include "organizer/FinishedThumbnail.h"
#include "organizer/OrganizerItem.h"
#include "organizer/ThumbGeometry.h"
#include "organizer/ThumbSelection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CQuillNote;
class CThumbnailThread;
namespace platform {
class Image;
}

// What the model and its thumbnail thread need from the grid that owns them. ThumbReady, RunFinished
// and AddToIndexIfAllowed are called on the thumbnail thread: they post, or call thread-safe code.
class ThumbnailModelHost {
public:
    virtual ~ThumbnailModelHost() = default;
    virtual void ThumbReady(int index) = 0;
    virtual void RunFinished() = 0;
    // A picture decoded from its JPEG that the index may not know; the result is not used.
    virtual bool AddToIndexIfAllowed(const std::string& path, int width, int height, int index,
                                     CQuillNote* note, const platform::Image* picture,
                                     uint64_t generation) = 0;
};

// The grid's model: the finished thumbnails (entry i belongs to item i), the selection, the
// geometry and the thumbnail thread. Its lock also guards the organizer view's item list.
//
// Every list change carries a generation number: clearing the items or resetting the thumbnails
// starts a new one, and an append of an older generation is dropped, so a report of a stopped run
// never reaches a later run's list.
class ThumbnailModel {
public:
    explicit ThumbnailModel(ThumbnailModelHost* host = nullptr);
    ~ThumbnailModel(); // stops the thread and waits for every stopped worker
    ThumbnailModel(const ThumbnailModel&) = delete;
    ThumbnailModel& operator=(const ThumbnailModel&) = delete;

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    std::mutex& Mutex() { return m_lock; }

    // ---- the item list (owned by the organizer view) ----
    void SetItems(std::vector<OrganizerItem>* items);
    std::vector<OrganizerItem>* Items() const { return m_items; }
    int ItemCount();
    // A copy of item index; false when out of range.
    bool CopyItem(int index, OrganizerItem& out);
    // The same for the thumbnail thread: also false for an item past the grid's client while a
    // search still lists (see SetVisibleEnd).
    bool CopyItemToMake(int index, OrganizerItem& out);
    // The items before end are in the grid's client as it is scrolled now (-1: not known). While a
    // search still lists its hits, only their thumbnails are made, so the search and the hits' way
    // into the grid have the processor; the others follow when it ends or the grid scrolls to them.
    void SetVisibleEnd(int end);
    uint64_t Generation();
    // Appends under the lock when the generation is current; onAppended runs under the lock too.
    template <typename F> bool AppendItem(OrganizerItem item, uint64_t generation, F&& onAppended);
    // Appends the items in their order, under one lock, when the generation is current; false (and
    // nothing appended) otherwise.
    bool AppendItems(std::vector<OrganizerItem>&& items, uint64_t generation);
    // Empties the items and starts a new generation.
    uint64_t ClearItems();
    // Drops item index with its thumbnail (a file deleted or taken out of the index); the selection
    // keeps naming the same pictures; a running thumbnail thread starts again at the first item
    // without one. False when out of range.
    bool RemoveItem(int index);
    // Gives item index a new path and display name (a rename).
    bool RenameItem(int index, const std::string& path, const std::string& displayName);
    // Stores an image id found by the thumbnail thread (dropped for an old generation).
    void SetItemImageId(int index, int32_t imageId, uint64_t generation);
    // Whether a listing or search may still append; waiting threads are told of every change.
    void SetListingInProgress(bool on, uint64_t generation);
    bool IsListingInProgress();

    // ---- geometry ----
    // 1 when the geometry changed, 0 when the rounded size equals the current one.
    int SetThumbSize(int size);
    const ThumbGeometry& Geometry() const { return m_geometry; }
    int ThumbSize() const { return m_geometry.size; }
    void Layout(int clientWidth);
    const ThumbLayout& CurrentLayout() const { return m_layout; }

    // ---- thumbnails (the thread appends, the grid reads) ----
    int FinishedCount();
    bool FinishedAt(int index, FinishedThumbnail& out);
    bool IsAnnotated(int index);
    // Replaces the entry of item index with a fresh thumbnail (a picture changed on disk).
    bool ReplaceFinished(int index, FinishedThumbnail thumb, uint64_t generation);

    // ---- the selection as the commands take it ----
    // The paths of the selected items that exist as files, in selection order; with wantAnnotated,
    // anyAnnotated tells whether one of them is annotated. Returns the number of selected items.
    int GetSelectedFiles(std::vector<std::string>& paths, bool wantAnnotated = false,
                         bool* anyAnnotated = nullptr);
    struct SelectedItem {
        int32_t imageId = 0;
        std::string path;
    };
    int GetSelectedItems(std::vector<SelectedItem>& items);
    // Appends the entry of item index, which must be the next one; false when the generation is
    // old, a reset runs or the entry would not belong to its item.
    bool AppendFinished(int index, FinishedThumbnail thumb, uint64_t generation, bool made);
    int MadeCount();

    // ---- the thread ----
    // Called by the grid for the items it shows, index and the count - 1 after it, which must be in
    // the list: takes the folder, counts them, wakes or starts the thread once. False when a reset
    // runs or one of them is not in the list.
    bool AddItems(int index, int count);
    bool AddItem(int index) { return AddItems(index, 1); }
    // Stops the thread (it is freed off this thread), empties thumbnails, selection and counters.
    void Reset();
    bool IsThreadRunning();
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    void SetExpectedCount(int count);
    // The same for a listing of the given generation only.
    void SetExpectedCount(int count, uint64_t generation);
    int ExpectedCount();
    bool StopRequested() const { return m_stopRequest; }
    int ShownCount() const { return m_shownCount; }
    void SetItemsPasted() { m_itemsPasted = true; }
    // The thread's end: pending comments stored, the deferred selection reported.
    void FinishRun(uint64_t generation);
    void SetDeferredSelection(bool on) { m_deferredSelection = on; }
    bool TakeDeferredSelection() { return m_deferredSelection.exchange(false); }
    ThumbnailModelHost* Host() const { return m_host; }

    // ---- waiting (used by the thread) ----
    enum class Wait { ItemReady, Retry, End };
    // Waits until item index exists, no listing runs, the generation moves on or stop is set.
    Wait WaitForItem(int index, uint64_t generation, const std::atomic<bool>& stop);
    // Wakes every waiting thread (after its stop flag was set).
    void Wake();
    struct RunStart {
        bool ok = false;
        int mode = 0;
        int start = 0;
        int size = 64;
        uint64_t generation = 0;
    };
    RunStart BeginRun();

    // ---- state the grid keeps here ----
    std::string folder;       // ends with '/'; empty in index-search and album modes until set
    std::string selectedPath; // the picture last selected
    std::string lastCopiedPath;
    std::vector<std::string> cutList;
    struct PendingComment {
        std::string path;
        std::string comment;
    };
    std::vector<PendingComment> pendingComments; // under the lock
    ThumbSelection selection;                    // user-interface thread only
    bool hasFocus = false;
    bool searchRunning = false;

private:
    // Under the lock: item index waits for the search's end (or a scroll) before its thumbnail.
    bool HeldBack(int index) const;
    void StopThread();
    void StartThread(int startIndex);

    ThumbnailModelHost* m_host;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<OrganizerItem>* m_items = nullptr;
    std::vector<FinishedThumbnail> m_finished;
    uint64_t m_generation = 1;
    bool m_listing = false;
    int m_expected = 0;
    int m_madeCount = 0;
    int m_startIndex = 0;
    int m_awaited = -1;
    int m_visibleEnd = -1;
    int m_mode = 0;
    int m_shownCount = 0;
    bool m_itemsPasted = false;
    std::atomic<bool> m_stopRequest{false};
    std::atomic<bool> m_deferredSelection{false};
    ThumbGeometry m_geometry;
    ThumbLayout m_layout;
    int m_clientWidth = 0;
    std::unique_ptr<CThumbnailThread> m_thread;
};

template <typename F>
bool ThumbnailModel::AppendItem(OrganizerItem item, uint64_t generation, F&& onAppended) {
    {
        std::lock_guard lock(m_lock);
        if (!m_items || generation != m_generation)
            return false;
        m_items->push_back(std::move(item));
        onAppended();
    }
    m_wake.notify_all();
    return true;
}
