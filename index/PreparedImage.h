#pragma once

#include "index/FileStatus.h"
#include "platform/Image.h"

#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

// What indexing a picture needs from its file, gathered without the database, so it can be made
// on any thread: the thumbnail, the picture's size, the file's status, the annotation's texts and
// the JPEG comment. CFilesDB::StorePreparedImage writes it.
struct PreparedImage {
    std::string path;
    int32_t problem = 0; // 0, or AddImage's code: -2 the picture does not decode, -3 no thumbnail
    platform::Image thumbnail;
    QSize size;
    FileStatus status;
    bool statusRead = false;
    int32_t flags = 0; // of the Images row: not annotated, empty annotation
    std::string caption;
    std::vector<std::string> tags;
    std::string comment;
};

// Reads the file at path. With picture (the picture as decoded already, maybe reduced) nothing is
// decoded again; without it the JPEG is decoded reduced for the thumbnail.
PreparedImage PrepareImage(const std::string& path, const platform::Image* picture = nullptr);
