/*
 * Drives the index search worker: StartSearch fills the worker's fields and starts it, StopSearch
 * sets its stop flag and waits with a limit of 1000, and IsSearchRunning needs both a live thread
 * and Done unset.
 */
#include "index/CFilesDB.h"
#include "index/CSearchThread.h"

bool CFilesDB::IsSearchRunning() const {
    return SearchThread->IsRunning() && SearchThread->Done == 0;
}

void CFilesDB::StartSearch(const std::string& text, SearchHitCallback callback, void* userData,
                           int32_t flags) {
    // The worker reads these fields while it runs: a search still running is ended first.
    if (SearchThread->IsRunning()) {
        StopSearch();
        SearchThread->Kill();
    }
    SearchThread->SearchText = text;
    SearchThread->Callback = callback;
    SearchThread->UserData = userData;
    SearchThread->Flags = flags;
    SearchThread->Done = 0;
    SearchThread->StopFlag = 0;
    // A failed start still ends with the callback's final done call.
    if (!SearchThread->Start()) {
        SearchThread->Done = 1;
        if (callback)
            callback("", 0, 1, userData);
    }
}

void CFilesDB::StopSearch() {
    SearchThread->StopFlag = 1;
    SearchThread->Wait(1000);
}
