#pragma once

// Shared by the table methods of Database: running a read statement and reading common rows.

#include "index/Database.h"

#include <initializer_list>

namespace dbrows {

// Runs a read statement under the database's lock and calls onRow(query) for each row until it
// returns false. True when the statement ran (to its end or to the stop); a failure adds 1 to
// ErrorCount when counts is set.
template <class F>
bool ReadRows(Database& db, const char* sql, std::initializer_list<DbValue> params, bool counts, F&& onRow) {
    Database::Lock lock(db.GetMutex(), db.UseMutex());
    Query q(db);
    bool ok = q.get_result(sql, params) != nullptr;
    while (ok && q.next_row()) {
        if (!onRow(q))
            break;
    }
    ok = ok && !q.failed();
    q.close_result();
    if (!ok && counts)
        db.ErrorCount.fetch_add(1);
    return ok;
}

// The Images row that holds the schema version in its Position column; never a picture.
inline constexpr const char* kVersionRowPath = "dbversion\\version";

// Columns read by ReadImage, in this order.
inline constexpr const char* kImageColumns =
    "ROWID, FilePath, Flags, Position, SizeW, SizeH, FileSize, Reserved, FileDate, IndexDate, FileMTime, "
    "FileCTime";

inline void ReadImage(const Query& q, ImageRecord& rec) {
    rec.ROWID = q.get_int(0);
    rec.FilePath = q.get_text(1);
    rec.Flags = q.get_int(2);
    rec.Position = q.get_int(3);
    rec.SizeW = q.get_int(4);
    rec.SizeH = q.get_int(5);
    rec.FileSize = q.get_int(6);
    rec.Reserved = q.get_int(7);
    ParseDbDate(q.get_text(8).c_str(), &rec.FileDate);
    ParseDbDate(q.get_text(9).c_str(), &rec.IndexDate);
    rec.FileMTime = q.get_int64(10);
    rec.FileCTime = q.get_int64(11);
}

// The part of a path after its last '/'.
inline std::string LastPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace dbrows
