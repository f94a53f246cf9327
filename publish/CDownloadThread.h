#pragma once

#include "annotation/STDThread.h"

#include <atomic>
#include <string>
#include <vector>

class CSelectImagesWnd;

// Fetches the picker's queued picture addresses one after another into private temporary files,
// decodes each once at the cell's size and hands it to the picker's item of the same index. The
// stop flag also ends the download in progress (within ~100 ms). Empties its list when it ends.
class CDownloadThread : public STDThread {
public:
    CDownloadThread() = default;
    ~CDownloadThread() override;

    int Run() override;
    int Stop() override;

    CSelectImagesWnd* m_pOwner = nullptr;
    std::atomic<bool> m_bStop{false};
    std::vector<std::string> m_urls;
};

// Downloads an address into a new private temporary file over verified https (or http) and gives
// its path; empty (and no file left) on failure, when the answer is not a picture, or on cancel.
std::string DownloadToTemp(const std::string& url, const std::atomic<bool>* cancel);
