// The full-text index of the Tags texts, kept in step by the statements that write Tags.

#include "index/DatabaseRows.h"
#include "index/TagIndex.h"
#include "platform/CaseFold.h"

bool Database::has_tag_index() {
    int known = m_tagIndex.load();
    if (known >= 0)
        return known == 1;
    // An absence is asked again each time: another connection may make the index meanwhile, and a
    // writer inside its transaction must see it from the first statement after it was made.
    bool exists = false;
    if (!table_exists("TagsFts", &exists) || !exists)
        return false;
    m_tagIndex.store(1);
    return true;
}

bool Database::ensure_tag_index(bool* created) {
    if (created)
        *created = false;
    bool exists = false;
    if (!table_exists("TagsFts", &exists))
        return false;
    if (!exists) {
        // All of it or nothing: a half-filled index would hide rows from the search.
        Transaction tx(*this);
        Lock lock(m_mutex.get(), m_useMutex);
        Query q(*this);
        // The view first: the new index fills itself from it.
        if (!tx.Ok() || !q.execute(kCreateTagsFoldedView) || !q.execute(kCreateTagsFts) ||
            !q.execute("INSERT INTO TagsFts(TagsFts) VALUES('rebuild');") || !tx.Commit()) {
            m_tagIndex.store(-1);
            return false;
        }
        if (created)
            *created = true;
    }
    m_tagIndex.store(1);
    return true;
}

bool Database::check_tag_index(bool* rebuilt, const std::function<bool()>& going) {
    if (rebuilt)
        *rebuilt = false;
    if (!has_tag_index())
        return false;
    Lock lock(m_mutex.get(), m_useMutex);
    Query q(*this);
    if (!q.connected())
        return false;
    bool agrees = false;
    if (CompareTagIndex(q.handle(), going, &agrees) && agrees)
        return true;
    if (going && !going())
        return false; // stopped: the index stays as it was
    // An index that cannot be read to the end is damaged: the rebuild mends that as well.
    Transaction tx(*this);
    if (!tx.Ok() || !q.execute("INSERT INTO TagsFts(TagsFts) VALUES('rebuild');") || !tx.Commit())
        return false;
    if (rebuilt)
        *rebuilt = true;
    return true;
}

bool Database::index_tag_text(int64_t rowid, const std::string& text) {
    if (!has_tag_index())
        return true;
    return Exec("INSERT INTO TagsFts(rowid, Folded) VALUES(?, ?);", {rowid, platform::FoldCase(text)}, true);
}

bool Database::unindex_tags(const std::string& where, std::initializer_list<DbValue> params) {
    if (!has_tag_index())
        return true;
    // The index is told exactly what it holds for each row: the folded text as it is now.
    const std::string sql =
        "INSERT INTO TagsFts(TagsFts, rowid, Folded) SELECT 'delete', ROWID, pv_fold(TagText) FROM Tags "
        "WHERE " +
        where + ";";
    return Exec(sql.c_str(), params, true);
}
