#include "organizer/GrabImport.h"

#include "annotation/JpegSectionFile.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"
#include "index/GrabQueueFile.h"
#include "platform/Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The picture's bytes, read without following a link at the path: a picture swapped for a link
// after the queue was taken is not read. False when it is not a regular file.
bool ReadRegularFile(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bytes.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else
            bytes.append(buffer, size_t(n));
    }
    close(fd);
    return ok;
}

bool StillRegularFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsJpegData(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8;
}

// Replaces the picture's content by a JPEG of its pixels, in one step under the same name.
bool ConvertToJpeg(const std::string& path, const std::string& bytes) {
    platform::Image picture;
    if (!picture.LoadData(bytes) || picture.IsNull())
        return false;
    return StillRegularFile(path) && picture.SaveJpeg(path, 90);
}

int AlbumFor(CFilesDB& db, int recordAlbum, int defaultAlbumId) {
    if (recordAlbum == 0)
        return defaultAlbumId;
    AlbumFileRecord album;
    album.Id = recordAlbum;
    return db.GetAlbum(album) ? recordAlbum : defaultAlbumId;
}

} // namespace

GrabImportResult ImportGrabQueue(const std::string& folder, int defaultAlbumId,
                                 const std::function<void(int)>& progress) {
    GrabImportResult result;
    const GrabQueueFile::Taken taken = GrabQueueFile::Take(folder);
    if (taken.files.empty())
        return result;
    CFilesDB& db = GetFilesDB();
    const std::string action = LoadString(IDS_GRAB_HISTORY_ACTION).toStdString();
    const std::string service = LoadString(IDS_GRAB_HISTORY_SERVICE).toStdString();
    const size_t count = taken.records.size();
    for (size_t i = 0; i < count; ++i) {
        const GrabRecord& rec = taken.records[i];
        if (progress)
            progress(int((i + 1) * 100 / count));
        std::string bytes;
        if (!ReadRegularFile(rec.FilePath, bytes))
            continue;
        if (!IsJpegData(bytes) && !ConvertToJpeg(rec.FilePath, bytes))
            continue;
        if (!rec.Comments.empty() && StillRegularFile(rec.FilePath))
            WriteJpegComment(rec.FilePath, rec.Comments);
        int32_t imageId = db.AddImage(rec.FilePath);
        if (imageId == 0 && !db.GetImageId(rec.FilePath, imageId))
            imageId = 0;
        result.lastHadId = imageId > 0;
        if (imageId <= 0)
            continue;
        db.AddHistory(rec.FilePath, action, service, rec.RefersTo, rec.Source, std::string(), 0, 8, 0, 0);
        const int albumId = AlbumFor(db, rec.AlbumId, defaultAlbumId);
        if (albumId > 0 && db.AddImageToAlbum(albumId, imageId)) {
            ++result.linked;
            result.lastAlbum = albumId;
            result.lastImage = imageId;
        }
    }
    for (const std::string& file : taken.files)
        std::remove(file.c_str());
    return result;
}
