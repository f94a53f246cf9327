#pragma once

#include "index/IndexRecords.h"

#include <string>
#include <string_view>
#include <vector>

// The albums file "Albums.dat": AlbumFileRecords of 276 little-endian bytes each, one per album in
// table order, with no header or trailer. Another process reads it, so the layout is fixed.

// The 276 bytes of one record; texts longer than 127 bytes are cut on a character boundary.
std::string EncodeAlbumFileRecord(const AlbumFileRecord& rec);
// Reads one record from the first 276 bytes; false when fewer are given.
bool DecodeAlbumFileRecord(std::string_view bytes, AlbumFileRecord& rec);

std::string EncodeAlbumsFile(const std::vector<AlbumFileRecord>& albums);
// Every whole record; a short last record is ignored, as a reader of a file being written must.
std::vector<AlbumFileRecord> DecodeAlbumsFile(std::string_view bytes);
