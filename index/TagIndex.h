#pragma once

// The word indexes of the search: FTS5 tables with the trigram tokenizer over texts folded by
// platform::FoldCase, the folding the search's matchers use. One covers the Tags texts (tags,
// captions and comments), one the pictures' file names. Neither holds a copy of its texts: each one's
// content is a view over its table. The search asks them for candidate rows only; the matchers still
// decide every hit.
//
// The program keeps both in step with their rows in the statements that write the rows. Another
// program writing the file does not: triggers of the file count each row it changes in Tags, Images
// or either index into WordIndexState.ForeignChanges. The program's own connections run with the
// file's triggers switched off (Database::OpenConnection), so only other programs' writes count. While
// the count is not 0 the search scans the rows, and a worker compares the indexes with the rows,
// rebuilds the ones that disagree and takes the count it saw back off.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

// One word index: the FTS5 table, the view it takes its content from and the table of its rows.
struct WordIndex {
    const char* fts;        // the FTS5 table, e.g. "TagsFts"
    const char* view;       // its content: row id and folded text
    const char* viewId;     // the view's column of row ids
    const char* createView; // statements that make the view and the table
    const char* createFts;
};
extern const WordIndex kTagWords;  // Tags.TagText
extern const WordIndex kNameWords; // Images.FileName

// Registers pv_fold(text) on a connection; the views of the indexes need it.
void RegisterFoldFunction(sqlite3* db);

// The FTS5 query that matches every text whose folded form holds one of the folded words (each
// word's trigrams, all required). Empty when some word cannot use the index: fewer than three
// characters, or not valid UTF-8.
std::string TagIndexQuery(const std::string& foldedWord, const std::string& otherFoldedWord);

// The table of the count of other programs' changes, its one row (ForeignChanges = initial) and the
// triggers of the Tags and Images rows that add to it.
std::vector<std::string> ForeignChangeCounterStatements(int64_t initial);
// The triggers that count other programs' writes to an index (its segment table changes with each).
std::vector<std::string> ForeignIndexWriteTriggers(const WordIndex& index);
// The count of other programs' changes; -1 when it cannot be read (no counter: unknown).
extern const char* const kReadForeignChanges;

// Compares each index with the rows of its view in one read transaction, so writers never wait on
// it: every (trigram, row) entry and every row size an index holds against those the trigram
// tokenizer makes of each folded text, as sums of the entries' hashes. (*agrees)[i] tells the outcome
// for indexes[i]; *foreignChanges the count of other programs' changes in the same snapshot (-1 when
// there is none). False when they could not be read to the end (a damaged index, or `going` returned
// false: it is asked between rows).
bool CompareWordIndexes(sqlite3* db, const std::vector<const WordIndex*>& indexes,
                        const std::function<bool()>& going, std::vector<bool>* agrees,
                        int64_t* foreignChanges);
