#include "index/CFilesDB.h"
#include "index/DatabaseRows.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <unordered_set>

namespace {

constexpr const char* kVersionRowPath = "dbversion\\version";

bool Stopped(const std::atomic<int32_t>* stop) {
    return stop && stop->load() != 0;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return text;
}

// A LIKE pattern that finds the word anywhere, its own '%', '_' and '\' taken literally.
std::string ContainsPattern(const std::string& word) {
    std::string pattern = "%";
    for (char c : word) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// SQL function deciding the tag pass's comparisons: pv_tagmatch(pattern, text).
void TagMatchFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    TagTextMatchFn match = g_pfnTagTextMatch.load();
    if (!match)
        match = MatchTagText;
    sqlite3_result_int(context, match(pattern, text) ? 1 : 0);
}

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
    const std::string word = AsciiLower(text);
    if (mode == 99)
        return search_history_extra(word, stop, callback, userData);
    const bool historyPass = mode > 99;
    if (historyPass)
        mode -= 100;
    bool result;
    if (mode == 1 || mode == 3 || mode == 5) {
        result = search_tag_text(word, {}, stop, callback, userData, mode);
    } else {
        const bool remember = (mode == 2 || mode == 4 || mode == 7) && !word.empty();
        std::vector<AlbumLinkRecord> found;
        auto onRow = [&](const Query& q) {
            if (Stopped(stop))
                return false;
            if (q.get_int(2) & kImageExcluded)
                return true;
            const std::string path = q.get_text(1);
            if (path == kVersionRowPath)
                return true;
            callback(path.c_str(), q.get_int(0), 0, userData);
            if (remember)
                found.push_back(AlbumLinkRecord{q.get_int(0), 0, 0, 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        };
        if (word.empty())
            result = dbrows::ReadRows(*this, "select ROWID, FilePath, Flags from Images ORDER BY ROWID;", {},
                                      true, onRow);
        else
            result = dbrows::ReadRows(*this,
                                      "select ROWID, FilePath, Flags from Images where FileName like ? "
                                      "ESCAPE '\\' ORDER BY ROWID;",
                                      {ContainsPattern(word)}, true, onRow);
        if (result && remember && !Stopped(stop))
            result = search_tag_text(word, found, stop, callback, userData, mode);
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
    std::unordered_set<int32_t> reported;
    for (const AlbumLinkRecord& rec : found)
        reported.insert(rec.AlbumId);
    const bool commentsOnly = mode == 3 || mode == 4;
    std::string sql = "select ImageId, Flags from Tags where ";
    if (commentsOnly)
        sql += "Flags=256 AND ";
    // An empty word matches every text, as '%%' would.
    sql += text.empty() ? "TagText LIKE '%%'" : "pv_tagmatch(?, TagText)";
    sql += " ORDER BY ImageId;";

    Lock lock(m_mutex.get(), m_useMutex);
    Query q(*this);
    sqlite3* handle = q.handle();
    if (!handle) {
        CountError();
        return false;
    }
    sqlite3_create_function_v2(handle, "pv_tagmatch", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               TagMatchFunction, nullptr, nullptr, nullptr);
    bool ok = text.empty() ? q.get_result(sql) != nullptr : q.get_result(sql, {"%" + text + "%"}) != nullptr;
    int32_t previous = 0;
    while (ok && !Stopped(stop) && q.next_row()) {
        const int32_t id = q.get_int(0);
        const int32_t flags = q.get_int(1);
        if (id == 0 || id == previous || (mode < 3 && flags == kTagRowComment))
            continue;
        previous = id;
        if (reported.count(id))
            continue;
        ReportImage(*this, id, callback, userData);
    }
    ok = ok && !q.failed();
    q.close_result();
    sqlite3_create_function_v2(handle, "pv_tagmatch", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    if (!ok)
        CountError();
    return ok;
}

bool Database::search_history_extra(const std::string& text, const std::atomic<int32_t>* stop,
                                    SearchHitCallback callback, void* userData) {
    if (text.empty() || !callback || !userData)
        return false;
    std::vector<int32_t> ids;
    // The rows are collected first, so no statement is open while the callbacks run.
    bool ok = dbrows::ReadRows(*this,
                               "select ImageId, Flags from History where Extra like ? ESCAPE '\\' "
                               "ORDER BY ROWID;",
                               {ContainsPattern(text)}, true, [&](const Query& q) {
                                   ids.push_back(q.get_int(0));
                                   return true;
                               });
    for (int32_t id : ids) {
        if (Stopped(stop))
            break;
        ReportImage(*this, id, callback, userData);
    }
    return ok;
}
