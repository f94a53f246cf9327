// The word indexes of the Tags texts and of the file names, kept in step by the statements that
// write Tags and Images, and the count of other programs' changes that tells when they may not be.

#include "index/DatabaseRows.h"
#include "index/TagIndex.h"
#include "platform/CaseFold.h"

#include <algorithm>
#include <utility>

namespace {

const WordIndex* const kWordIndexes[] = {&kTagWords, &kNameWords};

bool ExecAll(Query& q, const std::vector<std::string>& statements) {
    return std::all_of(statements.begin(), statements.end(),
                       [&](const std::string& sql) { return q.execute(sql); });
}

} // namespace

bool Database::HasIndex(std::atomic<int>& known, const char* table) {
    const int state = known.load();
    if (state >= 0)
        return state == 1;
    // An absence is asked again each time: another connection may make the index meanwhile, and a
    // writer inside its transaction must see it from the first statement after it was made.
    bool exists = false;
    if (!table_exists(table, &exists) || !exists)
        return false;
    known.store(1);
    return true;
}

bool Database::has_tag_index() {
    return HasIndex(m_tagIndex, kTagWords.fts);
}

bool Database::has_name_index() {
    return HasIndex(m_nameIndex, kNameWords.fts);
}

bool Database::ensure_foreign_change_counter(int64_t initial) {
    Lock lock(m_mutex.get(), m_useMutex);
    Query q(*this);
    return ExecAll(q, ForeignChangeCounterStatements(initial));
}

int64_t Database::foreign_index_changes() {
    int64_t count = -1;
    dbrows::ReadRows(*this, kReadForeignChanges, {}, false, [&](const Query& q) {
        count = q.get_int64(0);
        return false;
    });
    return count;
}

bool Database::ensure_word_indexes(bool* created) {
    if (created)
        *created = false;
    std::atomic<int>* known[] = {&m_tagIndex, &m_nameIndex};
    for (size_t i = 0; i < std::size(kWordIndexes); ++i) {
        const WordIndex& index = *kWordIndexes[i];
        bool exists = false;
        if (!table_exists(index.fts, &exists))
            return false;
        if (!exists) {
            // All of it or nothing: a half-filled index would hide rows from the search.
            Transaction tx(*this);
            Lock lock(m_mutex.get(), m_useMutex);
            Query q(*this);
            // The view first: the new index fills itself from it.
            if (!tx.Ok() || !q.execute(index.createView) || !q.execute(index.createFts) ||
                !q.execute(std::string("INSERT INTO ") + index.fts + "(" + index.fts +
                           ") VALUES('rebuild');") ||
                !ExecAll(q, ForeignIndexWriteTriggers(index)) || !tx.Commit()) {
                known[i]->store(-1);
                return false;
            }
            if (created)
                *created = true;
        }
        known[i]->store(1);
    }
    return true;
}

bool Database::check_word_indexes(bool* rebuilt, const std::function<bool()>& going) {
    if (rebuilt)
        *rebuilt = false;
    Lock lock(m_mutex.get(), m_useMutex);
    Query q(*this);
    if (!q.connected())
        return false;
    std::vector<const WordIndex*> present;
    if (has_tag_index())
        present.push_back(&kTagWords);
    if (has_name_index())
        present.push_back(&kNameWords);
    std::vector<bool> agrees;
    int64_t seen = -1;
    const bool read = CompareWordIndexes(q.handle(), present, going, &agrees, &seen);
    if (going && !going())
        return false; // stopped: the indexes stay as they were
    Transaction tx(*this);
    if (!tx.Ok())
        return false;
    // An index that cannot be read to the end is damaged: the rebuild mends that as well.
    for (size_t i = 0; i < present.size(); ++i) {
        if (read && agrees[i])
            continue;
        if (!q.execute(std::string("INSERT INTO ") + present[i]->fts + "(" + present[i]->fts +
                       ") VALUES('rebuild');"))
            return false;
        if (rebuilt)
            *rebuilt = true;
    }
    // Without FTS5 no index can be made; the searches scan then, whatever the count says.
    bool made = false;
    const bool complete = ensure_word_indexes(&made);
    if (rebuilt && made)
        *rebuilt = true;
    // Changes counted after the snapshot stay on the counter for the next comparison.
    if (!ExecAll(q, ForeignChangeCounterStatements(0)) ||
        !q.execute("UPDATE WordIndexState SET ForeignChanges = max(0, ForeignChanges - ?) WHERE ROWID=1;",
                   {std::max<int64_t>(0, seen)}))
        return false;
    return tx.Commit() && complete;
}

bool Database::WordIndexesUsable() {
    // One statement for all a search needs to know, as it runs before every search.
    int64_t foreign = -1;
    dbrows::ReadRows(
        *this,
        "SELECT (SELECT ForeignChanges FROM WordIndexState WHERE ROWID=1), "
        "EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='TagsFts'), "
        "EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='ImagesFts');",
        {}, false, [&](const Query& q) {
            foreign = q.is_null(0) ? -1 : q.get_int64(0);
            // Only what is there is noted: an index this object ignores stays ignored.
            for (auto [known, column] : {std::pair{&m_tagIndex, 1}, std::pair{&m_nameIndex, 2}}) {
                int unknown = -1;
                if (q.get_int(column) == 1)
                    known->compare_exchange_strong(unknown, 1);
            }
            return false;
        });
    m_sawForeignChanges.store(foreign != 0);
    return foreign == 0;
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

bool Database::index_file_name(int64_t rowid, const std::string& name) {
    if (!has_name_index())
        return true;
    return Exec("INSERT INTO ImagesFts(rowid, Folded) VALUES(?, ?);", {rowid, platform::FoldCase(name)},
                true);
}

bool Database::unindex_file_name(int64_t rowid) {
    if (!has_name_index())
        return true;
    return Exec(
        "INSERT INTO ImagesFts(ImagesFts, rowid, Folded) SELECT 'delete', ROWID, pv_fold(FileName) FROM "
        "Images WHERE ROWID=?;",
        {rowid}, true);
}
