#include "index/TagTextMatch.h"

#include "index/CFilesDB.h"
#include "platform/CaseFold.h"

#include <algorithm>
#include <cstring>

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

} // namespace

std::string FoldedPatternWord(const char* pattern) {
    const char* start = pattern ? std::strchr(pattern, '%') : nullptr;
    if (!start)
        return {};
    // the searched text is the whole of what the pattern wraps: a '%' inside it is a character
    const char* end = std::strrchr(start + 1, '%');
    return platform::FoldCase(
        std::string_view(start + 1, end ? size_t(end - start - 1) : std::strlen(start + 1)));
}

bool ContainsFoldedWord(std::string_view foldedWord, std::string_view text) {
    if (foldedWord.empty())
        return true;
    if (platform::IsAscii(text)) {
        // Most tag texts are plain ASCII: compare in place, no folded copy.
        const auto at = std::search(text.begin(), text.end(), foldedWord.begin(), foldedWord.end(),
                                    [](char t, char w) { return AsciiLower(t) == w; });
        return at != text.end();
    }
    return platform::FoldCase(text).find(foldedWord) != std::string::npos;
}

bool MatchTagText(const char* pattern, const char* text) {
    if (!pattern || !text || !*text)
        return false;
    if (!*pattern)
        return true;
    return ContainsFoldedWord(FoldedPatternWord(pattern), text);
}
