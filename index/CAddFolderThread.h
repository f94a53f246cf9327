#pragma once

#include "index/CFilesDB.h"

#include <atomic>
#include <cstdint>
#include <string>

// The worker that indexes every JPEG of a folder tree.
class CAddFolderThread {
public:
    IndexProgressCallback Callback = nullptr;
    void* UserData = nullptr;
    std::string Folder;
    std::atomic<int32_t> StopFlag{0};
};
