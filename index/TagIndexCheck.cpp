#include "index/TagIndexCheck.h"

#include "index/Database.h"

#include <sqlite3.h>

#include <utility>

TagIndexCheck::TagIndexCheck(std::string dbPath, std::function<void()> done)
    : m_path(std::move(dbPath)), m_done(std::move(done)) {
    m_thread = std::thread([this] { Run(); });
}

TagIndexCheck::~TagIndexCheck() {
    m_stop = true;
    Wait();
}

void TagIndexCheck::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}

void TagIndexCheck::Run() {
    {
        Database db(m_path);
        // The connection stays this thread's for the whole check, so the stop can reach its statements.
        if (Database::OPENDB* conn = db.grabdb()) {
            if (conn->db) {
                sqlite3_progress_handler(
                    conn->db, 10000, [](void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; },
                    &m_stop);
                bool rebuilt = false;
                // A stopped check leaves the index as it was: the rebuild is one transaction.
                if (!m_stop && db.check_tag_index(&rebuilt))
                    m_rebuilt = rebuilt;
                sqlite3_progress_handler(conn->db, 0, nullptr, nullptr);
            }
            db.releasedb(conn);
        }
    }
    if (m_done)
        m_done();
}
