#include "index/CAddFolderThread.h"

#include "annotation/PathsAndFiles.h"
#include "index/PrepareQueue.h"
#include "index/ThumbnailCache.h"
#include "platform/CpuSet.h"
#include "platform/FolderListing.h"
#include "platform/PrivateFiles.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kStartText = "Start file list creation";

bool IsHidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

// AddImage's codes for "no database" and "the row could not be inserted": reopening may help.
// The others belong to the picture itself, and the next picture may well succeed.
bool IsDatabaseFailure(int32_t result) {
    return result == -1 || result == -4;
}

// Decoding runs below normal, not at the lowest: at nice 19 it would starve behind any busy
// process. The thread that writes the index keeps the caller's priority: it holds the database
// the user-interface thread waits for, and must not be starved while it does.
int LowerOwnPriority() {
    // On Linux a thread id names just this thread, so the caller keeps its own priority.
    const auto self = static_cast<id_t>(gettid());
    setpriority(PRIO_PROCESS, self, 10);
    return getpriority(PRIO_PROCESS, self);
}

} // namespace

CAddFolderThread::~CAddFolderThread() {
    StopFlag = 1;
    Kill();
}

int CAddFolderThread::Stop() {
    StopFlag = 1;
    return STDThread::Stop();
}

bool CAddFolderThread::IsJpegName(const std::string& name) {
    return name.size() >= 5 && (EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg"));
}

std::string CAddFolderThread::JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

void CAddFolderThread::Report(int32_t value, const std::string& text, int32_t done) {
    if (Callback)
        Callback(value, &text, done, UserData);
}

int CAddFolderThread::Run() {
    if (Predecessor) {
        Predecessor->Kill();
        Predecessor.reset();
    }
    SkippedCount = 0;
    DatabaseFailureCount = 0;
    // StopFlag was cleared by the starter: a stop asked for before this point still counts.
    try {
        Report(0, kStartText, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        StrList list;
        if (ListFolder(list, Folder) && !Stopping())
            AddListedFiles(list);
    } catch (...) {
    }
    try {
        Report(0, std::string(), 1);
    } catch (...) {
    }
    return 0;
}

bool CAddFolderThread::ListFolder(StrList& list, const std::string& folder) {
    if (Stopping())
        return false;
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries, [this] { return Stopping(); }))
        return false;
    for (const platform::FolderEntry& entry : entries) {
        if (Stopping())
            break;
        const std::string path = JoinPath(folder, entry.name);
        // Fifos and devices stay out: opening one to decode it could block the worker for good. A
        // link to a folder is never entered, so a link loop cannot keep the walk going.
        if (entry.kind == platform::EntryKind::File && IsJpegName(entry.name)) {
            list.Add(path);
        } else if (entry.kind == platform::EntryKind::Folder && !entry.link && !IsHidden(entry.name)) {
            Report(0, path, 0);
            ListFolder(list, path);
        }
    }
    return true;
}

int CAddFolderThread::WorkerCount() const {
    return Workers > 0 ? Workers : int(platform::UsableCores());
}

std::vector<bool> CAddFolderThread::PicturesToPrepare(const std::vector<std::string>& paths) {
    std::vector<bool> wanted(paths.size(), true);
    const auto db = Owner->GetDb();
    std::vector<ImageRecord> rows;
    if (!db || !db->list_images_under(Folder, rows))
        return wanted;
    std::unordered_map<std::string, const ImageRecord*> byPath;
    for (const ImageRecord& rec : rows)
        byPath.emplace(rec.FilePath, &rec);
    for (size_t i = 0; i < paths.size(); ++i) {
        const auto found = byPath.find(paths[i]);
        if (found != byPath.end() && CFilesDB::IsUnchanged(*found->second, paths[i]))
            wanted[i] = false;
    }
    return wanted;
}

// Several pictures go into one transaction, short enough that no other thread waits on it for
// long; their calls are made once it is committed, in the order of the list.
class CAddFolderThread::Batch {
public:
    explicit Batch(CAddFolderThread& owner) : m_owner(owner) {}
    ~Batch() = default;

    void Begin() {
        if (m_db)
            return;
        m_db = m_owner.Owner->GetDb();
        if (!m_db)
            return;
        m_tx = std::make_unique<Database::Transaction>(*m_db);
        if (!m_tx->Ok()) {
            m_tx.reset();
            m_db.reset();
            return;
        }
        m_started = std::chrono::steady_clock::now();
    }
    bool Open() const { return m_tx != nullptr; }
    std::chrono::steady_clock::time_point Deadline() const { return m_started + kBatchTime; }
    bool Full() const {
        return m_results.size() >= kBatchPictures || std::chrono::steady_clock::now() > Deadline();
    }
    void Add(int32_t result, const std::string& path) { m_results.emplace_back(result, path); }

    // Commits and makes the calls; a failed commit turns the new rows into database failures.
    // Returns the number of those failures.
    int Finish() {
        int failures = 0;
        if (m_tx && !m_tx->Commit()) {
            m_tx.reset(); // rolls back
            std::vector<std::pair<int32_t, std::string>> kept;
            for (auto& [result, path] : m_results) {
                if (result > 0) {
                    std::remove(ThumbnailPathFor(m_owner.Owner->GetDataFolder(), result).c_str());
                    ++failures;
                } else {
                    kept.emplace_back(result, path);
                }
            }
            m_results.swap(kept);
        }
        m_tx.reset();
        m_db.reset();
        std::vector<std::pair<int32_t, std::string>> results;
        results.swap(m_results);
        for (const auto& [result, path] : results)
            m_owner.Report(result, path, 0);
        return failures;
    }

private:
    static constexpr size_t kBatchPictures = 16;
    static constexpr std::chrono::milliseconds kBatchTime{20};

    CAddFolderThread& m_owner;
    std::shared_ptr<Database> m_db;
    std::unique_ptr<Database::Transaction> m_tx;
    std::chrono::steady_clock::time_point m_started;
    std::vector<std::pair<int32_t, std::string>> m_results;
};

void CAddFolderThread::AddListedFiles(const StrList& list) {
    if (!Owner)
        return;
    const std::string& dataFolder = Owner->GetDataFolder();
    if (dataFolder.empty())
        CreateThumbsFolder();
    else
        platform::MakePrivateFolder(dataFolder + "thumbs/");
    const std::vector<std::string> paths(list.begin(), list.end());
    // An indexed picture whose size and date match its row is not decoded again.
    const std::vector<bool> wanted = PicturesToPrepare(paths);
    PrepareQueue queue(
        paths, wanted, WorkerCount(), [this] { DecoderNice = LowerOwnPriority(); },
        [this] { return Stopping(); });
    Batch batch(*this);
    int databaseFailures = 0;
    auto countDatabaseFailures = [&](int failures) {
        if (failures == 0)
            return;
        DatabaseFailureCount += failures;
        databaseFailures += failures;
        Owner->ReopenDatabase();
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        int32_t result = 0;
        if (wanted[i]) {
            // The database is held for a picture still being decoded only while the batch is young.
            if (batch.Open() && !queue.WaitReady(i, batch.Deadline()))
                countDatabaseFailures(batch.Finish());
            std::optional<PreparedImage> prepared = queue.Take(i);
            if (!prepared)
                break;
            batch.Begin();
            result = Owner->StorePreparedImage(*prepared);
        }
        if (result >= 0) {
            batch.Add(result, paths[i]);
        } else if (IsDatabaseFailure(result)) {
            countDatabaseFailures(batch.Finish());
            countDatabaseFailures(1);
        } else {
            ++SkippedCount;
        }
        if (!batch.Open() || batch.Full())
            countDatabaseFailures(batch.Finish());
        if (databaseFailures > kMaxDatabaseFailures || Stopping())
            break;
    }
    queue.Stop();
    countDatabaseFailures(batch.Finish());
}
