#pragma once

#include "annotation/STDThread.h"
#include "index/Database.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CFilesDB;

// The index search worker: runs the passes on a connection of its own and reports each hit
// through the callback, then once more with done set.
class CSearchThread : public STDThread {
public:
    explicit CSearchThread(CFilesDB* owner = nullptr);
    ~CSearchThread() override;

    int Run() override;
    int Stop() override;

    // The search mode that the organizer's option bits ask for.
    static int ModeFromFlags(int32_t flags);

    std::string SearchText;
    SearchHitCallback Callback = nullptr;
    void* UserData = nullptr;
    std::atomic<int32_t> Done{1};
    int32_t Flags = 0;
    std::unique_ptr<Database> Db; // the search's own database while it runs
    std::atomic<int32_t> StopFlag{0};

private:
    void RunPasses();

    CFilesDB* m_owner;
};
