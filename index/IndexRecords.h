#pragma once

#include "index/DbDate.h"

#include <cstdint>
#include <string>

// Rows as they travel between the photo index and its callers. Texts are UTF-8 and held whole;
// where a field has a byte limit the operation that stores it says so.

// One Images row (its FileName column is not held).
struct ImageRecord {
    int32_t ROWID = 0;
    int32_t Flags = 0;
    int32_t Position = 0;
    int32_t SizeW = 0;
    int32_t SizeH = 0;
    int32_t FileSize = 0;
    int32_t Reserved = 0;
    std::string FilePath;
    SYSTEMTIME FileDate;
    SYSTEMTIME IndexDate;
    // Nanoseconds since the epoch of the file's last modification and last status change, as the
    // row last saw them; 0 in a row written before they were recorded.
    int64_t FileMTime = 0;
    int64_t FileCTime = 0;
};

// Images.Flags bits.
enum ImageFlags : int32_t {
    kImageExcluded = 0x1,
    kImageNotAnnotated = 0x2,
    kImageEmptyAnnotation = 0x20,
};

// One Tags row.
struct TagRecord {
    int32_t ROWID = 0;
    int32_t ImageId = 0;
    int32_t AlbumId = 0;
    int32_t OrderId = 0;
    int32_t Level = 0;
    int32_t Coords = 0;
    int32_t Flags = 0;
    int32_t Reserved = 0;
    int32_t Match = 0; // used only while a picture's tag rows are brought up to date
    std::string TagText;
};

// Tags.Flags values.
enum TagRowKind : int32_t {
    kTagRowTag = 0,
    kTagRowCaption = 1,
    kTagRowComment = 256,
};

// One History row.
struct HistoryRecord {
    int32_t ROWID = 0;
    int32_t ImageId = 0;
    int32_t Result = 0;
    int32_t Flags = 0;
    int32_t ErrorContext = 0;
    int32_t ErrorCode = 0;
    int32_t Reserved = 0;
    SYSTEMTIME ActionDate;
    std::string Action;  // at most 127 bytes
    std::string Service; // at most 31 bytes
    std::string Url;     // at most 127 bytes
    std::string Extra;   // at most 127 bytes
    std::string Error;   // at most 127 bytes
};

// Byte limits of the History texts.
constexpr size_t kHistoryTextMax = 127;
constexpr size_t kHistoryServiceMax = 31;

// One Templates row.
struct TemplateRecord {
    int32_t ROWID = 0;
    int32_t Parent = 0;
    int32_t Level = 0;
    int32_t Flags = 0; // 2: the template named "Default"
    int32_t Color = 0;
    int32_t Original = 0;
    int32_t Reserved = 0;
    int32_t Reserved2 = 0;
    std::string FileName;
    std::string Name;
    std::string Comment;
};

// One Links row of an album as read; the search keeps found picture ids in the first field.
struct AlbumLinkRecord {
    int32_t AlbumId = 0; // Id2
    int32_t ImageId = 0; // Id3
    int32_t Zero = 0;
    int32_t Reserved = 0;
};

// One album, in memory; the albums file holds it as 276 little-endian bytes (Id at 0, Parent 4,
// Level 8, Flags 12, Reserved 16, Name at 20 and Comment at 148, 128 bytes each, zero padded and
// cut to 127 bytes on a character boundary).
struct AlbumFileRecord {
    int32_t Id = 0;
    int32_t Parent = 0;
    int32_t Level = 0;
    int32_t Flags = 0; // 1: album of merged copies, 2: the "Default" album
    int32_t Reserved = 0;
    std::string Name;
    std::string Comment;
};

constexpr size_t kAlbumFileRecordSize = 276;
constexpr size_t kAlbumTextField = 128;

// One grab waiting in the grab queue file "GrabData.pvz" (1056 bytes on disk). Texts are UTF-8.
struct GrabRecord {
    int32_t AlbumId = 0;  // 0: the default album
    std::string FilePath; // at most 255 bytes
    std::string RefersTo; // the page the image came from, at most 127 bytes
    std::string Comments; // at most 127 bytes
    std::string Source;   // the image's own address, at most 127 bytes
};

constexpr size_t kGrabRecordSize = 1056;
constexpr size_t kGrabPathMax = 255;
constexpr size_t kGrabTextMax = 127;
