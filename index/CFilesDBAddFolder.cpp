// Adding a folder tree to the index in the background.

#include "index/CAddFolderThread.h"
#include "index/CFilesDB.h"

bool CFilesDB::IsAddFolderRunning() const {
    return AddFolderThread->IsRunning();
}

bool CFilesDB::IsAddFolderStopping() const {
    return AddFolderThread->IsRunning() && AddFolderThread->StopFlag.load() != 0;
}

bool CFilesDB::StartAddFolder(const std::string& folder, IndexProgressCallback callback, void* userData) {
    // The worker reads these fields while it runs, so a running worker keeps its own. A run still
    // going is not interrupted; one that was asked to stop is left to end, and the new run, on a
    // worker of its own, waits for that end before it begins (the caller does not wait).
    if (AddFolderThread->IsRunning()) {
        if (AddFolderThread->StopFlag.load() == 0)
            return false;
        auto next = std::make_unique<CAddFolderThread>();
        next->Workers = AddFolderThread->Workers;
        next->Predecessor = std::move(AddFolderThread);
        AddFolderThread = std::move(next);
    }
    AddFolderThread->Owner = this;
    AddFolderThread->Folder = folder;
    AddFolderThread->Callback = callback;
    AddFolderThread->UserData = userData;
    AddFolderThread->StopFlag = 0;
    return AddFolderThread->Start();
}

void CFilesDB::StopAddFolder() {
    AddFolderThread->StopFlag = 1;
    // The worker sees the flag within one picture, also while it waits for the decoders. This runs
    // on the user-interface thread: a worker slower than the wait is left to end by itself, and
    // collected by the next start or by the destructor.
    AddFolderThread->Wait(1000);
}

int32_t CFilesDB::AddFolderDecoderNice() const {
    return AddFolderThread->DecoderNice.load();
}
