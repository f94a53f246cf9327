// Albums, album links and the albums file read by the browser component.

#include "index/AlbumFile.h"
#include "index/CFilesDB.h"

#include "platform/PrivateFiles.h"

#include <sys/stat.h>

// Each album method takes the current Database once and uses it for the whole call. Every wrapper
// here returns false when the index is closed.
bool CFilesDB::AddAlbum(AlbumFileRecord& rec) {
    const auto db = GetDb();
    return db && db->insert_album(rec);
}

bool CFilesDB::UpdateAlbum(const AlbumFileRecord& rec, int what) {
    const auto db = GetDb();
    return db && db->update_album(rec, what);
}

bool CFilesDB::MoveAlbum(int32_t albumId, int32_t parentId) {
    const auto db = GetDb();
    return db && db->move_album(albumId, parentId);
}

bool CFilesDB::DeleteAlbum(int32_t albumId) {
    const auto db = GetDb();
    return db && db->delete_album(albumId);
}

bool CFilesDB::GetAlbum(AlbumFileRecord& rec) {
    const auto db = GetDb();
    return db && db->get_album(rec);
}

bool CFilesDB::GetAlbums(std::vector<AlbumFileRecord>& out) {
    const auto db = GetDb();
    return db && db->get_albums(out);
}

bool CFilesDB::AddImageToAlbum(int32_t albumId, int32_t imageId) {
    const auto db = GetDb();
    return db && db->insert_album_link(albumId, imageId);
}

bool CFilesDB::RemoveImageFromAlbum(int32_t albumId, int32_t imageId) {
    const auto db = GetDb();
    return db && db->delete_album_link(albumId, imageId);
}

bool CFilesDB::IsImageInAlbum(int32_t albumId, int32_t imageId, int32_t* linkRowid) {
    const auto db = GetDb();
    return db && db->find_album_link(albumId, imageId, linkRowid);
}

bool CFilesDB::GetAlbumImages(int32_t albumId, std::vector<AlbumLinkRecord>& out) {
    const auto db = GetDb();
    return db && db->get_album_images(albumId, out);
}

// names changes only on success. On a closed index or a failed read it keeps what the caller
// passed in.
bool CFilesDB::GetImageAlbumNames(int32_t imageId, std::string& names) {
    const auto db = GetDb();
    std::string found;
    if (!db || !db->get_image_album_names(imageId, found))
        return false;
    names = std::move(found);
    return true;
}

// The file is replaced as a whole, so the browser component reading it in another process sees
// either the old or the new list, never a part of one.
int32_t CFilesDB::WriteAlbumsFile(bool onlyIfMissing) {
    // Returns 0 when the index is closed, when the albums cannot be read, or, with onlyIfMissing,
    // when the file already exists. Returns -1 when there are no albums, -2 when the write fails,
    // and otherwise the number of albums written.
    const auto db = GetDb();
    if (!db)
        return 0;
    std::vector<AlbumFileRecord> albums;
    if (!db->get_albums(albums))
        return 0;
    // With no albums, an existing file is left as it is.
    if (albums.empty())
        return -1;
    const std::string path = DataFolder + "Albums.dat";
    // Any successful stat counts as present, whatever the file holds.
    struct stat st {};
    if (onlyIfMissing && ::stat(path.c_str(), &st) == 0)
        return 0;
    if (!platform::WritePrivateFile(path, EncodeAlbumsFile(albums)))
        return -2;
    return static_cast<int32_t>(albums.size());
}
