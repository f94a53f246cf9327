#pragma once

// Pictures the organizer tests make on disk: small JPEGs of one colour, annotated on request, and a
// photo index of the test's own.

#include "support/JpegEncode.h"
#include "support/TestIsolation.h"

#include "annotation/CQuillNote.h"
#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"
#include "platform/AtomicFile.h"

#include <string>
#include <vector>

namespace orgtest {

inline std::string JpegBytes(int width, int height, unsigned char r = 40, unsigned char g = 120,
                             unsigned char b = 200) {
    return pvtest::EncodeJpegRows(width, height, 3, JCS_RGB, 90, [&](int, std::vector<unsigned char>& row) {
        for (size_t x = 0; x + 2 < row.size(); x += 3) {
            row[x] = r;
            row[x + 1] = g;
            row[x + 2] = b;
        }
    });
}

inline std::string WriteJpeg(const std::string& path, int width = 40, int height = 30) {
    platform::WriteFileAtomically(path, JpegBytes(width, height));
    return path;
}

// The file's bytes; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::string bytes;
    platform::ReadWholeFile(path, bytes);
    return bytes;
}

// A new album of that name in the index; its id, or 0 when the index refused it.
inline int AddAlbum(const std::string& name) {
    AlbumFileRecord rec;
    rec.Name = name;
    return GetFilesDB().AddAlbum(rec) ? rec.Id : 0;
}

// Writes tags and a caption (either may be empty) into the picture's annotation.
inline bool Annotate(const std::string& path, const std::vector<std::string>& tags,
                     const std::string& caption = {}) {
    CQuillNote note;
    if (!note.LoadFromFile(path, false))
        return false;
    note.SetImageSize(40, 30);
    note.SetDisplaySize(40, 30);
    int y = 0;
    for (const std::string& text : tags) {
        TagInfo tag;
        tag.x = 1;
        tag.y = y++;
        tag.width = 10;
        tag.height = 5;
        tag.text = text;
        if (!note.AddTag(tag))
            return false;
    }
    if (!caption.empty() && !note.SetCaption(CaptionInfo{1, 1, 20, 5, caption}))
        return false;
    return note.SaveToFile(path, path, false);
}

// Opens the program's one photo index on a data folder of the test's own, once per process.
inline CFilesDB& OpenIndex() {
    static bool opened = [] {
        SetShippedFileFolders({pvtest::MakeScratchDir("noshipped")});
        GetFilesDB().SetDataFolder(pvtest::MakeScratchDir("data") + "/");
        GetFilesDB().Initialize();
        SetShippedFileFolders({});
        return true;
    }();
    (void)opened;
    return GetFilesDB();
}

} // namespace orgtest
