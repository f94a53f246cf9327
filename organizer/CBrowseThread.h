#pragma once

#include "annotation/STDThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Receives a found name (or an empty one at the end) on the worker's thread, with the user data and
// the run number the owner gave the worker.
using BrowseFileCallbackFn = int (*)(const std::string& name, void* userData, uint64_t run);
// Receives the JPEG pre-count of the folder before its listing starts.
using BrowseCountCallbackFn = void (*)(int count, void* userData, uint64_t run);

// Lists the JPEG files of one folder on its own thread: first counts them (up to 8), then reports
// each regular file with a JPEG name in the listing order (platform/FolderListing.h), then an empty
// name.
// One object serves one run; RequestStop clears the callbacks, so nothing reaches the owner after
// it returned.
class CBrowseThread : public STDThread {
public:
    static constexpr int kPreCountLimit = 8;

    CBrowseThread() = default;
    ~CBrowseThread() override;

    // Set before Start.
    std::string folder; // ends with '/'
    BrowseFileCallbackFn callback = nullptr;
    BrowseCountCallbackFn countCallback = nullptr;
    void* userData = nullptr;
    uint64_t run = 0;
    std::atomic<int> done{0};

    // Sets the stop flag and clears callbacks and user data together.
    void RequestStop();
    int Stop() override;
    int Run() override;

private:
    // The callback to call now, or none when stopped; copies taken under the lock.
    bool TakeCallback(BrowseFileCallbackFn& fn, void*& data);
    void ReportCount(int count);
    void ListFolder();

    std::mutex m_lock; // guards m_stop, callback, countCallback and userData while running
    bool m_stop = false;
};
