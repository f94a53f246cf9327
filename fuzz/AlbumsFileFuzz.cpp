// Decodes outside bytes as the albums file and orders them as the album picker does: the order must
// end, hold each record at most once, and put every album after its parent.
#include "index/AlbumFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<AlbumFileRecord> albums = DecodeAlbumsFile(bytes);
    Check(albums.size() == size / kAlbumFileRecordSize);
    const std::vector<AlbumTreeEntry> order = AlbumTreeOrder(albums);
    std::vector<bool> seen(albums.size(), false);
    for (size_t i = 0; i < order.size(); ++i) {
        const AlbumTreeEntry& e = order[i];
        Check(e.record < albums.size() && !seen[e.record]);
        seen[e.record] = true;
        const AlbumFileRecord& rec = albums[e.record];
        if (e.parentEntry < 0) {
            Check(rec.Parent == 0 && e.depth == 0);
        } else {
            Check(size_t(e.parentEntry) < i);
            const AlbumTreeEntry& parent = order[size_t(e.parentEntry)];
            Check(albums[parent.record].Id == rec.Parent && albums[parent.record].Id > 0);
            Check(parent.depth + 1 == e.depth);
        }
    }
    return 0;
}
