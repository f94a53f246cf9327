#pragma once

#include "annotation/STDThread.h"
#include "organizer/CBrowseThread.h"
#include "platform/FolderListing.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Option bits of a search (the search bar's options).
enum SearchOption : int {
    kSearchFileNames = 0x1,
    kSearchTags = 0x2,
    kSearchFolderTree = 0x4,
    kSearchAsYouType = 0x8,
    kSearchComments = 0x10,
    kSearchSource = 0x20,
};

// Walks a folder and every folder below it on its own thread, each in the listing order
// (platform/FolderListing.h), and reports the full path of each JPEG file that matches the search
// text in the chosen fields, then an empty path. Links to folders are followed; no folder is
// entered twice (by device and inode), so a tree with loops of links ends.
class CBrowseThreadSearch : public STDThread {
public:
    CBrowseThreadSearch() = default;
    ~CBrowseThreadSearch() override;

    // Set before Start.
    std::string folder; // ends with '/'
    std::string searchText;
    int options = 0;
    BrowseFileCallbackFn callback = nullptr;
    void* userData = nullptr;
    uint64_t run = 0;
    std::atomic<int> done{0};

    void RequestStop();
    int Stop() override;
    int Run() override;

    // The matching rule for one file (text already case-folded); public for tests.
    static bool Matches(const std::string& path, const std::string& foldedText, int options);

private:
    bool Walk(const std::string& dir, platform::VisitedFolders& visited);
    bool TakeCallback(BrowseFileCallbackFn& fn, void*& data);
    bool Stopped();

    std::mutex m_lock; // guards m_stop, callback and userData while running
    bool m_stop = false;
    std::string m_foldedText;
};
