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

// At most this many records are read from an albums file written by someone else.
constexpr size_t kAlbumsFileMaxRecords = 10000;
// The records of the albums file at path (at most kAlbumsFileMaxRecords); empty when it is missing.
std::vector<AlbumFileRecord> ReadAlbumsFile(const std::string& path);

// One album as the album picker shows it: the record's index in the list, its depth below the top,
// and the entry of its parent in the same order (-1 at the top).
struct AlbumTreeEntry {
    size_t record = 0;
    int depth = 0;
    long parentEntry = -1;
};
// The albums reachable from parent 0, depth first, children in list order: the order in which the
// picker inserts them. Each record appears at most once, and records with an id of 0 or below get no
// children, so a record that is its own parent or a cycle of parents ends.
std::vector<AlbumTreeEntry> AlbumTreeOrder(const std::vector<AlbumFileRecord>& albums);
