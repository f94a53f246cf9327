#include "organizer/CBrowseThread.h"

#include "organizer/FolderEntries.h"

#include "platform/AtomicFile.h"

#include <dirent.h>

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
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    try {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (!IsJpegName(name) || !IsRegularFile(folder + name))
                continue;
            BrowseFileCallbackFn fn = nullptr;
            void* data = nullptr;
            if (!TakeCallback(fn, data))
                break;
            if (fn)
                fn(name, data, run);
        }
    } catch (...) {
        // a failure ends the listing; the end mark still follows
    }
    ::closedir(dir);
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
