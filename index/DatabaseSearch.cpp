#include "index/CFilesDB.h"
#include "index/DatabaseRows.h"
#include "index/TagIndex.h"
#include "index/TagTextMatch.h"
#include "platform/CaseFold.h"

#include <sqlite3.h>

#include <new>
#include <unordered_set>

namespace {

// Virtual machine steps between looks at the stop flag: a few microseconds of
// work.
constexpr int kStepsBetweenStopChecks = 1000;

bool Stopped(const std::atomic<int32_t>* stop) {
    return stop && stop->load() != 0;
}

// Tag texts keep quotes as backquotes, so the tag pass looks for the word in
// that form in tag rows.
std::string QuotesAsBackquotes(std::string text) {
    for (char& c : text) {
        if (c == '\'' || c == '"')
            c = '`';
    }
    return text;
}

// The matcher's pattern of a word: the word between two '%'.
std::string AsPattern(const std::string& word) {
    std::string pattern(1, '%');
    pattern += word;
    pattern += '%';
    return pattern;
}

void ResultOrNoMemory(sqlite3_context* context, bool (*decide)(sqlite3_context*, sqlite3_value**),
                      sqlite3_value** argv) {
    // Nothing may unwind through SQLite's frames.
    try {
        sqlite3_result_int(context, decide(context, argv) ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

std::string_view ValueText(sqlite3_value* value) {
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// pv_tagmatch(pattern, text): the tag pass's comparison. The pattern is the
// same on every row, so its folded word is kept with the statement and made
// once.
bool DecideTagMatch(sqlite3_context* context, sqlite3_value** argv) {
    const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    TagTextMatchFn match = g_pfnTagTextMatch.load();
    if (match && match != MatchTagText)
        return match(pattern, text);
    if (!pattern || !text || !*text)
        return false;
    if (!*pattern)
        return true;
    auto* word = static_cast<std::string*>(sqlite3_get_auxdata(context, 0));
    if (!word) {
        auto made = std::make_unique<std::string>(FoldedPatternWord(pattern));
        const bool found = ContainsFoldedWord(*made, ValueText(argv[1]));
        sqlite3_set_auxdata(context, 0, made.release(), [](void* p) { delete static_cast<std::string*>(p); });
        return found;
    }
    return ContainsFoldedWord(*word, ValueText(argv[1]));
}

void TagMatchFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    ResultOrNoMemory(context, DecideTagMatch, argv);
}

// pv_contains(folded word, text): the word, taken literally, anywhere in the
// text in any case.
bool DecideContains(sqlite3_context*, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return false;
    return ContainsFoldedWord(ValueText(argv[0]), ValueText(argv[1]));
}

void ContainsFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    ResultOrNoMemory(context, DecideContains, argv);
}

int StopRequested(void* stop) {
    return Stopped(static_cast<const std::atomic<int32_t>*>(stop)) ? 1 : 0;
}

thread_local int t_searchDepth = 0;

// Holds the calling thread's connection for a search: the comparison functions
// are registered on it and a stop interrupts even a statement that is still
// looking for its next row. The outermost one on a thread sets this up and
// takes it down again.
class SearchConnection {
public:
    SearchConnection(Database& db, const std::atomic<int32_t>* stop)
        : m_lock(db.GetMutex(), db.UseMutex()), m_query(db), m_handle(m_query.handle()) {
        if (!m_handle || t_searchDepth++ > 0)
            return;
        m_outermost = true;
        sqlite3_create_function_v2(m_handle, "pv_tagmatch", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   TagMatchFunction, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(m_handle, "pv_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   ContainsFunction, nullptr, nullptr, nullptr);
        if (stop)
            sqlite3_progress_handler(m_handle, kStepsBetweenStopChecks, StopRequested,
                                     const_cast<std::atomic<int32_t>*>(stop));
    }
    ~SearchConnection() {
        if (!m_handle)
            return;
        --t_searchDepth;
        if (!m_outermost)
            return;
        sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
        for (const char* name : {"pv_tagmatch", "pv_contains"})
            sqlite3_create_function_v2(m_handle, name, 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
    }
    SearchConnection(const SearchConnection&) = delete;
    SearchConnection& operator=(const SearchConnection&) = delete;

    bool Ok() const { return m_handle != nullptr; }

private:
    Database::Lock m_lock;
    Query m_query;
    sqlite3* m_handle;
    bool m_outermost = false;
};

// Reports the picture of a Tags or History row, when it is a live picture.
void ReportImage(Database& db, int32_t imageId, SearchHitCallback callback, void* userData) {
    ImageRecord rec;
    if (db.get_image(imageId, rec))
        callback(rec.FilePath.c_str(), imageId, 0, userData);
}

} // namespace

bool Database::search_images(const std::string& text, int mode, const std::atomic<int32_t>* stop,
                             SearchHitCallback callback, void* userData) {
    if (!callback || !userData)
        return false;
    SearchConnection connection(*this, stop);
    if (!connection.Ok()) {
        CountError();
        return false;
    }
    const std::string word = platform::FoldCase(text);
    if (mode == 99)
        return search_history_extra(word, stop, callback, userData);
    const bool historyPass = mode > 99;
    if (historyPass)
        mode -= 100;
    // Asked once, so every pass of the search decides alike.
    const bool useIndex = !word.empty() && WordIndexesUsable();
    bool result;
    if (mode == 1 || mode == 3 || mode == 5) {
        result = TagPass(word, {}, stop, callback, userData, mode, useIndex);
    } else {
        const bool remember = (mode == 2 || mode == 4 || mode == 7) && !word.empty();
        std::vector<AlbumLinkRecord> found;
        auto onRow = [&](const Query& q) {
            if (Stopped(stop))
                return false;
            if (q.get_int(2) & kImageExcluded)
                return true;
            const std::string path = q.get_text(1);
            if (path == dbrows::kVersionRowPath)
                return true;
            callback(path.c_str(), q.get_int(0), 0, userData);
            if (remember)
                found.push_back(AlbumLinkRecord{q.get_int(0), 0, 0, 0});
            return true;
        };
        // Words of three characters or more take their candidate rows from the word index; the
        // matcher still decides each of them, so the hits are those of a full scan.
        const std::string candidates =
            useIndex && has_name_index() ? TagIndexQuery(word, word) : std::string();
        if (word.empty())
            result = dbrows::ReadRows(*this, "select ROWID, FilePath, Flags from Images ORDER BY ROWID;", {},
                                      false, onRow);
        else if (candidates.empty())
            result = dbrows::ReadRows(*this,
                                      "select ROWID, FilePath, Flags from Images "
                                      "where pv_contains(?, FileName) "
                                      "ORDER BY ROWID;",
                                      {word}, false, onRow);
        else
            result = dbrows::ReadRows(*this,
                                      "select ROWID, FilePath, Flags from Images "
                                      "where ROWID IN (SELECT rowid FROM ImagesFts WHERE ImagesFts MATCH ?2) "
                                      "AND pv_contains(?1, FileName) ORDER BY ROWID;",
                                      {word, candidates}, false, onRow);
        if (!result && !Stopped(stop))
            CountError();
        if (result && remember && !Stopped(stop))
            result = TagPass(word, found, stop, callback, userData, mode, useIndex);
    }
    if (historyPass && !Stopped(stop))
        search_history_extra(word, stop, callback, userData);
    return result;
}

bool Database::search_tag_text(const std::string& text, const std::vector<AlbumLinkRecord>& found,
                               const std::atomic<int32_t>* stop, SearchHitCallback callback, void* userData,
                               int mode) {
    if (!callback || !userData)
        return false;
    SearchConnection connection(*this, stop);
    return TagPass(text, found, stop, callback, userData, mode, !text.empty() && WordIndexesUsable());
}

bool Database::TagPass(const std::string& text, const std::vector<AlbumLinkRecord>& found,
                       const std::atomic<int32_t>* stop, SearchHitCallback callback, void* userData, int mode,
                       bool useIndex) {
    if (!callback || !userData)
        return false;
    SearchConnection connection(*this, stop);
    Query q(*this);
    if (!connection.Ok() || !q.connected()) {
        CountError();
        return false;
    }
    std::unordered_set<int32_t> reported;
    for (const AlbumLinkRecord& rec : found)
        reported.insert(rec.AlbumId);
    const bool commentsOnly = mode == 3 || mode == 4;
    // The picture's row comes with each tag row, so a hit costs no statement of its own.
    std::string sql = "select Tags.ImageId, Tags.Flags, Images.FilePath, Images.Flags from Tags "
                      "left join Images on Images.ROWID = Tags.ImageId where ";
    if (commentsOnly)
        sql += "Tags.Flags=256 AND ";
    const std::string folded = platform::FoldCase(text);
    const std::string asStored = AsPattern(folded);
    const std::string asTag = AsPattern(QuotesAsBackquotes(folded));
    // Words of three characters or more take their candidate rows from the word index; the
    // matcher below still decides each of them, so the hits are those of a full scan.
    std::string candidates;
    const TagTextMatchFn match = g_pfnTagTextMatch.load();
    if (useIndex && !text.empty() && (match == nullptr || match == MatchTagText) && has_tag_index())
        candidates = TagIndexQuery(FoldedPatternWord(asStored.c_str()), FoldedPatternWord(asTag.c_str()));
    if (!candidates.empty())
        sql += "Tags.ROWID IN (SELECT rowid FROM TagsFts WHERE TagsFts MATCH ?3) AND ";
    // An empty word matches every text, as '%%' would. Tag texts are stored with quotes as
    // backquotes; captions and comments keep their quotes: each is compared in its own form.
    sql += text.empty() ? "Tags.TagText LIKE '%%'"
                        : "CASE WHEN Tags.Flags & 257 THEN pv_tagmatch(?1, Tags.TagText) "
                          "ELSE pv_tagmatch(?2, Tags.TagText) END";
    sql += " ORDER BY Tags.ImageId;";

    bool ok;
    if (text.empty())
        ok = q.get_result(sql) != nullptr;
    else if (candidates.empty())
        ok = q.get_result(sql, {asStored, asTag}) != nullptr;
    else
        ok = q.get_result(sql, {asStored, asTag, candidates}) != nullptr;
    int32_t previous = 0;
    while (ok && !Stopped(stop) && q.next_row()) {
        const int32_t id = q.get_int(0);
        const int32_t flags = q.get_int(1);
        if (id == 0 || id == previous || (mode < 3 && flags == kTagRowComment))
            continue;
        previous = id;
        // Only live pictures are reported, as get_image would find them.
        if (reported.count(id) || id < 1 || q.is_null(2) || (q.get_int(3) & kImageExcluded) || IsBusy(id))
            continue;
        const std::string path = q.get_text(2);
        callback(path.c_str(), id, 0, userData);
    }
    ok = ok && !q.failed();
    q.close_result();
    if (!ok && !Stopped(stop))
        CountError();
    return ok;
}

bool Database::search_history_extra(const std::string& text, const std::atomic<int32_t>* stop,
                                    SearchHitCallback callback, void* userData) {
    if (text.empty() || !callback || !userData)
        return false;
    SearchConnection connection(*this, stop);
    std::vector<int32_t> ids;
    // The rows are collected first, so no statement is open while the callbacks
    // run.
    bool ok = connection.Ok() && dbrows::ReadRows(*this,
                                                  "select ImageId, Flags from History where "
                                                  "pv_contains(?, Extra) ORDER BY ROWID;",
                                                  {platform::FoldCase(text)}, false, [&](const Query& q) {
                                                      ids.push_back(q.get_int(0));
                                                      return !Stopped(stop);
                                                  });
    if (!ok && !Stopped(stop))
        CountError();
    for (int32_t id : ids) {
        if (Stopped(stop))
            break;
        ReportImage(*this, id, callback, userData);
    }
    return ok;
}
