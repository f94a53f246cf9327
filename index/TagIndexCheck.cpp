#include "index/TagIndexCheck.h"

#include "index/Database.h"

#include <sqlite3.h>

#include <utility>

TagIndexCheck::TagIndexCheck(std::string dbPath, Work work, std::function<void()> done,
                             std::function<void()> midway)
    : m_path(std::move(dbPath)), m_work(work), m_done(std::move(done)), m_midway(std::move(midway)) {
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
        // The connection stays this thread's for the whole run, so the stop can reach its statements.
        if (Database::OPENDB* conn = db.grabdb()) {
            if (conn->db) {
                sqlite3_progress_handler(
                    conn->db, 10000,
                    [](void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; },
                    &m_stop);
                auto going = [this] {
                    if (auto midway = std::exchange(m_midway, nullptr))
                        midway();
                    return !m_stop.load();
                };
                // A stopped rebuild or making leaves the file as it was: each is one transaction.
                bool rebuilt = false;
                if (!m_stop && (m_work == Work::Make ? db.ensure_word_indexes(&rebuilt)
                                                     : db.check_word_indexes(&rebuilt, going)))
                    m_rebuilt = rebuilt;
                sqlite3_progress_handler(conn->db, 0, nullptr, nullptr);
            }
            db.releasedb(conn);
        }
    }
    if (m_done)
        m_done();
}
