#pragma once

#include <string>
#include <string_view>

// The word a matcher pattern searches for: its text after the first '%' up to
// the last '%' (or its end), case-folded; empty without a '%'. A '%' inside the word is a character.
std::string FoldedPatternWord(const char* pattern);

// True when the case-folded word occurs in the text, whatever the text's case;
// an empty word occurs in every text.
bool ContainsFoldedWord(std::string_view foldedWord, std::string_view text);
