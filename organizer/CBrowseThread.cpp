#include "organizer/CBrowseThread.h"

#include "organizer/FolderEntries.h"

#include "platform/AtomicFile.h"
#include "platform/FolderListing.h"

#include <vector>

CBrowseThread::~CBrowseThread() {
    Kill();
}

void CBrowseThread::RequestStop() {
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        callback = nullptr;
        countCallback = nullptr;
        userData = nullptr;
    }
    STDThread::RequestStop();
}

int CBrowseThread::Stop() {
    RequestStop();
    return 0;
}

bool CBrowseThread::TakeCallback(BrowseFileCallbackFn& fn, void*& data) {
    std::lock_guard lock(m_lock);
    fn = callback;
    data = userData;
    return !m_stop;
}

void CBrowseThread::ReportCount(int count) {
    BrowseCountCallbackFn fn = nullptr;
    void* data = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_stop)
            return;
        fn = countCallback;
        data = userData;
    }
    if (fn)
        fn(count, data, run);
}

void CBrowseThread::ListFolder() {
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(folder, entries, [this] {
        std::lock_guard lock(m_lock);
        return m_stop;
    });
    try {
        for (const platform::FolderEntry& entry : entries) {
            if (entry.kind != platform::EntryKind::File || !IsJpegName(entry.name))
                continue;
            BrowseFileCallbackFn fn = nullptr;
            void* data = nullptr;
            if (!TakeCallback(fn, data))
                break;
            if (fn)
                fn(entry.name, data, run);
        }
    } catch (...) {
        // a failure ends the listing; the end mark still follows
    }
}

int CBrowseThread::Run() {
    // A save killed half-way left its full-size temporary copy here; it goes before the listing.
    platform::RemoveStaleSaveFiles(folder);
    const int count = CountJpegFiles(folder, kPreCountLimit);
    ReportCount(count);
    if (count > 0)
        ListFolder();
    done = 1;
    BrowseFileCallbackFn fn = nullptr;
    void* data = nullptr;
    if (TakeCallback(fn, data) && fn)
        fn(std::string(), data, run);
    return 0;
}
