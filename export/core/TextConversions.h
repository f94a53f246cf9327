#pragma once

#include <string>
#include <string_view>

// Conversions of note texts into HTML for galleries and blog posts. Every function returns a new
// string and leaves its input alone. Texts are UTF-8; only ASCII bytes are ever replaced, so a
// multi-byte character always passes whole.

// The text with a carriage return put before every line feed.
std::string ConvertLineBreaks(const std::string& text);
// Links become anchors that read "[...]", line breaks "<br/>" (or "&lt;br/&gt;" with
// escapedLineBreaks), everything else is encoded with EncodeHtmlChars; forScript escapes for a
// script string first. The href value is encoded too, so a link can never leave its attribute.
std::string NoteTextToHtml(const std::string& text, bool escapedLineBreaks, bool forScript);
// ' " < > \ & # CR LF written as "&#NNN;" with the byte value.
std::string EncodeHtmlChars(const std::string& text);
// "<" "&" ">" as entities; ' " \ each behind a backslash.
std::string EscapeForScript(const std::string& text);
std::string EscapeAmpersands(const std::string& text);
// ' " < > \ & # CR LF each replaced by a blank.
std::string BlankHtmlSpecialChars(const std::string& text);
// The plain runs of the text joined; links and line breaks dropped.
std::string TextWithoutLinks(const std::string& text);
bool HasLinks(const std::string& text);
// The tag texts of a picture's annotation that hold links, as HTML after a "Links:" heading; empty
// when the picture has no annotation or no tag holds a link.
std::string LinksOfNote(const std::string& jpegPath);
// Every ' and " replaced by a backquote.
std::string QuotesToBackquotes(const std::string& text);

// A relative path for an href or src: every byte outside A-Z a-z 0-9 - . _ ~ written as %XX, the
// '/' between segments kept.
std::string PercentEncodePath(const std::string& relativePath);
// The inverse of PercentEncodePath (any %XX decoded); a broken escape is kept as it is.
std::string PercentDecode(const std::string& text);

// True when text starts with prefix, ASCII letters compared without case (prefix in lower case).
bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix);
