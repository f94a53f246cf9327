/*
 * Packs album records into fixed 276-byte little-endian blocks and unpacks them, reads a whole
 * albums file, and orders the records as a depth-first tree. Each record holds five 32-bit fields
 * at offsets 0 to 16, followed by two zero-padded text fields. ReadAlbumsFile hands its bytes to
 * DecodeAlbumsFile. AlbumTreeOrder walks the parent links with an explicit stack instead of
 * recursion.
 */
#include "index/AlbumFile.h"

#include <cstdint>
#include <fstream>
#include <unordered_map>

namespace {

constexpr size_t kNameOffset = 20;
// The name field is one kAlbumTextField wide; with 128 bytes (127 plus a terminator), 20 + 128 =
// 148 and 148 + 128 = 276.
constexpr size_t kCommentOffset = 148;

// Lowest byte first: 0x01020304 is written as 04 03 02 01, and -1 as FF FF FF FF.
void PutInt32(std::string& out, size_t offset, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[offset + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

int32_t GetInt32(std::string_view in, size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(in[offset + size_t(i)])) << (8 * i);
    return static_cast<int32_t>(v);
}

void PutText(std::string& out, size_t offset, const std::string& text) {
    // One byte short of the field, so the zero fill of the encoder's buffer always leaves a
    // terminator.
    const std::string cut = CutUtf8(text, kAlbumTextField - 1);
    out.replace(offset, cut.size(), cut);
}

std::string GetText(std::string_view in, size_t offset) {
    // With no zero byte in the field, find gives npos and the whole field is kept.
    const std::string_view field = in.substr(offset, kAlbumTextField);
    return std::string(field.substr(0, field.find('\0')));
}

} // namespace

std::string EncodeAlbumFileRecord(const AlbumFileRecord& rec) {
    std::string out(kAlbumFileRecordSize, '\0');
    PutInt32(out, 0, rec.Id);
    PutInt32(out, 4, rec.Parent);
    PutInt32(out, 8, rec.Level);
    PutInt32(out, 12, rec.Flags);
    PutInt32(out, 16, rec.Reserved);
    PutText(out, kNameOffset, rec.Name);
    PutText(out, kCommentOffset, rec.Comment);
    return out;
}

bool DecodeAlbumFileRecord(std::string_view bytes, AlbumFileRecord& rec) {
    if (bytes.size() < kAlbumFileRecordSize)
        return false;
    rec.Id = GetInt32(bytes, 0);
    rec.Parent = GetInt32(bytes, 4);
    rec.Level = GetInt32(bytes, 8);
    rec.Flags = GetInt32(bytes, 12);
    rec.Reserved = GetInt32(bytes, 16);
    rec.Name = GetText(bytes, kNameOffset);
    rec.Comment = GetText(bytes, kCommentOffset);
    return true;
}

std::string EncodeAlbumsFile(const std::vector<AlbumFileRecord>& albums) {
    std::string out;
    out.reserve(albums.size() * kAlbumFileRecordSize);
    for (const AlbumFileRecord& rec : albums)
        out += EncodeAlbumFileRecord(rec);
    return out;
}

std::vector<AlbumFileRecord> DecodeAlbumsFile(std::string_view bytes) {
    std::vector<AlbumFileRecord> albums;
    // Only whole records: 600 bytes yield records at 0 and 276, and the last 48 bytes are dropped.
    for (size_t at = 0; at + kAlbumFileRecordSize <= bytes.size(); at += kAlbumFileRecordSize) {
        AlbumFileRecord rec;
        // The result can be ignored, since the loop condition already guarantees a full record.
        DecodeAlbumFileRecord(bytes.substr(at), rec);
        albums.push_back(std::move(rec));
    }
    return albums;
}

std::vector<AlbumFileRecord> ReadAlbumsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string bytes(kAlbumsFileMaxRecords * kAlbumFileRecordSize, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // gcount trims the buffer to the bytes actually read.
    bytes.resize(size_t(in.gcount()));
    return DecodeAlbumsFile(bytes);
}

std::vector<AlbumTreeEntry> AlbumTreeOrder(const std::vector<AlbumFileRecord>& albums) {
    std::unordered_map<int32_t, std::vector<size_t>> children;
    for (size_t i = 0; i < albums.size(); ++i)
        children[albums[i].Parent].push_back(i);
    struct Frame {
        int32_t id;
        long entry;
        size_t next;
    };
    std::vector<bool> placed(albums.size(), false);
    std::vector<AlbumTreeEntry> order;
    // The root frame stands for parent id 0 and has no entry of its own (-1).
    std::vector<Frame> stack{{0, -1, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const auto it = children.find(top.id);
        if (it == children.end() || top.next >= it->second.size()) {
            stack.pop_back();
            continue;
        }
        const size_t i = it->second[top.next++];
        // An index seen before, through a duplicate id or a cycle of parents, is skipped.
        if (placed[i])
            continue;
        placed[i] = true;
        // Depth is the stack size minus one, so children of the root get depth 0.
        order.push_back({i, int(stack.size()) - 1, top.entry});
        if (albums[i].Id > 0)
            stack.push_back({albums[i].Id, long(order.size()) - 1, 0});
    }
    return order;
}
