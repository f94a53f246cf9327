#pragma once

#include "index/Database.h"
#include "index/IndexRecords.h"
#include "index/TagIndexCheck.h"

#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CQuillNote;
class CSearchThread;
class CAddFolderThread;
struct PreparedImage;
namespace platform {
class Image;
struct FileIdentity;
}

// Progress of the add-folder worker: (value, text, done, user data); the result is not used.
using IndexProgressCallback = int (*)(int32_t value, const std::string* text, int32_t done, void* userData);

// Why the index could not be opened or set up; the application turns it into a message.
enum class IndexProblem {
    NotADatabase,     // the file is not an SQLite database; it was left untouched
    Corrupt,          // the file failed its integrity check; it was left untouched
    CannotOpen,       // the file or its folder could not be opened or created
    ReadFailed,       // "Failed to read from database."
    CreateTableFailed // "Failed to create the main table in the database"
};
using IndexProblemCallback = std::function<void(IndexProblem problem, const std::string& dbPath)>;

// Held while a thumbnail is written for a known annotation, a picture's tag rows are cleared and a
// picture is removed. Lock order: this before the database mutex, never the reverse.
extern std::mutex g_csThumbnails;
// Pictures removed from the index since start (the organizer keeps it across runs).
extern std::atomic<int32_t> g_nIndexFilesDeleted;

// The photo index: the one door of the program to the database of pictures, tags, albums,
// templates and sharing history, with its search and add-folder workers.
//
// Every operation takes a reference to the shared Database when it starts and finishes on it, so
// ReopenDatabase may swap the Database at any time; the old one closes when its last user is done.
class CFilesDB {
public:
    CFilesDB();
    virtual ~CFilesDB();
    CFilesDB(const CFilesDB&) = delete;
    CFilesDB& operator=(const CFilesDB&) = delete;

    // ---- opening ----
    // Called before Initialize; reports each problem once, with no lock held.
    void SetProblemCallback(IndexProblemCallback callback);
    // Opens or creates "Plumavista.db" in the data folder (completing a partly made one); 1 always.
    int Initialize();
    bool ReopenDatabase();
    bool IsOpen() const { return GetDb() != nullptr; }
    // The shared database as of now (null when closed); keep the reference for a whole operation.
    std::shared_ptr<Database> GetDb() const;
    // The data folder, ending in '/'; empty before Initialize. A caller may set it before Initialize.
    const std::string& GetDataFolder() const { return DataFolder; }
    void SetDataFolder(const std::string& folder);
    std::string GetDatabasePath() const;
    // The comparison of the word indexes with their rows (or their first making for an older file)
    // runs on a worker; searches scan the rows until it has ended. It runs at start only when another
    // program changed the file since the last one (index/TagIndex.h), or when a search finds such
    // changes.
    bool TagIndexChecking() const { return m_tagIndexChecking; }
    // Whether the last open read every page of the file (after a crash or another program's changes)
    // or only its header and schema (the file as this program closed it).
    bool LastOpenCheckedWhole() const { return m_lastOpenCheckedWhole; }
    // Waits for that work and any rebuild (nothing needs to wait for it in normal use).
    void WaitTagIndexCheck();
    // Starts the comparison unless one is running; from any thread.
    void CheckWordIndexes();

    // ---- workers ----
    bool IsSearchRunning() const;
    void StartSearch(const std::string& text, SearchHitCallback callback, void* userData, int32_t flags);
    void StopSearch();
    bool IsAddFolderRunning() const;
    // A run was asked to stop and has not ended yet; a new start is then taken and waits for its end.
    bool IsAddFolderStopping() const;
    bool StartAddFolder(const std::string& folder, IndexProgressCallback callback, void* userData);
    void StopAddFolder();
    // Stops both workers and waits for them to end (within one picture or one search step); the
    // program calls it as it exits, the destructor too.
    void EndWorkers();
    // The priority the last add-folder run decoded at.
    int32_t AddFolderDecoderNice() const;

    // ---- pictures and the thumbnail cache ----
    int32_t AddImage(const std::string& path);
    // The same with the picture as the caller decoded it (full size or reduced: its SourceSize is
    // the picture's size), so the file is not decoded again for the thumbnail.
    int32_t AddImage(const std::string& path, const platform::Image* picture);
    // The part of AddImage that writes: the row, the texts and the thumbnail of a picture prepared
    // on any thread (index/PreparedImage.h). Inside a caller's transaction it joins that one.
    int32_t StorePreparedImage(PreparedImage& prepared);
    // True when the file's size and date are those of its row: nothing to add again.
    static bool IsUnchanged(const ImageRecord& stored, const std::string& path);
    // Records a picture whose annotation and size the caller holds (note may be null: not
    // annotated); picture, when given, makes the thumbnail instead of the file. An indexed picture
    // is refreshed as RefreshImage does with refreshIfIndexed; without it, only when its file no
    // longer has the row's size and date (RefreshIfFileChanged). The row's id, 0 on failure.
    int32_t AddImageWithNote(const std::string& path, int32_t width, int32_t height, CQuillNote* note,
                             bool refreshIfIndexed, const platform::Image* picture);
    // picture: the picture as the caller decoded it, used for the thumbnail instead of the file.
    int32_t RefreshImage(const std::string& path, int32_t rowid, const platform::Image* picture = nullptr);
    // After the program wrote the picture at path itself: its row takes what the writer hands over,
    // so nothing is read from the file but its size and date. written: the note as reading the
    // bytes written gives it; comment: the comment the row gets (JpegComment of those bytes, or one
    // carried over from another row); picture: the pixels written (for the thumbnail and size).
    // keepThumbnail: the pixels are those the file held before, so an indexed picture keeps its
    // thumbnail. A picture not indexed yet is added. Texts, comment, size and date change in one
    // transaction. The row's id, or 0 when the picture was not indexed (not a regular file, the row
    // busy or unreadable, no database).
    int32_t RecordWrittenImage(const std::string& path, CQuillNote& written, const std::string& comment,
                               const platform::Image& picture, bool keepThumbnail);
    int32_t SyncTagRows(const std::string& path, int32_t rowid);
    // After the program rewrote a picture whose pixels and annotation its row already holds (a new
    // comment): the row takes the file's size and date, so the picture does not count as changed.
    // 1 updated, 0 not indexed or nothing to update, -1 no database, or the file or the row could
    // not be read or written.
    int32_t FileRewritten(const std::string& path);
    static int32_t CompareImageRecords(const ImageRecord& stored, const ImageRecord& fresh);
    void ClearImageTags(const std::string& path);
    // keepRow false deletes the row with its History, Tags and Links rows; true marks it excluded.
    void RemoveImage(const std::string& path, bool keepRow = false);
    // fileChanged, when given, tells whether an indexed picture's file no longer has the size and
    // date of its row, so the row and the thumbnail are older than the file.
    int32_t GetThumbnailPath(const std::string& path, std::string& thumbPath, int32_t& flags,
                             bool* fileChanged = nullptr);
    int32_t GetComment(const std::string& path, int32_t& rowid, TagRecord& rec);
    int32_t SetComment(const std::string& path, int32_t rowid, const std::string& text);
    static std::string ReadJpegComment(const std::string& path);
    // The same; false, comment untouched, when path is not a JPEG file that reads.
    static bool ReadJpegComment(const std::string& path, std::string& comment);
    // The same of JPEG bytes in memory; the bytes before the image data are enough.
    static std::string JpegComment(std::string_view jpeg);
    bool AddTagRow(TagRecord& rec);

    // ---- lookups and renames ----
    bool FindImage(ImageRecord& rec);
    bool GetImagePath(int32_t rowid, std::string& path, int32_t* flags = nullptr);
    bool GetImageId(const std::string& path, int32_t& rowid);
    bool SetTagText(int32_t tagRowid, const std::string& text);
    // before, in both: the file's identity just before the program moved or renamed it. A row that
    // held what that file held takes the moved file's times (a rename moves the change time), so
    // the program's own move does not count as a change; without it the file is read once more.
    int32_t RenameImage(const std::string& oldPath, const std::string& newName,
                        const platform::FileIdentity* before = nullptr);
    bool RenameFolder(const std::string& oldFolder, const std::string& newFolder);
    // After a picture's file moved (another folder, another name): its row follows, keeping its
    // albums, tags, comment and history. A row left at the new path by a file removed behind the
    // program's back goes first. 1 moved, 0 when the old path has no row, -1 on failure.
    int32_t MoveImage(const std::string& oldPath, const std::string& newPath,
                      const platform::FileIdentity* before = nullptr);
    // After a folder went to the trash: the rows of every picture below it go, as a deleted
    // picture's do. The number of rows removed; -1 on failure (then none is).
    int32_t RemoveFolder(const std::string& folder);

    // ---- sharing history ----
    // url, extra and error may be empty; texts longer than their field are cut on a character boundary.
    bool AddHistory(const std::string& path, const std::string& action, const std::string& service,
                    const std::string& url, const std::string& extra, const std::string& error,
                    int32_t result, int32_t flags, int32_t errorContext, int32_t errorCode);
    bool GetHistory(const std::string& path, std::vector<HistoryRecord>& out);

    // ---- albums ----
    bool AddAlbum(AlbumFileRecord& rec);
    bool UpdateAlbum(const AlbumFileRecord& rec, int what);
    bool MoveAlbum(int32_t albumId, int32_t parentId);
    bool DeleteAlbum(int32_t albumId);
    bool GetAlbum(AlbumFileRecord& rec); // false when no album has the id
    bool GetAlbums(std::vector<AlbumFileRecord>& out);
    bool AddImageToAlbum(int32_t albumId, int32_t imageId);
    bool RemoveImageFromAlbum(int32_t albumId, int32_t imageId);
    bool IsImageInAlbum(int32_t albumId, int32_t imageId, int32_t* linkRowid = nullptr);
    bool GetAlbumImages(int32_t albumId, std::vector<AlbumLinkRecord>& out);
    bool GetImageAlbumNames(int32_t imageId, std::string& names);
    int32_t WriteAlbumsFile(bool onlyIfMissing);

    // ---- tag templates ----
    bool AddTemplate(TemplateRecord& rec);
    bool UpdateTemplate(const TemplateRecord& rec, int what);
    bool MoveTemplate(int32_t templateId, int32_t parentId);
    bool DeleteTemplate(int32_t templateId);
    bool GetTemplate(TemplateRecord& rec); // false when no template has the id
    bool GetTemplates(std::vector<TemplateRecord>& out);
    int32_t ImportTemplateFile(const std::string& sourcePath, std::string& copyPath,
                               std::string* title = nullptr);
    int32_t ImportDefaultTemplates();

private:
    void OpenDatabaseFile();
    // The row of a file the program moved (RenameImage, MoveImage) takes its times.
    void KeepStatusOfMovedFile(Database& db, int32_t rowid, const std::string& newPath,
                               const platform::FileIdentity& before);
    // thumbnail null keeps the thumbnail file. known: the texts and comment as the caller has them
    // (flags, caption, tags, comment); null reads them from the file. readFrom: the file the known
    // texts were read from; when the file is another one by the time the rows are written (a save
    // went on meanwhile, and records its own texts), nothing is written.
    int32_t Refresh(const std::string& path, int32_t rowid, const platform::Image* thumbnail, QSize size,
                    const PreparedImage* known = nullptr, const platform::FileIdentity* readFrom = nullptr);
    // An indexed picture whose file no longer has its row's size and date (a save that ended after
    // the file was replaced, another program's change) is read again: the texts of the caller's
    // note reloaded from the file, the size given, the thumbnail of picture (else of the file
    // decoded), the file's comment; the rows change in one transaction. An unchanged file costs a
    // look at its status and nothing more. The ROWID.
    int32_t RefreshIfFileChanged(const std::string& path, int32_t rowid, int32_t width, int32_t height,
                                 CQuillNote* note, const platform::Image* picture);
    void Report(IndexProblem problem, const std::string& path);
    // replace stops a running one first (the file was opened again).
    void StartTagIndexCheck(TagIndexCheck::Work work, bool replace);

    std::string DataFolder;
    std::unique_ptr<CSearchThread> SearchThread;
    std::unique_ptr<CAddFolderThread> AddFolderThread;
    std::mutex m_checkLock; // guards m_tagIndexCheck and m_closing
    std::unique_ptr<TagIndexCheck> m_tagIndexCheck;
    std::atomic<bool> m_tagIndexChecking{false};
    bool m_closing = false;
    bool m_markedOpen = false; // the clean-close stamp was removed at open: write it at the close
    bool m_lastOpenCheckedWhole = false;
    std::shared_ptr<Database::Mutex> DbMutex;

    mutable std::mutex m_dbRefLock; // guards Db only (held for the copy of the pointer)
    std::shared_ptr<Database> Db;
    IndexProblemCallback m_problemCallback;
    unsigned m_reportedProblems = 0; // each problem is reported once
};

// The one photo index object.
CFilesDB& GetFilesDB();

// Thumbnail cache helpers.
bool MakeThumbnailFile(const std::string& jpegPath, const std::string& thumbPath);
void WriteThumbnailForImage(std::string& thumbPath, const std::string& jpegPath, int32_t rowid);
void CreateThumbsFolder();

// Case-insensitive substring test of the search's tag pass.
bool MatchTagText(const char* pattern, const char* text);
