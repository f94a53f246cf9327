#pragma once

#include "annotation/STDThread.h"
#include "annotation/StrList.h"
#include "index/CFilesDB.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The worker that indexes every JPEG of a folder tree in the background: it lists the files first,
// then adds them: a pool of threads decodes them and makes the thumbnails, while this thread alone
// writes them to the index, several per transaction. A picture indexed already whose size and
// date are unchanged is not decoded again. It reports through Callback on its own thread, in the
// order of the list:
//   (0, "Start file list creation", 0) once at the start;
//   (0, sub-folder path, 0) when the listing enters a sub-folder;
//   (AddImage's result, file path, 0) after each file that was added or refreshed;
//   (0, "", 1) exactly once at the end, whatever ended the run.
class CAddFolderThread : public STDThread {
public:
    CAddFolderThread() = default;
    ~CAddFolderThread() override;

    int Run() override;
    int Stop() override;

    // Appends the path of every JPEG below the folder to the list, each folder in the listing order
    // (platform/FolderListing.h), entering sub-folders that are neither hidden nor symbolic links
    // where they are met. False when the folder itself cannot be read or a stop was
    // asked for before it was.
    bool ListFolder(StrList& list, const std::string& folder);

    // True for a name of at least five bytes ending in ".jpg" or ".jpeg", ignoring ASCII case.
    static bool IsJpegName(const std::string& name);
    // The folder followed by '/' (unless it ends in one) and the name.
    static std::string JoinPath(const std::string& folder, const std::string& name);

    // Database failures after which the run gives up (the next one ends it).
    static constexpr int kMaxDatabaseFailures = 10;

    CFilesDB* Owner = nullptr; // the index the pictures go into
    int Workers = 0;           // threads that decode; 0: one per core
    IndexProgressCallback Callback = nullptr;
    void* UserData = nullptr;
    std::string Folder;
    std::atomic<int32_t> StopFlag{0};
    // The run before this one, asked to stop but not yet ended when this one was started: this run
    // waits for its end before it begins, so two runs never work side by side. Set before Start.
    std::unique_ptr<CAddFolderThread> Predecessor;

    // Figures of the last run, readable once it has ended.
    std::atomic<int32_t> SkippedCount{0};         // pictures that could not be decoded or thumbnailed
    std::atomic<int32_t> DatabaseFailureCount{0}; // additions the database refused
    std::atomic<int32_t> DecoderNice{0};          // the priority the decoding threads ran at

private:
    class Batch;
    bool Stopping() const { return StopFlag.load() != 0 || IsStopRequested(); }
    void Report(int32_t value, const std::string& text, int32_t done);
    void AddListedFiles(const StrList& list);
    int WorkerCount() const;
    // False for each path whose picture is indexed with the file's size and date.
    std::vector<bool> PicturesToPrepare(const std::vector<std::string>& paths);
};
