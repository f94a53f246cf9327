#pragma once

#include "index/IndexRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A search hit: (stored path, picture id, done, user data); the result is not used.
using SearchHitCallback = int (*)(const char* path, int32_t imageId, int32_t done, void* userData);

// The tag-text matcher the search puts in place of LIKE for its tag pass.
using TagTextMatchFn = bool (*)(const char* pattern, const char* text);
extern std::atomic<TagTextMatchFn> g_pfnTagTextMatch;

// A value bound to a statement parameter. Values never become part of a statement's text.
using DbValue = std::variant<int64_t, std::string>;

// One SQLite file: a pool of connections and, when shared between threads, a re-entrant mutex that
// every table method holds while it runs. Each connection runs in WAL mode with a busy time-out and
// belongs to one thread at a time; nested queries of the same thread share its connection, so a
// transaction covers everything that thread does until it ends.
class Database : public std::enable_shared_from_this<Database> {
public:
    // Re-entrant: a thread holding it may take it again, so table methods may call each other.
    class Mutex {
    public:
        void lock() { m_mutex.lock(); }
        void unlock() { m_mutex.unlock(); }
        bool try_lock() { return m_mutex.try_lock(); }

    private:
        std::recursive_mutex m_mutex;
    };

    // Scope lock; waits only when use is set.
    class Lock {
    public:
        Lock(Mutex* mutex, bool use);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        Mutex* m_mutex;
    };

    // Receives the layer's failure texts; none is installed in normal use.
    class ErrorHandler {
    public:
        virtual ~ErrorHandler() = default;
        virtual void error(Database& db, const std::string& text) = 0;
    };

    // One pooled connection.
    struct OPENDB {
        sqlite3* db = nullptr;
        std::thread::id owner;
        int users = 0; // queries of the owning thread using it now
        int transactions = 0;
    };

    // A transaction (a savepoint when nested) on the calling thread's connection. It holds the mutex
    // (when used) until it ends; destroyed without Commit it rolls back.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        bool Ok() const { return m_open; } // the transaction could be started
        bool Commit();

    private:
        Database& m_db;
        Lock m_lock;
        OPENDB* m_conn = nullptr;
        bool m_open = false;
    };

    // Without mutex, for one thread only (the search's own connection).
    explicit Database(const std::string& fileName, ErrorHandler* handler = nullptr);
    // Shared between threads through the mutex.
    Database(std::shared_ptr<Mutex> mutex, const std::string& fileName, ErrorHandler* handler = nullptr);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    OPENDB* grabdb();
    void releasedb(OPENDB* conn);
    void wait_idle();
    void report_error(const std::string& text);

    const std::string& FileName() const { return m_fileName; }
    bool UseMutex() const { return m_useMutex; }
    Mutex* GetMutex() const { return m_mutex.get(); }

    std::atomic<int32_t> BusyImageId{0};
    std::atomic<int32_t> ErrorCount{0};

    // Opens a connection the way the pool does (WAL, busy time-out); null on failure with the text.
    static sqlite3* OpenConnection(const std::string& fileName, bool create, std::string* error);
    // The database of the innermost transaction the calling thread has open, or null. Work done
    // inside a transaction must stay on that database, even when the shared one was replaced.
    static Database* CurrentTransaction();

    // ---- schema ----
    bool create_images_table();
    bool create_history_table();
    bool create_tags_table();
    bool create_albums_table();
    bool create_templates_table();
    bool create_links_table();
    bool create_keywords_table();
    bool table_exists(const std::string& name, bool* exists);
    // The indexes of Images, History and Tags, made where missing (a partly created file).
    bool ensure_indexes();
    // The columns of Images made after its first form (the file's times), added where missing: the
    // rows keep everything, the new columns start empty.
    bool ensure_image_columns();

    // ---- the word indexes of the Tags texts and the file names (index/TagIndex.h) ----
    // The count of other programs' changes and its triggers, where missing; `initial` is the count
    // of a counter made now.
    bool ensure_foreign_change_counter(int64_t initial);
    // Makes each index and its view where missing and fills it from its rows, inside the caller's
    // transaction; *created tells whether one was made now.
    bool ensure_word_indexes(bool* created = nullptr);
    // Compares the indexes with their rows (read-only, see CompareWordIndexes), rebuilds those that
    // disagree and makes missing ones; then takes the count of other programs' changes it saw off
    // the counter. False when they are still not sound afterwards, or when `going` (asked between
    // rows) returned false.
    bool check_word_indexes(bool* rebuilt = nullptr, const std::function<bool()>& going = {});
    // Other programs' changes since the indexes were last compared with their rows; -1 unknown.
    int64_t foreign_index_changes();
    bool has_tag_index();
    bool has_name_index();
    // Searches on this object scan the rows instead of asking the indexes. Only for a search's own
    // read-only object: writes through it would no longer keep the indexes in step.
    void ignore_word_indexes() {
        m_tagIndex.store(0);
        m_nameIndex.store(0);
    }
    // The last search on this object found other programs' changes, so it scanned the rows.
    bool SearchSawForeignChanges() const { return m_sawForeignChanges.load(); }

    // ---- Images ----
    bool insert_image_path(const std::string& path, int32_t flags, int32_t position, int32_t* rowid);
    bool insert_image(ImageRecord& rec);
    bool update_image(const ImageRecord& rec);
    bool update_image_position(int32_t rowid, int32_t flags, int32_t position);
    bool update_image_flags(int32_t rowid, int32_t flags);
    // Only the file's size, date and times of the row.
    bool update_image_file(int32_t rowid, int32_t fileSize, const SYSTEMTIME& fileDate, int64_t mtime,
                           int64_t ctime);
    bool get_image(int32_t rowid, ImageRecord& rec);
    bool get_image_path(int32_t rowid, std::string& path, int32_t* flags);
    bool get_image_id(const std::string& path, int32_t* rowid);
    bool find_image(ImageRecord& rec);
    bool find_image_row(const std::string& path, int32_t* rowid, int32_t* flags, int32_t* position);
    bool delete_image(int32_t rowid);
    bool rename_image(int32_t rowid, const std::string& oldPath, const std::string& newName);
    // The row takes the file's new path and name; everything that refers to the row stays.
    bool move_image(int32_t rowid, const std::string& newPath);
    bool list_images_under(const std::string& folder, std::vector<ImageRecord>& out);
    // The ids of every row below the folder, excluded pictures too.
    bool list_image_ids_under(const std::string& folder, std::vector<int32_t>& out);
    bool rename_folder(const std::string& oldFolder, const std::string& newFolder);

    // ---- History ----
    bool insert_history(HistoryRecord& rec);
    bool delete_history(int32_t imageId);
    bool get_history(int32_t imageId, std::vector<HistoryRecord>& out);

    // ---- Tags ----
    bool insert_tag(TagRecord& rec);
    bool update_tag_text(int32_t rowid, const std::string& text);
    bool delete_tag(int32_t rowid);
    bool delete_tags(int32_t imageId, bool all);
    int get_comment(int32_t imageId, TagRecord& rec);
    // Updates the picture's comment row or adds it, in one step; 1 when a row was written.
    int set_comment(int32_t imageId, const std::string& text);
    bool get_tags(int32_t imageId, std::vector<TagRecord>& out);

    // ---- Albums and links ----
    bool insert_album(AlbumFileRecord& rec);
    bool update_album(const AlbumFileRecord& rec, int what);
    bool move_album(int32_t rowid, int32_t parent);
    bool delete_album(int32_t rowid);
    bool delete_album_links(int32_t albumId);
    bool delete_image_links(int32_t imageId);
    bool insert_album_link(int32_t albumId, int32_t imageId);
    bool delete_album_link(int32_t albumId, int32_t imageId);
    bool find_album_link(int32_t albumId, int32_t imageId, int32_t* rowid);
    bool get_album(AlbumFileRecord& rec); // false when no row has the id
    bool get_albums(std::vector<AlbumFileRecord>& out);
    bool get_album_images(int32_t albumId, std::vector<AlbumLinkRecord>& out);
    bool get_image_album_names(int32_t imageId, std::string& names);

    // ---- Templates ----
    bool insert_template(TemplateRecord& rec);
    bool update_template(const TemplateRecord& rec, int what);
    bool move_template(int32_t rowid, int32_t parent);
    bool delete_template(int32_t rowid);
    bool get_template(TemplateRecord& rec); // false when no row has the id
    bool get_templates(std::vector<TemplateRecord>& out);

    // ---- Search ----
    bool search_images(const std::string& text, int mode, const std::atomic<int32_t>* stop,
                       SearchHitCallback callback, void* userData);
    bool search_tag_text(const std::string& text, const std::vector<AlbumLinkRecord>& found,
                         const std::atomic<int32_t>* stop, SearchHitCallback callback, void* userData,
                         int mode);
    bool search_history_extra(const std::string& text, const std::atomic<int32_t>* stop,
                              SearchHitCallback callback, void* userData);

private:
    friend class Query;
    bool IsBusy(int32_t imageId) const;
    // Keep the word indexes in step with Tags and Images rows; callers hold a transaction.
    bool index_tag_text(int64_t rowid, const std::string& text);
    bool unindex_tags(const std::string& where, std::initializer_list<DbValue> params);
    bool index_file_name(int64_t rowid, const std::string& name);
    // Runs write, which gives the row the file name, in one transaction with the index's upkeep.
    bool write_file_name(int32_t rowid, const std::string& name, const std::function<bool()>& write);
    bool unindex_file_name(int64_t rowid);
    bool HasIndex(std::atomic<int>& known, const char* table);
    // Whether this search may ask the word indexes: no other program changed the rows behind them.
    bool WordIndexesUsable();
    // The tag pass; useIndex lets it take its candidates from the word index.
    bool TagPass(const std::string& text, const std::vector<AlbumLinkRecord>& found,
                 const std::atomic<int32_t>* stop, SearchHitCallback callback, void* userData, int mode,
                 bool useIndex);
    bool write_tag_text(int32_t rowid, const std::string& text);
    void CountError() { ErrorCount.fetch_add(1); }
    // One write statement under the lock; a failure counts when counts is set.
    bool Exec(const char* sql, std::initializer_list<DbValue> params, bool counts,
              int64_t* insertId = nullptr);

    bool m_useMutex;
    std::string m_fileName;
    ErrorHandler* m_handler;
    std::shared_ptr<Mutex> m_mutex;
    std::mutex m_poolLock;
    std::vector<std::unique_ptr<OPENDB>> m_pool;
    std::atomic<int> m_tagIndex{-1}; // -1 not known to be there yet, 0 ignored, 1 present
    std::atomic<int> m_nameIndex{-1};
    std::atomic<bool> m_sawForeignChanges{false};
};

// One statement on the calling thread's pooled connection; values are bound, never formatted in.
class Query {
public:
    explicit Query(Database& db);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // A statement that returns no rows; true when it ran to completion.
    bool execute(const std::string& sql, std::initializer_list<DbValue> params = {});
    // A statement that returns rows; the first step is taken at once. Null on failure.
    sqlite3_stmt* get_result(const std::string& sql, std::initializer_list<DbValue> params = {});
    bool next_row();
    // The last step failed (as opposed to running out of rows).
    bool failed() const { return m_failed; }
    std::string get_text(int column) const;
    int32_t get_int(int column) const;
    int64_t get_int64(int column) const;
    bool is_null(int column) const;
    void close_result();

    int64_t last_insert_rowid() const;
    int changes() const;
    bool connected() const { return m_conn != nullptr; }
    sqlite3* handle() const;

private:
    sqlite3_stmt* Prepare(const std::string& sql, std::initializer_list<DbValue> params, const char* who);
    bool Step(int* rc);
    void ReportStep(int rc);

    Database& m_db;
    Database::OPENDB* m_conn;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_row = false;
    std::string m_sql;
    int m_cachedRc = 0;
    bool m_useCached = false;
    int m_columns = 0;
    bool m_failed = false;
};
