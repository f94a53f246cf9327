#pragma once

#include <QUrl>
#include <string>
#include <vector>

// One run of a tag text: plain text, a link (web or e-mail address) or a line break.
struct TextToken {
    enum Kind : int32_t { Plain = 0, Link = 1, LineBreak = 2 };

    std::string text; // UTF-8; CR LF for a line break
    int32_t kind = Plain;
    bool mail = false; // an e-mail address written without a scheme

    friend bool operator==(const TextToken&, const TextToken&) = default;
};

// Splits a text into its runs, in text order. An empty text gives one empty plain run.
bool SplitTextAndLinks(const std::string& text, std::vector<TextToken>& runs);

// The address a link run opens: only http, https, ftp and mailto ("www." is read as http://).
// Empty for anything else, so that a link can never name a local file or a program.
QUrl LinkTargetUrl(const TextToken& token);
