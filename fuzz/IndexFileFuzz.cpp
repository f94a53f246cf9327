// Opens outside bytes as the index database file and runs the index's operations on it: a file
// that is not a database, or is damaged, must end in an error result, never in a crash.
#include "index/CFilesDB.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/pv-index-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

int Hit(const char*, int32_t, int32_t, void* user) {
    ++*static_cast<int*>(user);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string db = Folder() + "Plumavista.db";
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((db + suffix).c_str());
    if (FILE* file = std::fopen(db.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    CFilesDB index;
    index.SetDataFolder(Folder());
    index.Initialize();

    ImageRecord rec;
    rec.FilePath = "/p/a.jpg";
    index.FindImage(rec);
    std::string path;
    for (int32_t id = 1; id < 4; ++id)
        index.GetImagePath(id, path);
    std::vector<HistoryRecord> history;
    index.AddHistory("/p/a.jpg", "Export To Html", "Html", "", "", "", 0, 16, 0, 0);
    index.GetHistory("/p/a.jpg", history);
    index.RenameFolder("/p", "/q");
    std::vector<AlbumFileRecord> albums;
    if (auto shared = index.GetDb()) {
        shared->get_albums(albums);
        std::vector<TemplateRecord> templates;
        shared->get_templates(templates);
        std::vector<TagRecord> tags;
        shared->get_tags(1, tags);
    }
    Database own(db);
    int hits = 0;
    own.search_images("a", 107, nullptr, Hit, &hits);
    return 0;
}
