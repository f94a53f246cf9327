#pragma once

#include <string>
#include <string_view>

// Texts that come from pictures and from the index are shown as plain text: these helpers make
// them safe to show. Tab, CR and LF stay; every other control character, and every byte that is
// not part of a well-formed UTF-8 sequence, becomes U+FFFD.
std::string DisplayTextFromUtf8(std::string_view bytes);
// The same for bytes in Latin-1 (every byte is a character).
std::string DisplayTextFromLatin1(std::string_view bytes);
