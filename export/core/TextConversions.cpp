/*
 * Converts note text into HTML, script-string and URL forms. NoteTextToHtml and the link helpers
 * first split the text into plain, link and line-break runs with SplitTextAndLinks, then treat
 * each run on its own. The byte-level helpers walk the string once and replace or escape single
 * ASCII characters. LinksOfNote loads a picture's note and gathers its tags that hold links.
 */
#include "export/core/TextConversions.h"

#include "annotation/CQuillNote.h"
#include "export/core/TextToken.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// Shared by EncodeHtmlChars and BlankHtmlSpecialChars, so both always change the same bytes.
constexpr std::string_view kSpecial = "'\"<>\\&#\r\n";

bool IsSpecial(char c) {
    return kSpecial.find(c) != std::string_view::npos;
}

std::vector<TextToken> Split(const std::string& text) {
    std::vector<TextToken> runs;
    SplitTextAndLinks(text, runs);
    return runs;
}

std::string LinkHref(const TextToken& run) {
    std::string href = run.mail ? "mailto:" : "";
    if (StartsWithNoCase(run.text, "www."))
        href += "http://";
    return href + run.text;
}

} // namespace

std::string ConvertLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string NoteTextToHtml(const std::string& text, bool escapedLineBreaks, bool forScript) {
    std::string out;
    for (const TextToken& run : Split(text)) {
        if (run.kind == TextToken::LineBreak) {
            out += escapedLineBreaks ? "&lt;br/&gt;" : "<br/>";
        } else if (run.kind == TextToken::Plain) {
            // Plain runs are escaped for a script before the entity encoding; links show only
            // "[...]", never their own text.
            out += EncodeHtmlChars(forScript ? EscapeForScript(run.text) : run.text);
        } else if (forScript) {
            const std::string href = LinkHref(run);
            const std::string scheme = href.substr(0, href.size() - run.text.size());
            // The anchor's angle brackets are written as entities and its quotes behind
            // backslashes, so the whole anchor stays text inside a quoted script string.
            out += "&lt;a href=\\'" + scheme + EscapeForScript(run.text) + "\\'&gt;[...]&lt;/a&gt;";
        } else {
            // The href goes through EncodeHtmlChars, so a quote in the link becomes "&#039;" and
            // cannot close the single-quoted attribute.
            out += "<a href='" + EncodeHtmlChars(LinkHref(run)) + "'>[...]</a>";
        }
    }
    return out;
}

std::string EncodeHtmlChars(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsSpecial(c)) {
            char entity[8];
            // "%.3d" always gives three digits: '&' becomes "&#038;" and a line feed "&#010;";
            // those seven bytes with the terminator fit the buffer.
            std::snprintf(entity, sizeof entity, "&#%.3d;", static_cast<unsigned char>(c));
            out += entity;
        } else {
            out += c;
        }
    }
    return out;
}

std::string EscapeForScript(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
        case '"':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string EscapeAmpersands(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

std::string BlankHtmlSpecialChars(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (IsSpecial(c))
            c = ' ';
    return out;
}

std::string TextWithoutLinks(const std::string& text) {
    std::string out;
    for (const TextToken& run : Split(text))
        if (run.kind == TextToken::Plain)
            out += run.text;
    return out;
}

bool HasLinks(const std::string& text) {
    for (const TextToken& run : Split(text))
        if (run.kind == TextToken::Link)
            return true;
    return false;
}

std::string LinksOfNote(const std::string& jpegPath) {
    CQuillNote note;
    if (!note.LoadFromFile(jpegPath, false))
        return {};
    std::string links;
    for (int32_t i = 0; i < note.GetTagCount(); ++i) {
        TagInfo tag{};
        // Tags that GetTag cannot read are skipped; each tag with a link is followed by "<br/>".
        if (note.GetTag(i, tag) && HasLinks(tag.text))
            links += NoteTextToHtml(tag.text, false, false) + "<br/>";
    }
    return links.empty() ? std::string() : "<br/><b>Links:</b><br/>" + links;
}

std::string QuotesToBackquotes(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\'' || c == '"')
            c = '`';
    return out;
}

std::string PercentEncodePath(const std::string& relativePath) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : relativePath) {
        // Letters, digits, - . _ ~ and / pass; any other byte is written as %XX in upper-case hex,
        // so a space gives "%20" and each byte of a UTF-8 character gets its own escape.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both following characters must be hex digits, in either case: "a%2fb" gives "a/b", while
        // "%G1" or a '%' near the end is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t k = 0; k < lowerPrefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != lowerPrefix[k])
            return false;
    return true;
}
