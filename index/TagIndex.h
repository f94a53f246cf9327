#pragma once

// The full-text index of the Tags texts (tags, captions and comments): an FTS5 table with the
// trigram tokenizer over each text folded by platform::FoldCase, the folding the tag matcher uses.
// It holds no copy of the texts: its content is the view TagsFolded over Tags. The search asks it
// for candidate rows only; MatchTagText still decides every hit.

#include <string>

struct sqlite3;

// Registers pv_fold(text) on a connection; the view of the index needs it.
void RegisterFoldFunction(sqlite3* db);

// The FTS5 query that matches every text whose folded form holds one of the folded words (each
// word's trigrams, all required). Empty when some word cannot use the index: fewer than three
// characters, or not valid UTF-8.
std::string TagIndexQuery(const std::string& foldedWord, const std::string& otherFoldedWord);

// Statements that make the index and its view.
extern const char* const kCreateTagsFoldedView;
extern const char* const kCreateTagsFts;
