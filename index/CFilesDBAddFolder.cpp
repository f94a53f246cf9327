// Adding a folder tree to the index in the background.

#include "index/CAddFolderThread.h"
#include "index/CFilesDB.h"

bool CFilesDB::IsAddFolderRunning() const {
    return AddFolderThread->IsRunning();
}

bool CFilesDB::StartAddFolder(const std::string& folder, IndexProgressCallback callback, void* userData) {
    // The worker reads these fields while it runs, so a running worker keeps its own.
    if (AddFolderThread->IsRunning())
        return false;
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
