#pragma once

#include "index/Database.h"

#include <atomic>
#include <cstdint>
#include <string>

// The index search worker: runs the passes on a connection of its own and reports each hit.
class CSearchThread {
public:
    std::string SearchText;
    SearchHitCallback Callback = nullptr;
    void* UserData = nullptr;
    std::atomic<int32_t> Done{1};
    int32_t Flags = 0;
    std::atomic<int32_t> StopFlag{0};
};
