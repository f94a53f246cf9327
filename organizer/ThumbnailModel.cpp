/*
 * Holds the thumbnail grid's shared state under one mutex: a pointer to the view's item list, the
 * finished thumbnails kept index-aligned with it, a generation counter and a condition variable
 * the thumbnail thread waits on. The grid calls AddItems, which starts, restarts or wakes the
 * thread; the thread snapshots its settings with BeginRun, loops on WaitForItem and
 * CopyItemToMake, stores results with AppendFinished and ends with FinishRun. Reset and ClearItems
 * bump the generation, so late results of a stopped run are dropped. Layout and ItemCount lock
 * internally, so neither may be called with the lock held.
 */
#include "organizer/ThumbnailModel.h"

#include "organizer/CThumbnailThread.h"
#include "organizer/FolderEntries.h"
#include "organizer/WorkerReaper.h"

#include "index/CFilesDB.h"

#include <chrono>
#include <iterator>

ThumbnailModel::ThumbnailModel(ThumbnailModelHost* host) : m_host(host) {}

ThumbnailModel::~ThumbnailModel() {
    // The current thread is ended here directly; JoinAll then waits only for threads handed to the
    // reaper earlier.
    if (m_thread) {
        m_thread->RequestStopAndWake();
        m_thread->Kill();
        m_thread.reset();
    }
    // workers stopped earlier may still wait on this model's lock
    WorkerReaper::Instance().JoinAll();
}

void ThumbnailModel::SetItems(std::vector<OrganizerItem>* items) {
    std::lock_guard lock(m_lock);
    m_items = items;
}

int ThumbnailModel::ItemCount() {
    std::lock_guard lock(m_lock);
    return m_items ? int(m_items->size()) : 0;
}

bool ThumbnailModel::CopyItem(int index, OrganizerItem& out) {
    std::lock_guard lock(m_lock);
    if (!m_items || index < 0 || index >= int(m_items->size()))
        return false;
    out = (*m_items)[size_t(index)];
    return true;
}

bool ThumbnailModel::CopyItemToMake(int index, OrganizerItem& out) {
    std::lock_guard lock(m_lock);
    if (!m_items || index < 0 || index >= int(m_items->size()) || HeldBack(index))
        return false;
    out = (*m_items)[size_t(index)];
    return true;
}

bool ThumbnailModel::HeldBack(int index) const {
    // Example: mode 1, listing on, visible end 40: item 39 may be made, item 40 and later wait;
    // with a visible end of -1 nothing is held back.
    return m_listing && (m_mode == 1 || m_mode == 2) && m_visibleEnd >= 0 && index >= m_visibleEnd;
}

void ThumbnailModel::SetVisibleEnd(int end) {
    {
        std::lock_guard lock(m_lock);
        // An unchanged end returns without notifying, so scrolling within the same range does not
        // wake the thread.
        if (end == m_visibleEnd)
            return;
        m_visibleEnd = end;
    }
    m_wake.notify_all();
}

uint64_t ThumbnailModel::Generation() {
    std::lock_guard lock(m_lock);
    return m_generation;
}

uint64_t ThumbnailModel::ClearItems() {
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_items)
            m_items->clear();
        m_listing = false;
        // The new generation is returned so the lister can tag its appends with it; appends
        // carrying the previous one are then refused.
        generation = ++m_generation;
    }
    m_wake.notify_all();
    return generation;
}

void ThumbnailModel::SetItemImageId(int index, int32_t imageId, uint64_t generation) {
    std::lock_guard lock(m_lock);
    if (m_items && generation == m_generation && index >= 0 && index < int(m_items->size()))
        (*m_items)[size_t(index)].imageId = imageId;
}

void ThumbnailModel::SetListingInProgress(bool on, uint64_t generation) {
    {
        std::lock_guard lock(m_lock);
        if (generation != m_generation)
            return;
        m_listing = on;
    }
    m_wake.notify_all();
}

bool ThumbnailModel::IsListingInProgress() {
    std::lock_guard lock(m_lock);
    return m_listing;
}

int ThumbnailModel::SetThumbSize(int size) {
    const int rounded = ThumbGeometry::RoundSize(size);
    if (rounded == m_geometry.size)
        return 0;
    m_geometry = ThumbGeometry::ForSize(rounded);
    Layout(m_clientWidth);
    return 1;
}

void ThumbnailModel::Layout(int clientWidth) {
    m_clientWidth = clientWidth;
    // ItemCount takes the lock, so Layout must be called without holding it.
    m_layout = ComputeLayout(clientWidth, ItemCount(), m_geometry);
}

int ThumbnailModel::FinishedCount() {
    std::lock_guard lock(m_lock);
    return int(m_finished.size());
}

bool ThumbnailModel::FinishedAt(int index, FinishedThumbnail& out) {
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= int(m_finished.size()))
        return false;
    out = m_finished[size_t(index)];
    return true;
}

bool ThumbnailModel::IsAnnotated(int index) {
    FinishedThumbnail t;
    return FinishedAt(index, t) && (t.flags & THUMB_FLAG_ANNOTATED);
}

bool ThumbnailModel::AppendFinished(int index, FinishedThumbnail thumb, uint64_t generation, bool made) {
    std::lock_guard lock(m_lock);
    // Example: with 5 entries only index 5 is accepted; index 6 would put the entry at the place
    // of item 5, so entry i stays with item i.
    if (generation != m_generation || m_stopRequest || index != int(m_finished.size()))
        return false;
    m_finished.push_back(std::move(thumb));
    if (made)
        ++m_madeCount;
    return true;
}

bool ThumbnailModel::RemoveItem(int index) {
    // a running thread's next thumbnail would land on the wrong item: it ends, and a new one goes on
    const bool running = IsThreadRunning();
    // StopThread hands the thread to the reaper and clears m_thread, so the restart below creates
    // a new thread object.
    if (running)
        StopThread();
    {
        std::lock_guard lock(m_lock);
        if (!m_items || index < 0 || index >= int(m_items->size()))
            return false;
        m_items->erase(m_items->begin() + index);
        if (index < int(m_finished.size()))
            m_finished.erase(m_finished.begin() + index);
        if (index < m_shownCount)
            --m_shownCount;
        if (m_expected > 0)
            --m_expected;
    }
    selection.RemoveIndex(index);
    // Restarts at the first item without an entry; when every item already has one, no thread
    // starts.
    if (running && FinishedCount() < ItemCount())
        StartThread(FinishedCount());
    return true;
}

bool ThumbnailModel::RenameItem(int index, const std::string& path, const std::string& displayName) {
    std::lock_guard lock(m_lock);
    if (!m_items || index < 0 || index >= int(m_items->size()))
        return false;
    (*m_items)[size_t(index)].path = path;
    (*m_items)[size_t(index)].displayName = displayName;
    return true;
}

bool ThumbnailModel::ReplaceFinished(int index, FinishedThumbnail thumb, uint64_t generation) {
    std::lock_guard lock(m_lock);
    if (generation != m_generation || index < 0 || index >= int(m_finished.size()))
        return false;
    m_finished[size_t(index)] = std::move(thumb);
    return true;
}

int ThumbnailModel::GetSelectedFiles(std::vector<std::string>& paths, bool wantAnnotated,
                                     bool* anyAnnotated) {
    paths.clear();
    if (anyAnnotated)
        *anyAnnotated = false;
    int count = 0;
    for (int index : selection.Indices()) {
        OrganizerItem item;
        if (!CopyItem(index, item))
            continue;
        // Counted before the file check, so the count includes selected items whose path is not a
        // regular file even though their paths are left out.
        ++count;
        if (!IsRegularFile(item.path))
            continue;
        paths.push_back(item.path);
        if (wantAnnotated && anyAnnotated && IsAnnotated(index))
            *anyAnnotated = true;
    }
    return count;
}

int ThumbnailModel::GetSelectedItems(std::vector<SelectedItem>& items) {
    items.clear();
    for (int index : selection.Indices()) {
        OrganizerItem item;
        if (CopyItem(index, item))
            items.push_back({item.imageId, item.path});
    }
    return int(items.size());
}

int ThumbnailModel::MadeCount() {
    std::lock_guard lock(m_lock);
    return m_madeCount;
}

void ThumbnailModel::SetMode(int mode) {
    std::lock_guard lock(m_lock);
    m_mode = mode;
}

void ThumbnailModel::SetExpectedCount(int count) {
    {
        std::lock_guard lock(m_lock);
        m_expected = count;
    }
    m_wake.notify_all();
}

void ThumbnailModel::SetExpectedCount(int count, uint64_t generation) {
    {
        std::lock_guard lock(m_lock);
        if (generation != m_generation)
            return;
        m_expected = count;
    }
    m_wake.notify_all();
}

int ThumbnailModel::ExpectedCount() {
    std::lock_guard lock(m_lock);
    return m_expected;
}

bool ThumbnailModel::AppendItems(std::vector<OrganizerItem>&& items, uint64_t generation) {
    {
        std::lock_guard lock(m_lock);
        if (!m_items || generation != m_generation)
            return false;
        // Into an empty list the vectors are swapped, avoiding a move per item; the caller's
        // vector then holds the old empty contents.
        if (m_items->empty())
            m_items->swap(items);
        else
            m_items->insert(m_items->end(), std::make_move_iterator(items.begin()),
                            std::make_move_iterator(items.end()));
    }
    m_wake.notify_all();
    return true;
}

bool ThumbnailModel::AddItems(int index, int count) {
    // Reset sets m_stopRequest while it clears state, so items cannot be added into a half-cleared
    // model.
    if (m_stopRequest || count < 1)
        return false;
    {
        std::lock_guard lock(m_lock);
        // The whole range index to index + count - 1 must be in the list. Example: with size 10
        // and count 3, index 0 through 7 is accepted.
        if (!m_items || index < 0 || index > int(m_items->size()) - count)
            return false;
        // The folder comes from the first item, not item index. Example: "/pics/a.jpg" gives
        // "/pics/"; for a path without '/', rfind returns npos, npos + 1 is 0, and the folder
        // stays empty.
        if (folder.empty() && m_mode != 1) {
            const std::string& path = (*m_items)[0].path;
            folder = path.substr(0, path.rfind('/') + 1);
        }
        m_shownCount += count;
    }
    // Called outside the lock, because Layout takes it through ItemCount.
    Layout(m_clientWidth);
    if (!m_thread) {
        StartThread(0);
    } else if (!m_thread->IsRunning()) {
        // an ended run (after a paste, or a list that grew after it) goes on at the first item
        // without a thumbnail
        if (m_itemsPasted || FinishedCount() < ItemCount())
            StartThread(FinishedCount());
    } else {
        m_wake.notify_all();
    }
    // Cleared on every successful call, so a paste flag affects only the first AddItems after it.
    m_itemsPasted = false;
    return true;
}

void ThumbnailModel::StartThread(int startIndex) {
    {
        std::lock_guard lock(m_lock);
        m_startIndex = startIndex;
        // The made count starts over only with a new thread object; a restart of the same object
        // keeps counting.
        if (!m_thread)
            m_madeCount = 0;
    }
    if (!m_thread)
        m_thread = std::make_unique<CThumbnailThread>(this);
    m_thread->Start();
}

void ThumbnailModel::StopThread() {
    if (!m_thread)
        return;
    m_thread->RequestStopAndWake();
    WorkerReaper::Instance().Add(std::move(m_thread));
}

bool ThumbnailModel::IsThreadRunning() {
    return m_thread && m_thread->IsRunning();
}

void ThumbnailModel::Reset() {
    // The exchange makes a second Reset return at once while one runs; while the flag is set,
    // AddItems and AppendFinished also refuse.
    if (m_stopRequest.exchange(true))
        return;
    {
        std::lock_guard lock(m_lock);
        // Bumped before the stop, so anything the stopping thread still reports carries an old
        // generation and is dropped.
        ++m_generation;
    }
    StopThread();
    {
        std::lock_guard lock(m_lock);
        m_finished.clear();
        m_layout = ThumbLayout{};
        m_shownCount = 0;
        m_expected = 0;
        m_startIndex = 0;
        m_madeCount = 0;
        m_listing = false;
        folder.clear();
        selectedPath.clear();
        lastCopiedPath.clear();
    }
    selection.Clear();
    m_deferredSelection = false;
    m_stopRequest = false;
    m_wake.notify_all();
}

void ThumbnailModel::Wake() {
    { std::lock_guard lock(m_lock); }
    m_wake.notify_all();
}

ThumbnailModel::RunStart ThumbnailModel::BeginRun() {
    std::lock_guard lock(m_lock);
    RunStart r;
    // All fields are read under one lock, so the run starts from one consistent snapshot.
    r.ok = m_items != nullptr && !m_stopRequest;
    r.mode = m_mode;
    r.start = m_startIndex;
    r.size = m_geometry.size;
    r.generation = m_generation;
    return r;
}

ThumbnailModel::Wait ThumbnailModel::WaitForItem(int index, uint64_t generation,
                                                 const std::atomic<bool>& stop) {
    std::unique_lock lock(m_lock);
    // In the wait predicate, ended checks !m_items before ready runs, so ready only reads m_items
    // when the list exists.
    auto ended = [&] { return stop || m_stopRequest || generation != m_generation || !m_items; };
    auto ready = [&] { return index < int(m_items->size()) && !HeldBack(index); };
    m_awaited = index;
    // Also wakes when listing stops, since after that no more items can arrive for this index.
    m_wake.wait(lock, [&] { return ended() || ready() || !m_listing; });
    m_awaited = -1;
    if (ended())
        return Wait::End;
    if (ready())
        return Wait::ItemReady;
    // in the search modes the list may still grow to the expected count
    if ((m_mode == 1 || m_mode == 2) && int(m_items->size()) < m_expected) {
        // A short timed wait before Retry keeps the thread from spinning while the list is still
        // below the expected count.
        m_wake.wait_for(lock, std::chrono::milliseconds(30));
        return Wait::Retry;
    }
    return Wait::End;
}

void ThumbnailModel::FinishRun(uint64_t generation) {
    std::vector<PendingComment> comments;
    {
        std::lock_guard lock(m_lock);
        if (generation != m_generation)
            return;
        // The comments are taken out under the lock and written to the database after it is
        // released; a run of an old generation leaves them for the current run.
        comments.swap(pendingComments);
    }
    for (const PendingComment& c : comments)
        GetFilesDB().SetComment(c.path, -1, c.comment);
    if (m_host)
        m_host->RunFinished();
}
