/*
 * Wraps one SQLite file in a pool of connections, with statements (Query) and transactions
 * (Transaction) that run on them. grabdb gives the calling thread the connection it already uses,
 * or an idle one, or a new one from OpenConnection. releasedb counts those uses down and frees the
 * connection for any thread at zero. Transaction also holds the optional re-entrant mutex and
 * keeps a thread-local stack of open transactions that CurrentTransaction reads. Query prepares
 * and binds one statement, then either steps it once (execute) or hands out rows (get_result,
 * next_row). Every failure goes to report_error and the installed handler, if any.
 */
#include "index/Database.h"

#include "index/TagIndex.h"

#include <sqlite3.h>

#include <chrono>

std::atomic<TagTextMatchFn> g_pfnTagTextMatch{nullptr};

namespace {

// SQLite retries a locked file for up to this many milliseconds before a call gives up with
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// Databases with a transaction open on this thread, innermost last.
thread_local std::vector<Database*> t_transactions;

} // namespace

// ---------------------------------------------------------------- Lock

Database::Lock::Lock(Mutex* mutex, bool use) : m_mutex(use ? mutex : nullptr) {
    // A false use, or a null mutex, leaves m_mutex null, so neither the constructor nor the
    // destructor touches any mutex.
    if (m_mutex)
        m_mutex->lock();
}

Database::Lock::~Lock() {
    if (m_mutex)
        m_mutex->unlock();
}

// ---------------------------------------------------------------- Database

Database::Database(const std::string& fileName, ErrorHandler* handler)
    : m_useMutex(false), m_fileName(fileName), m_handler(handler) {}

// Passing a null mutex gives m_useMutex false, the same as the single-thread constructor.
Database::Database(std::shared_ptr<Mutex> mutex, const std::string& fileName, ErrorHandler* handler)
    : m_useMutex(mutex != nullptr), m_fileName(fileName), m_handler(handler), m_mutex(std::move(mutex)) {}

Database::~Database() {
    // A connection with users above zero still belongs to a live Query or Transaction; this is
    // reported, but the connection is closed anyway.
    for (auto& conn : m_pool) {
        if (conn->users > 0)
            report_error("destroying Database object before Query object");
        sqlite3_close_v2(conn->db);
    }
}

// Each step runs only while rc is still SQLITE_OK, so the first failure skips the rest and falls
// through to the error branch; create false requires the file to exist already.
sqlite3* Database::OpenConnection(const std::string& fileName, bool create, std::string* error) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(fileName.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        RegisterFoldFunction(db);
        // The file's triggers count the changes of programs that do not keep the word indexes
        // (index/TagIndex.h); this program keeps them, so its own writes must not count.
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    }
    // In WAL mode NORMAL stays consistent after a crash; only the last commits can be lost when the
    // power fails, and a commit no longer waits for the log to reach the disk.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    // sqlite3_open_v2 usually hands back a handle even when it fails, so its message is preferred;
    // sqlite3_close_v2 on a null handle does nothing.
    if (rc != SQLITE_OK) {
        if (error)
            *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// The pool lock is held for the whole search, and also while a new connection opens, so two
// threads cannot claim the same idle entry. Example: thread A holds a connection with users 1 and
// opens a nested Query, so the first loop gives it the same connection with users 2; thread B
// skips it and takes an idle one or opens another. Entries are never removed, and unique_ptr keeps
// each OPENDB address fixed when the vector grows.
Database::OPENDB* Database::grabdb() {
    const auto self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(m_poolLock);
    // A thread keeps to one connection, so its nested queries see its own open transaction.
    for (auto& conn : m_pool) {
        if (conn->users > 0 && conn->owner == self) {
            ++conn->users;
            return conn.get();
        }
    }
    for (auto& conn : m_pool) {
        if (conn->users == 0) {
            conn->owner = self;
            conn->users = 1;
            return conn.get();
        }
    }
    std::string error;
    sqlite3* db = OpenConnection(m_fileName, false, &error);
    // Null reaches Query and Transaction, whose methods then return false, null or 0.
    if (!db) {
        report_error("Can't open database: " + error + "\n");
        return nullptr;
    }
    auto conn = std::make_unique<OPENDB>();
    conn->db = db;
    conn->owner = self;
    conn->users = 1;
    m_pool.push_back(std::move(conn));
    return m_pool.back().get();
}

// Null is accepted because grabdb may have returned null; clearing owner at zero lets the second
// loop of grabdb hand the connection to any thread.
void Database::releasedb(OPENDB* conn) {
    if (!conn)
        return;
    std::lock_guard<std::mutex> guard(m_poolLock);
    if (--conn->users == 0)
        conn->owner = std::thread::id();
}

// Takes and drops the mutex, so it returns once no other thread holds it; without the mutex it
// returns at once.
void Database::wait_idle() {
    Lock lock(m_mutex.get(), m_useMutex);
}

void Database::report_error(const std::string& text) {
    if (m_handler)
        m_handler->error(*this, text);
}

// Zero means no picture is marked, so an id of 0 is never busy.
bool Database::IsBusy(int32_t imageId) const {
    int32_t busy = BusyImageId.load();
    return busy != 0 && busy == imageId;
}

// The Query lives inside the lock; the insert id is read before the Query releases its connection,
// because sqlite3_last_insert_rowid belongs to the connection.
bool Database::Exec(const char* sql, std::initializer_list<DbValue> params, bool counts, int64_t* insertId) {
    Lock lock(m_mutex.get(), m_useMutex);
    Query q(*this);
    bool ok = q.execute(sql, params);
    if (ok && insertId)
        *insertId = q.last_insert_rowid();
    if (!ok && counts)
        CountError();
    return ok;
}

// ---------------------------------------------------------------- Transaction

Database::Transaction::Transaction(Database& db) : m_db(db), m_lock(db.m_mutex.get(), db.m_useMutex) {
    // The mutex is already held (m_lock is built in the initializer) before a connection is taken;
    // on failure m_open stays false and the destructor only releases null.
    m_conn = db.grabdb();
    if (!m_conn)
        return;
    // Only the outermost level begins a real transaction; IMMEDIATE takes the write lock now, so
    // the busy wait happens here. Nested levels reuse one savepoint name: SQLite lets names repeat
    // and acts on the newest. Example: the outer level sees 0 and runs BEGIN; the inner level sees
    // 1 and runs SAVEPOINT.
    const char* sql = m_conn->transactions == 0 ? "BEGIN IMMEDIATE;" : "SAVEPOINT pv_nested;";
    m_open = sqlite3_exec(m_conn->db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (m_open) {
        ++m_conn->transactions;
        // The stack is pushed only on success, so it lists exactly the open transactions of this
        // thread.
        t_transactions.push_back(&m_db);
    }
}

// The stack is thread_local, so a thread sees only its own transactions.
Database* Database::CurrentTransaction() {
    return t_transactions.empty() ? nullptr : t_transactions.back();
}

bool Database::Transaction::Commit() {
    if (!m_open)
        return false;
    // A count of 1 means this is the outermost level.
    const char* sql = m_conn->transactions == 1 ? "COMMIT;" : "RELEASE pv_nested;";
    if (sqlite3_exec(m_conn->db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false; // the destructor rolls back
    m_open = false;
    --m_conn->transactions;
    // Popping the top assumes transactions end in the reverse order of their start, as nested
    // scopes do.
    t_transactions.pop_back();
    return true;
}

Database::Transaction::~Transaction() {
    if (m_open) {
        const char* sql =
            m_conn->transactions == 1 ? "ROLLBACK;" : "ROLLBACK TO pv_nested; RELEASE pv_nested;";
        sqlite3_exec(m_conn->db, sql, nullptr, nullptr, nullptr);
        --m_conn->transactions;
        t_transactions.pop_back();
    }
    // The connection is released whether or not the transaction was open.
    m_db.releasedb(m_conn);
}

// ---------------------------------------------------------------- Query

Query::Query(Database& db) : m_db(db), m_conn(db.grabdb()) {}

Query::~Query() {
    // A statement still open here means close_result was never called after get_result.
    if (m_stmt) {
        m_db.report_error("sqlite3_finalize in destructor");
        sqlite3_finalize(m_stmt);
    }
    m_db.releasedb(m_conn);
}

sqlite3* Query::handle() const {
    return m_conn ? m_conn->db : nullptr;
}

// Binding starts at parameter 1 in list order. SQLITE_TRANSIENT makes SQLite copy the text, so the
// caller's strings may go away after this returns. Only the first statement in sql is compiled.
sqlite3_stmt* Query::Prepare(const std::string& sql, std::initializer_list<DbValue> params, const char* who) {
    m_sql = sql;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_conn->db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        m_db.report_error(std::string(who) + ": prepare query failed");
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // SQLite returns OK with a null statement when the text holds no statement, for example an
    // empty string.
    if (!stmt) {
        m_db.report_error(std::string(who) + ": query failed");
        return nullptr;
    }
    int index = 1;
    for (const DbValue& value : params) {
        int rc;
        if (const auto* number = std::get_if<int64_t>(&value))
            rc = sqlite3_bind_int64(stmt, index, *number);
        else {
            const std::string& text = std::get<std::string>(value);
            rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) {
            m_db.report_error(std::string(who) + ": bind failed");
            sqlite3_finalize(stmt);
            return nullptr;
        }
        ++index;
    }
    return stmt;
}

// SQLITE_ROW and SQLITE_DONE are the two successful outcomes; every other code is reported.
void Query::ReportStep(int rc) {
    switch (rc) {
    case SQLITE_ROW:
    case SQLITE_DONE:
        return;
    case SQLITE_BUSY:
        m_db.report_error("execute: database busy");
        return;
    case SQLITE_MISUSE:
        m_db.report_error("execute: database misuse");
        return;
    case SQLITE_ERROR:
        m_db.report_error(sqlite3_errmsg(m_conn->db));
        return;
    default:
        m_db.report_error("execute: unknown result code");
    }
}

// m_failed is set first, so every early return leaves the query marked failed. Only one step is
// taken: a statement that yields rows stops at its first row and still counts as success.
bool Query::execute(const std::string& sql, std::initializer_list<DbValue> params) {
    m_failed = true;
    // A result from get_result is still open on this Query, so nothing else may run until
    // close_result.
    if (m_stmt) {
        m_db.report_error("execute: query busy");
        return false;
    }
    if (!m_conn)
        return false;
    sqlite3_stmt* stmt = Prepare(sql, params, "execute");
    if (!stmt)
        return false;
    int rc = sqlite3_step(stmt);
    ReportStep(rc);
    sqlite3_finalize(stmt);
    m_failed = !(rc == SQLITE_ROW || rc == SQLITE_DONE);
    return !m_failed;
}

sqlite3_stmt* Query::get_result(const std::string& sql, std::initializer_list<DbValue> params) {
    // The open statement is reported and handed back unchanged; the new sql is not run.
    if (m_stmt) {
        m_db.report_error("get_result: query busy");
        return m_stmt;
    }
    m_failed = true;
    if (!m_conn)
        return nullptr;
    m_stmt = Prepare(sql, params, "get_result");
    if (!m_stmt)
        return nullptr;
    m_failed = false;
    m_columns = sqlite3_column_count(m_stmt);
    // The first step is cached for next_row to return. A failing step leaves m_failed false here,
    // and next_row sets it.
    m_cachedRc = sqlite3_step(m_stmt);
    m_useCached = true;
    return m_stmt;
}

// Example with two rows: the cached ROW gives true, the next step gives ROW and true, then DONE
// gives false with m_failed false.
bool Query::next_row() {
    m_row = false;
    if (!m_stmt)
        return false;
    int rc;
    if (m_useCached) {
        rc = m_cachedRc;
        m_useCached = false;
    } else {
        rc = sqlite3_step(m_stmt);
    }
    if (rc == SQLITE_ROW) {
        m_row = true;
        return true;
    }
    ReportStep(rc);
    m_failed = rc != SQLITE_DONE;
    return false;
}

// With no current row or a column out of range, the getters give an empty string, 0, or true for
// is_null.
std::string Query::get_text(int column) const {
    if (!m_row || column < 0 || column >= m_columns)
        return std::string();
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (!text)
        return std::string();
    // The length comes from sqlite3_column_bytes, read after sqlite3_column_text as SQLite
    // requires, so embedded NUL bytes are kept.
    return std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(m_stmt, column)));
}

int32_t Query::get_int(int column) const {
    if (!m_row || column < 0 || column >= m_columns)
        return 0;
    return sqlite3_column_int(m_stmt, column);
}

int64_t Query::get_int64(int column) const {
    if (!m_row || column < 0 || column >= m_columns)
        return 0;
    return sqlite3_column_int64(m_stmt, column);
}

bool Query::is_null(int column) const {
    if (!m_row || column < 0 || column >= m_columns)
        return true;
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// With nothing open, this only resets the fields.
void Query::close_result() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_row = false;
    m_useCached = false;
    m_columns = 0;
}

// Both values belong to the connection, so they reflect the latest statement run by this thread on
// it, nested queries included.
int64_t Query::last_insert_rowid() const {
    return m_conn ? sqlite3_last_insert_rowid(m_conn->db) : 0;
}

int Query::changes() const {
    return m_conn ? sqlite3_changes(m_conn->db) : 0;
}
