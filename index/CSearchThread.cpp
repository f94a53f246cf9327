#include "index/CSearchThread.h"

#include "index/CFilesDB.h"

CSearchThread::CSearchThread(CFilesDB* owner) : m_owner(owner) {}

CSearchThread::~CSearchThread() {
    StopFlag = 1;
    Kill();
}

int CSearchThread::ModeFromFlags(int32_t flags) {
    if (flags == 0x20)
        return 99;
    const bool names = flags & 1, tags = flags & 2;
    int mode;
    if (flags & 0x10)
        mode = names && tags ? 7 : names ? 4 : tags ? 5 : 3;
    else
        mode = names && tags ? 2 : tags ? 1 : 0;
    return (flags & 0x20) ? mode + 100 : mode;
}

int CSearchThread::Stop() {
    StopFlag = 1;
    return STDThread::Stop();
}

void CSearchThread::RunPasses() {
    const std::string path = m_owner ? m_owner->GetDatabasePath() : std::string();
    Db = std::make_unique<Database>(path);
    // Indexes not yet compared with their rows may miss some: the rows decide alone meanwhile.
    if (m_owner && m_owner->TagIndexChecking())
        Db->ignore_word_indexes();
    const int mode = ModeFromFlags(Flags);
    const int errorsBefore = Db->ErrorCount;
    bool result = !path.empty() && Db->search_images(SearchText, mode, &StopFlag, Callback, UserData);
    if (!result && Db->ErrorCount > errorsBefore && m_owner && !StopFlag) {
        m_owner->ReopenDatabase();
        Db->search_images(SearchText, mode, &StopFlag, Callback, UserData);
    }
    // Another program changed the rows while this one runs: the indexes are compared with them on a
    // worker, and searches scan until then.
    if (m_owner && Db->SearchSawForeignChanges())
        m_owner->CheckWordIndexes();
}

int CSearchThread::Run() {
    // StopFlag was cleared by the starter, so a stop asked for before this point is not lost.
    try {
        RunPasses();
    } catch (...) {
        // A hit callback or the database gave up: the search ends here, with its final call.
    }
    Done = 1;
    if (Callback) {
        try {
            Callback("", 0, 1, UserData);
        } catch (...) {
        }
    }
    Db.reset();
    return 0;
}
