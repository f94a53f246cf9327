/*
 * Supplies the parts of the search's trigram word indexes: each index's view and FTS5 table, the
 * pv_fold function the views call, the counter and triggers that record other programs' writes,
 * and the FTS5 query made from folded words. CompareWordIndexes checks an index against its rows
 * without writing: it sums a hash of every (trigram, row) entry and every row size the index
 * holds, read through fts5vocab and the _docsize table, and compares that with the same sums made
 * by running the trigram tokenizer over each folded text of the view.
 */
#include "index/TagIndex.h"

#include "platform/CaseFold.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// The view folds each text as it is read, so the index holds folded trigrams while Tags keeps the
// text as written; detail='none' keeps no positions, only which rows hold a trigram.
const WordIndex kTagWords = {
    "TagsFts", "TagsFolded", "TagId",
    "CREATE VIEW IF NOT EXISTS TagsFolded AS SELECT ROWID AS TagId, pv_fold(TagText) AS Folded FROM Tags;",
    "CREATE VIRTUAL TABLE IF NOT EXISTS TagsFts USING fts5(Folded, content='TagsFolded', "
    "content_rowid='TagId', tokenize='trigram case_sensitive 1', detail='none');"};

const WordIndex kNameWords = {
    "ImagesFts", "ImagesFolded", "ImageId",
    "CREATE VIEW IF NOT EXISTS ImagesFolded AS SELECT ROWID AS ImageId, pv_fold(FileName) AS Folded FROM "
    "Images;",
    "CREATE VIRTUAL TABLE IF NOT EXISTS ImagesFts USING fts5(Folded, content='ImagesFolded', "
    "content_rowid='ImageId', tokenize='trigram case_sensitive 1', detail='none');"};

const char* const kReadForeignChanges = "SELECT ForeignChanges FROM WordIndexState WHERE ROWID=1;";

namespace {

// Each change of a row by another program adds one; plain SQL, so any program can run it.
std::vector<std::string> CountingTriggers(const std::string& table) {
    // SQLite triggers fire once per row, so a statement changing ten rows adds ten; each table
    // gets three, named e.g. TagsForeignInsert.
    std::vector<std::string> statements;
    const std::pair<const char*, const char*> events[] = {
        {"Insert", "INSERT"}, {"Update", "UPDATE"}, {"Delete", "DELETE"}};
    for (const auto& [name, event] : events)
        statements.push_back("CREATE TRIGGER IF NOT EXISTS " + table + "Foreign" + name + " AFTER " + event +
                             " ON " + table +
                             " BEGIN UPDATE WordIndexState SET ForeignChanges = ForeignChanges + 1; END;");
    return statements;
}

} // namespace

std::vector<std::string> ForeignChangeCounterStatements(int64_t initial) {
    // INSERT OR IGNORE keeps a count already in the file; initial only sets the row when it is
    // first made.
    std::vector<std::string> statements = {
        "CREATE TABLE IF NOT EXISTS WordIndexState (ROWID INTEGER PRIMARY KEY, ForeignChanges integer);",
        "INSERT OR IGNORE INTO WordIndexState (ROWID, ForeignChanges) VALUES (1, " + std::to_string(initial) +
            ");"};
    for (const char* table : {"Tags", "Images"}) {
        for (std::string& trigger : CountingTriggers(table))
            statements.push_back(std::move(trigger));
    }
    return statements;
}

std::vector<std::string> ForeignIndexWriteTriggers(const WordIndex& index) {
    // The FTS5 table's _data table holds its segments, so a write to the index, e.g. to
    // TagsFts_data, is counted like a row change.
    return CountingTriggers(std::string(index.fts) + "_data");
}

namespace {

// Trigrams beyond these add little to the choice of candidates and cost query time.
constexpr size_t kMaxTrigrams = 24;

void FoldFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    // A NULL text gives NULL; an exception from folding is reported to SQLite as lack of memory
    // instead of crossing into its C code.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    try {
        const std::string folded =
            platform::FoldCase(std::string_view(text, size_t(sqlite3_value_bytes(argv[0]))));
        sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

// Example: 0xE2 leads a 3-byte character; 0xC0, 0xC1 and 0xF5 upward are refused, as valid UTF-8
// never starts a character with them.
size_t Utf8Length(unsigned char lead) {
    if (lead >= 0x01 && lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF5)
        return 4;
    return 0; // a zero byte, a continuation byte or a byte UTF-8 never uses
}

// The characters of a valid UTF-8 text, each as its bytes; false for anything else.
bool SplitCharacters(const std::string& text, std::vector<std::string_view>& chars) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8Length(static_cast<unsigned char>(text[i]));
        // A character cut off by the end of the text, or a byte that cannot lead one, makes the
        // whole text unusable.
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        chars.push_back(std::string_view(text).substr(i, length));
        i += length;
    }
    return true;
}

// "t1" AND "t2" ... over the word's trigrams; empty when it has none.
std::string TrigramsOf(const std::string& word) {
    std::vector<std::string_view> chars;
    // Fewer than three characters give no trigram, so such a word cannot use the index.
    if (!SplitCharacters(word, chars) || chars.size() < 3)
        return {};
    std::set<std::string> seen;
    std::string query;
    // Example: "abcd" gives "abc" AND "bcd"; "aaaa" gives "aaa" once, as repeats are skipped; at
    // most 24 distinct trigrams are taken.
    for (size_t i = 0; i + 3 <= chars.size() && seen.size() < kMaxTrigrams; ++i) {
        std::string trigram;
        for (size_t k = i; k < i + 3; ++k)
            trigram += chars[k];
        if (!seen.insert(trigram).second)
            continue;
        std::string quoted = "\"";
        // A double quote inside a trigram is doubled, as FTS5 strings require.
        for (char c : trigram)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        query += query.empty() ? quoted : " AND " + quoted;
    }
    return query;
}

} // namespace

void RegisterFoldFunction(sqlite3* db) {
    // SQLITE_INNOCUOUS lets the function run inside the views even when the connection does not
    // trust the schema; SQLITE_DETERMINISTIC says a text always folds the same.
    sqlite3_create_function_v2(db, "pv_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, FoldFunction, nullptr, nullptr, nullptr);
}

std::string TagIndexQuery(const std::string& foldedWord, const std::string& otherFoldedWord) {
    const std::string first = TrigramsOf(foldedWord);
    // A word that cannot use the index makes the whole query empty, since an OR over the other
    // word alone would miss texts holding only this one; equal words give one group.
    if (first.empty() || foldedWord == otherFoldedWord)
        return first;
    const std::string second = TrigramsOf(otherFoldedWord);
    if (second.empty())
        return {};
    return "(" + first + ") OR (" + second + ")";
}

namespace {

// Scrambles the bits so that close row ids and hashes give unrelated 64-bit values, making chance
// equality of different sums unlikely.
uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The entries of one side, summed so that the order they come in does not matter.
struct EntrySum {
    // Unsigned addition wraps, so the sum is the same in any order; count also tells apart sets of
    // different sizes.
    uint64_t sum = 0;
    uint64_t count = 0;
    void Add(int64_t rowid, std::string_view term) {
        sum += Mix(std::hash<std::string_view>{}(term) ^ Mix(uint64_t(rowid)));
        ++count;
    }
    // The row itself with its number of trigrams, as the index's table of row sizes holds it.
    void AddRow(int64_t rowid, uint64_t size) {
        // Row sizes are mixed along another path than Add's, so a size entry does not coincide
        // with a trigram entry.
        sum += Mix(Mix(uint64_t(rowid) ^ 0x5bd1e995u) + size);
        ++count;
    }
    bool operator==(const EntrySum&) const = default;
};

struct StatementDeleter {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return Statement(stmt);
}

std::string_view TextColumn(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(stmt, column))) : std::string_view();
}

// The size of the one column, in SQLite's variable-length integer form.
bool ReadVarint(const unsigned char* bytes, size_t length, uint64_t& value) {
    // Big-endian, 7 bits per byte while the high bit is set, and a ninth byte gives all 8 bits.
    // Example: 0x81 0x05 gives (1 << 7) | 5 = 133. False when the bytes end first.
    value = 0;
    for (size_t i = 0; i < length && i < 9; ++i) {
        if (i == 8) {
            value = (value << 8) | bytes[i];
            return true;
        }
        value = (value << 7) | (bytes[i] & 0x7F);
        if (!(bytes[i] & 0x80))
            return true;
    }
    return false;
}

std::string VocabularyTable(const WordIndex& index) {
    return std::string("temp.pv_") + index.fts + "_vocab";
}

bool SumIndexEntries(sqlite3* db, const WordIndex& index, const std::function<bool()>& going, EntrySum& sum) {
    // With detail='none' the instance vocabulary gives one row per trigram per row id, matching
    // what Add gets from the view's side.
    Statement stmt = Prepare(db, ("SELECT term, doc FROM " + VocabularyTable(index) + ";").c_str());
    if (!stmt)
        return false;
    int rc;
    int64_t lastRow = 0;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const int64_t rowid = sqlite3_column_int64(stmt.get(), 1);
        // going is asked only when the row id changes, not at each of a row's trigrams.
        if (rowid != lastRow && going && !going())
            return false;
        lastRow = rowid;
        sum.Add(rowid, TextColumn(stmt.get(), 0));
    }
    if (rc != SQLITE_DONE)
        return false;
    stmt = Prepare(db, (std::string("SELECT id, sz FROM ") + index.fts + "_docsize;").c_str());
    if (!stmt)
        return false;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        uint64_t size = 0;
        if (!ReadVarint(static_cast<const unsigned char*>(sqlite3_column_blob(stmt.get(), 1)),
                        size_t(sqlite3_column_bytes(stmt.get(), 1)), size))
            return false;
        sum.AddRow(sqlite3_column_int64(stmt.get(), 0), size);
    }
    return rc == SQLITE_DONE;
}

// The tokenizer the index was made with, so each text is cut exactly as the index cut it.
class Trigrams {
public:
    explicit Trigrams(sqlite3* db) {
        fts5_api* api = nullptr;
        // SELECT fts5(?1) writes the FTS5 API pointer into the bound pointer, SQLite's way to
        // reach that API.
        Statement stmt = Prepare(db, "SELECT fts5(?1);");
        if (!stmt || sqlite3_bind_pointer(stmt.get(), 1, &api, "fts5_api_ptr", nullptr) != SQLITE_OK)
            return;
        sqlite3_step(stmt.get());
        void* userData = nullptr;
        if (!api || api->xFindTokenizer(api, "trigram", &userData, &m_tokenizer) != SQLITE_OK)
            return;
        const char* args[] = {"case_sensitive", "1"};
        if (m_tokenizer.xCreate(userData, args, 2, &m_made) != SQLITE_OK)
            m_made = nullptr;
    }
    ~Trigrams() {
        if (m_made)
            m_tokenizer.xDelete(m_made);
    }
    Trigrams(const Trigrams&) = delete;
    Trigrams& operator=(const Trigrams&) = delete;

    bool Ok() const { return m_made != nullptr; }

    struct Cut {
        std::unordered_set<std::string> distinct; // the index keeps each trigram once per row
        uint64_t count = 0;                       // all of them, as the row's size counts them
    };
    bool Split(std::string_view text, Cut& out) {
        out.distinct.clear();
        out.count = 0;
        if (text.empty())
            return true;
        auto add = [](void* context, int, const char* token, int length, int, int) {
            auto* cut = static_cast<Cut*>(context);
            cut->distinct.emplace(token, size_t(length));
            ++cut->count;
            return SQLITE_OK;
        };
        return m_tokenizer.xTokenize(m_made, &out, FTS5_TOKENIZE_DOCUMENT, text.data(), int(text.size()),
                                     add) == SQLITE_OK;
    }

private:
    fts5_tokenizer m_tokenizer{};
    Fts5Tokenizer* m_made = nullptr;
};

bool SumRowEntries(sqlite3* db, const WordIndex& index, const std::function<bool()>& going, EntrySum& sum) {
    Trigrams trigrams(db);
    Statement stmt =
        Prepare(db, (std::string("SELECT ") + index.viewId + ", Folded FROM " + index.view + ";").c_str());
    if (!trigrams.Ok() || !stmt)
        return false;
    Trigrams::Cut cut;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (going && !going())
            return false;
        const int64_t rowid = sqlite3_column_int64(stmt.get(), 0);
        if (!trigrams.Split(TextColumn(stmt.get(), 1), cut))
            return false;
        // The index keeps a trigram once per row, so repeats count once as entries but all of them
        // in the row size.
        for (const std::string& term : cut.distinct)
            sum.Add(rowid, term);
        sum.AddRow(rowid, cut.count);
    }
    return rc == SQLITE_DONE;
}

} // namespace

bool CompareWordIndexes(sqlite3* db, const std::vector<const WordIndex*>& indexes,
                        const std::function<bool()>& going, std::vector<bool>* agrees,
                        int64_t* foreignChanges) {
    // Every index counts as disagreeing and the count as unknown until the reads end.
    agrees->assign(indexes.size(), false);
    *foreignChanges = -1;
    // The indexes' entries come through vocabulary tables in the connection's own temporary schema:
    // nothing is written to the file.
    for (const WordIndex* index : indexes) {
        const std::string vocab = "CREATE VIRTUAL TABLE IF NOT EXISTS " + VocabularyTable(*index) +
                                  " USING fts5vocab(main, " + index->fts + ", instance);";
        if (sqlite3_exec(db, vocab.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    // Everything from one snapshot: writes that come meanwhile change rows and indexes together, or
    // add to the count.
    if (sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    bool read = true;
    // When the counter table is missing the statement does not prepare and the comparison goes on
    // with -1; a table with no row also leaves -1.
    if (Statement count = Prepare(db, kReadForeignChanges)) {
        const int rc = sqlite3_step(count.get());
        if (rc == SQLITE_ROW)
            *foreignChanges = sqlite3_column_int64(count.get(), 0);
        read = rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    for (size_t i = 0; read && i < indexes.size(); ++i) {
        EntrySum index, rows;
        // A failed read ends the loop, and the indexes after it keep false.
        read = SumRowEntries(db, *indexes[i], going, rows) && SumIndexEntries(db, *indexes[i], going, index);
        (*agrees)[i] = read && index == rows;
    }
    // COMMIT ends the read transaction in every case, a failed read included.
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    return read;
}
