#pragma once

#include <string>
#include <string_view>

// The IPTC text of a picture as the information pane shows it: "\tIPTC data:\r\n\r\n" and a line per
// dataset, or " No IPTC data" when the JPEG carries no Photoshop block of at most kMaxPhotoshopBlock
// bytes with a loadable IPTC record. Dataset texts are UTF-8 when the record's character-set
// dataset says so (ESC % G), else Latin-1, and come out as safe plain text (DisplayText.h).
// Every read stays inside the bytes given.
constexpr size_t kMaxPhotoshopBlock = 65536;
extern const char* const kNoIptcData;

std::string IptcTextFromJpeg(std::string_view jpeg);

// The Photoshop block of a JPEG: the bodies of its APP13 "Photoshop 3.0" segments joined, before
// the start of scan; empty when there is none.
std::string PhotoshopBlockOf(std::string_view jpeg);
// The data of the IPTC resource (8BIM 0x0404) of a Photoshop block; false when there is none.
bool FindIptcResource(std::string_view block, std::string_view& iptc);
