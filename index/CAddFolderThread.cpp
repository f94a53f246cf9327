#include "index/CAddFolderThread.h"

#include "annotation/PathsAndFiles.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr const char* kStartText = "Start file list creation";

enum class EntryKind { Folder, File, Other };

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// A link counts as what it points to when that is a file; a link to a folder is never entered, so
// a link loop cannot keep the walk going.
EntryKind KindOfPath(const std::string& path, unsigned char type) {
    struct stat st {};
    if (type == DT_UNKNOWN) {
        if (lstat(path.c_str(), &st) != 0)
            return EntryKind::Other;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : 0;
    }
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_REG)
        return EntryKind::File;
    // Fifos and devices stay out: opening one to decode it could block the worker for good.
    if (type == DT_LNK && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

// The entries of one folder in the order the file system gives them. The folder is closed before
// any sub-folder is opened, so a deep tree never holds more than one descriptor.
bool ReadFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        EntryKind kind = EntryKind::Other;
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN || CAddFolderThread::IsJpegName(name))
            kind = KindOfPath(CAddFolderThread::JoinPath(folder, name), entry->d_type);
        if (kind != EntryKind::Other)
            entries.push_back({name, kind});
    }
    closedir(dir);
    return true;
}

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

void LowerOwnPriority() {
    // On Linux a thread id names just this thread, so the caller keeps its own priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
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
    LowerOwnPriority();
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
    std::vector<FolderEntry> entries;
    if (folder.empty() || !ReadFolder(folder, entries))
        return false;
    for (const FolderEntry& entry : entries) {
        if (Stopping())
            break;
        const std::string path = JoinPath(folder, entry.name);
        if (entry.kind == EntryKind::File && IsJpegName(entry.name)) {
            list.Add(path);
        } else if (entry.kind == EntryKind::Folder && !IsHidden(entry.name)) {
            Report(0, path, 0);
            ListFolder(list, path);
        }
    }
    return true;
}

void CAddFolderThread::AddListedFiles(const StrList& list) {
    if (!Owner)
        return;
    const std::string& dataFolder = Owner->GetDataFolder();
    if (dataFolder.empty())
        CreateThumbsFolder();
    else
        CreateFolderTree(dataFolder + "thumbs/");
    int databaseFailures = 0;
    for (const std::string& path : list) {
        const int32_t result = Owner->AddImage(path);
        if (result >= 0) {
            Report(result, path, 0);
            // An already indexed picture costs little; the pause leaves the disk to the others.
            if (result == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (IsDatabaseFailure(result)) {
            ++DatabaseFailureCount;
            Owner->ReopenDatabase();
            if (++databaseFailures > kMaxDatabaseFailures)
                break;
        } else {
            ++SkippedCount;
        }
        if (Stopping())
            break;
    }
}
