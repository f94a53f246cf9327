#include "index/TagIndex.h"

#include "platform/CaseFold.h"

#include <sqlite3.h>

#include <set>
#include <string_view>
#include <vector>

const char* const kCreateTagsFoldedView =
    "CREATE VIEW IF NOT EXISTS TagsFolded AS SELECT ROWID AS TagId, pv_fold(TagText) AS Folded FROM Tags;";
const char* const kCreateTagsFts =
    "CREATE VIRTUAL TABLE IF NOT EXISTS TagsFts USING fts5(Folded, content='TagsFolded', "
    "content_rowid='TagId', tokenize='trigram case_sensitive 1', detail='none');";

namespace {

// Trigrams beyond these add little to the choice of candidates and cost query time.
constexpr size_t kMaxTrigrams = 24;

void FoldFunction(sqlite3_context* context, int, sqlite3_value** argv) {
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
    if (!SplitCharacters(word, chars) || chars.size() < 3)
        return {};
    std::set<std::string> seen;
    std::string query;
    for (size_t i = 0; i + 3 <= chars.size() && seen.size() < kMaxTrigrams; ++i) {
        std::string trigram;
        for (size_t k = i; k < i + 3; ++k)
            trigram += chars[k];
        if (!seen.insert(trigram).second)
            continue;
        std::string quoted = "\"";
        for (char c : trigram)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        query += query.empty() ? quoted : " AND " + quoted;
    }
    return query;
}

} // namespace

void RegisterFoldFunction(sqlite3* db) {
    sqlite3_create_function_v2(db, "pv_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                               nullptr, FoldFunction, nullptr, nullptr, nullptr);
}

std::string TagIndexQuery(const std::string& foldedWord, const std::string& otherFoldedWord) {
    const std::string first = TrigramsOf(foldedWord);
    if (first.empty() || foldedWord == otherFoldedWord)
        return first;
    const std::string second = TrigramsOf(otherFoldedWord);
    if (second.empty())
        return {};
    return "(" + first + ") OR (" + second + ")";
}
