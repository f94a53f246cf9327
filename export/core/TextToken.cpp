/*
 * Splits note text into runs of plain text, links and line breaks in one left-to-right pass.
 * Splitter builds the current run in m_cur and remembers where the last blank or line feed was.
 * Each character extends m_cur, closes it and starts a run of the other kind, or emits a line
 * break. SplitTextAndLinks clears the output before the pass.
 */
#include "export/core/TextToken.h"

#include <array>
#include <cctype>
#include <string_view>

namespace {

// Matched without case against these lower-case entries, so each entry must stay lower case.
constexpr std::array<std::string_view, 5> kLinkPrefixes = {"www.", "http:", "ftp:", "https:", "mailto:"};
constexpr std::array<std::string_view, 9> kLinkEnds = {" ", "\t", ", ", "\n", ". ", ">", "<", "\"", "'"};

bool StartsAtNoCase(const std::string& text, size_t at, std::string_view prefix) {
    // Callers pass an at below the size, so the subtraction cannot wrap.
    if (text.size() - at < prefix.size())
        return false;
    for (size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[at + k])) != prefix[k])
            return false;
    return true;
}

template <size_t N>
bool AnyStartsAt(const std::string& text, size_t at, const std::array<std::string_view, N>& list) {
    for (std::string_view s : list)
        if (StartsAtNoCase(text, at, s))
            return true;
    return false;
}

class Splitter {
public:
    Splitter(const std::string& text, std::vector<TextToken>& runs) : m_text(text), m_runs(runs) {}

    void Run() {
        for (size_t i = 0; i < m_text.size(); ++i) {
            const char c = m_text[i];
            // CRLF counts as one break, and so does a lone LF; a lone CR stays in the current run.
            if (c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') {
                ++i;
                LineBreak(i);
            } else if (c == '\n') {
                LineBreak(i);
            } else if (m_cur.kind == TextToken::Plain) {
                Plain(i);
            } else {
                InLink(i);
            }
        }
        // The last run is pushed even when empty, so an empty text still yields one run.
        m_runs.push_back(m_cur);
    }

private:
    void PushIfNotEmpty() {
        if (!m_cur.text.empty())
            m_runs.push_back(m_cur);
    }

    void LineBreak(size_t lfPos) {
        PushIfNotEmpty();
        m_runs.push_back({"\r\n", TextToken::LineBreak, false});
        m_cur = {};
        // A line feed counts as a blank for the name in front of an '@'.
        m_lastSpace = static_cast<long long>(lfPos);
    }

    bool StartsMail(size_t i) const {
        // At least one character must lie between the last blank and the '@', and a non-blank must
        // follow it: "x @y" and "x@ y" stay plain.
        return static_cast<long long>(i) - m_lastSpace > 1 && i + 1 < m_text.size() && m_text[i + 1] != ' ';
    }

    void Plain(size_t i) {
        const char c = m_text[i];
        if (c == ' ')
            m_lastSpace = static_cast<long long>(i);
        if (c == '@' && StartsMail(i)) {
            // The name before "@" only ever comes from the current run's own tail.
            size_t n = static_cast<size_t>(static_cast<long long>(i) - m_lastSpace - 1);
            n = std::min(n, m_cur.text.size());
            std::string name = m_cur.text.substr(m_cur.text.size() - n);
            m_cur.text.resize(m_cur.text.size() - n);
            // The rest is pushed even when empty, unlike at a link start, which uses
            // PushIfNotEmpty.
            m_runs.push_back(m_cur);
            m_cur = {name + "@", TextToken::Link, true};
        } else if (AnyStartsAt(m_text, i, kLinkPrefixes)) {
            PushIfNotEmpty();
            // The link starts with its first character only; InLink appends the rest.
            m_cur = {std::string(1, c), TextToken::Link, false};
        } else {
            m_cur.text += c;
        }
    }

    void InLink(size_t i) {
        const char c = m_text[i];
        if (AnyStartsAt(m_text, i, kLinkEnds)) {
            // A blank that ends a link is recorded, so a mail name after it starts behind it.
            if (c == ' ')
                m_lastSpace = static_cast<long long>(i);
            m_runs.push_back(m_cur);
            // The ending character opens the new plain run; of ", " only the comma is taken here,
            // and the blank is read next as plain text.
            m_cur = {std::string(1, c), TextToken::Plain, false};
        } else {
            m_cur.text += c;
        }
    }

    const std::string& m_text;
    std::vector<TextToken>& m_runs;
    TextToken m_cur;
    long long m_lastSpace = -1;
};

} // namespace

bool SplitTextAndLinks(const std::string& text, std::vector<TextToken>& runs) {
    runs.clear();
    Splitter(text, runs).Run();
    // Always true; the result is only in runs.
    return true;
}
