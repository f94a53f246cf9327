#pragma once

#include "index/IndexRecords.h"

#include <string>
#include <string_view>
#include <vector>

// The grab queue file "GrabData.pvz" in the grabbed-images folder: GrabRecords of 1056 bytes, no
// header. The browser component appends one record per grab from its own process; the organizer takes
// the whole queue for import. The two meet only through this file, so its layout is fixed:
//   4 album id (int32 LE), 32 file path[256], 288 refers-to[256], 672 comments[128], 800 source[256];
// every other byte is zero. Each text ends with a zero byte inside its field.
//
// Appends and takes are safe between processes: a writer appends under an exclusive flock to the file
// that is still at the queue path; a taker first moves the queue to a name of its own, then waits for
// that lock, so an append in flight lands whole in the taken file and a later one starts a new queue.
class GrabQueueFile {
public:
    static constexpr const char* kFileName = "GrabData.pvz";
    // Taken queues are renamed to kTakenPrefix + a unique tail until the importer deletes them.
    static constexpr const char* kTakenPrefix = "GrabData.pvz.import-";
    static constexpr size_t kMaxRecords = 10000;

    // The 1056 bytes of one record; texts are cut on a character boundary to 255 (path) and 127 bytes.
    static std::string Encode(const GrabRecord& rec);
    // Reads one record from the first 1056 bytes; false when fewer are given. A text without a zero
    // byte ends at its field's end; invalid UTF-8 becomes U+FFFD.
    static bool Decode(std::string_view bytes, GrabRecord& rec);
    // Every whole record, at most maxRecords; stray bytes after the last whole record are ignored.
    static std::vector<GrabRecord> DecodeAll(std::string_view bytes, size_t maxRecords = kMaxRecords);

    // Appends one record to the queue file at queuePath (made with mode 0600 when missing) in a single
    // write, flushed to disk. True only when the whole record was written.
    static bool Append(const std::string& queuePath, const GrabRecord& rec);

    struct Taken {
        std::vector<GrabRecord> records; // in the order of the grabs, confined (see Take)
        size_t dropped = 0;              // records left out because of their path
        // The files read; the caller deletes them once the records are imported. A file left by an
        // interrupted import is read again by the next Take.
        std::vector<std::string> files;
    };
    // Takes the queue of folder (the grabbed-images folder, ending in '/') and every queue taken
    // earlier and not deleted. Only records whose path is a regular file (not a link) directly in
    // folder are returned, so the import never opens or deletes anything else. At most kMaxRecords
    // records are read in all; files beyond that wait for the next Take.
    static Taken Take(const std::string& folder);

    // True when path names a regular file (not a link) directly in folder, other than the queue files.
    static bool IsConfined(const std::string& folder, const std::string& path);
};
