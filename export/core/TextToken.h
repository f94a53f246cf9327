#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One run of a note text: plain text, a link (web or e-mail address) or a line break.
struct TextToken {
    enum Kind : int32_t { Plain = 0, Link = 1, LineBreak = 2 };

    std::string text; // UTF-8; CR LF for a line break
    int32_t kind = Plain;
    bool mail = false; // an e-mail address written without a scheme

    friend bool operator==(const TextToken&, const TextToken&) = default;
};

// Splits a text into its runs, in text order. An empty text gives one empty plain run.
bool SplitTextAndLinks(const std::string& text, std::vector<TextToken>& runs);
