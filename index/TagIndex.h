#pragma once

// The full-text index of the Tags texts (tags, captions and comments): an FTS5 table with the
// trigram tokenizer over each text folded by platform::FoldCase, the folding the tag matcher uses.
// It holds no copy of the texts: its content is the view TagsFolded over Tags. The search asks it
// for candidate rows only; MatchTagText still decides every hit.

#include <functional>
#include <string>

struct sqlite3;

// Registers pv_fold(text) on a connection; the view of the index needs it.
void RegisterFoldFunction(sqlite3* db);

// The FTS5 query that matches every text whose folded form holds one of the folded words (each
// word's trigrams, all required). Empty when some word cannot use the index: fewer than three
// characters, or not valid UTF-8.
std::string TagIndexQuery(const std::string& foldedWord, const std::string& otherFoldedWord);

// Compares the index with the rows of its view in one read transaction, so writers never wait on it:
// every (trigram, row) entry and every row size the index holds against those the trigram tokenizer
// makes of each folded text, as sums of the entries' hashes. *agrees tells the outcome; false when it could not be read
// to the end (a damaged index, or `going` returned false: it is asked between rows).
bool CompareTagIndex(sqlite3* db, const std::function<bool()>& going, bool* agrees);

// Statements that make the index and its view.
extern const char* const kCreateTagsFoldedView;
extern const char* const kCreateTagsFts;
