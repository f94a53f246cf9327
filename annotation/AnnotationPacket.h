#pragma once

#include "annotation/GdiRecords.h"

#include <cstdint>
#include <string>
#include <string_view>

// The annotation packet: an RDF/XML text in the pvx: vocabulary kept in a JPEG APP9 segment.

// Namespace of the vocabulary (readers never check it) and of RDF itself.
inline constexpr const char* kPvxNamespaceUri = "http://plumavista.org/ns/pvx/1.0/";
inline constexpr const char* kRdfNamespaceUri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Version written into every packet.
inline constexpr int32_t kPacketVersion = 7;
// Largest body an APP9 segment can hold.
inline constexpr size_t kPacketMaxBytes = 65533;
// An edit that makes the packet text this long or longer is refused or reported.
inline constexpr size_t kPacketEditLimit = 65536;

// Default style colours (0x00BBGGRR).
inline constexpr COLORREF kDefaultCaptionColor = 0xC8FFC8;
inline constexpr COLORREF kDefaultCaptionTextColor = 0;
inline constexpr COLORREF kDefaultCalloutColor = 0;
inline constexpr COLORREF kDefaultMatteColor = 0xFFFFFF;
inline constexpr COLORREF kDefaultTagColor = 0xAAFFFF;
inline constexpr COLORREF kDefaultTagTextColor = 0;

// True when an APP9 body holds this system's packet: after an optional byte order mark, white space
// and XML declaration it starts with the rdf:RDF element, and it declares the pvx: namespace. Other
// programs' APP9 data is never taken for the packet. The body ends at its first zero byte.
bool IsNotePacket(std::string_view body);

// Escapes a UTF-8 text for pvx:name and pvx:cap_text. CR (with a LF after it) becomes "&lt;br&gt;";
// the parser drops backslashes, so they are stored as a character reference.
std::string EscapeNoteText(std::string_view text);
// Reverses EscapeNoteText; an '&' that starts no known reference is dropped.
std::string UnescapeNoteText(std::string_view text);
// Tag texts are stored without apostrophes and double quotes: both become backticks.
std::string ReplaceQuotesWithBackticks(std::string_view text);

// "#rrggbb": the colour with red and blue exchanged, so the text reads as web notation.
std::string FormatNoteColor(COLORREF color);
// Reads a colour attribute. Empty or missing (null) gives the fallback and sets *missing to 1.
// "#" values of packets before version 3 hold the Windows value itself.
COLORREF ParseNoteColor(const char* text, int32_t version, COLORREF fallback, int32_t* missing);

// atoi as packets were always read: leading white space, optional sign, digits; anything else 0.
// Out-of-range values saturate instead of being undefined.
int32_t ParseNoteInt(const char* text);
std::string FormatNoteInt(int64_t value);

// Longest prefix of text no longer than maxBytes that does not split a UTF-8 character.
std::string CutUtf8(std::string_view text, size_t maxBytes);
// A face name as it may be stored unescaped in an attribute: without double quotes and
// backslashes, at most LF_FACESIZE - 1 bytes, cut on a character boundary.
std::string SafeFaceName(std::string_view name);
