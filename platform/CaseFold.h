#pragma once

#include <string>
#include <string_view>

namespace platform {

// The case-folded form of a UTF-8 text, for comparisons that ignore case in
// every script
// ("Ö" and "ö", "Σ" and "ς" fold alike). Bytes that are not valid UTF-8 are
// kept as they are.
std::string FoldCase(std::string_view utf8);

// True when the text has only ASCII bytes, whose folding is plain A-Z
// lower-casing.
bool IsAscii(std::string_view text);

} // namespace platform
