#pragma once

// Helpers of the index tests: an index in a scratch folder and a plain SQLite connection that
// looks at the file from outside.

#include "index/CFilesDB.h"
#include "index/ShippedFiles.h"
#include "support/TestIsolation.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace indextest {

using Rows = std::vector<std::vector<std::string>>;

// Runs one statement on a connection of its own and returns its rows as texts ("<null>" for NULL).
inline Rows Raw(const std::string& dbPath, const std::string& sql, bool* ok = nullptr) {
    Rows rows;
    sqlite3* db = nullptr;
    bool good = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    good = good && sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (good && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            row.push_back(
                text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(stmt, i)))
                     : std::string("<null>"));
        }
        rows.push_back(std::move(row));
    }
    good = good && rc == SQLITE_DONE;
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    if (ok)
        *ok = good;
    return rows;
}

inline std::string One(const std::string& dbPath, const std::string& sql) {
    Rows rows = Raw(dbPath, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

// Files with more than one Images row and pictures with more than one comment row, as
// {"image", path} and {"comment", image id}; none in a sound index. A file that cannot be read
// gives {"unreadable"}.
inline Rows RowsWrittenTwice(const std::string& dbPath) {
    bool ok = false;
    Rows rows = Raw(dbPath,
                    "select 'image', FilePath from Images group by FilePath having count(*)>1 union all "
                    "select 'comment', ImageId from Tags where Flags=256 group by ImageId having count(*)>1;",
                    &ok);
    if (!ok)
        rows.push_back({"unreadable"});
    return rows;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An index object opened on its own data folder; problems reported at opening are collected.
struct ScratchIndex {
    std::string folder;
    std::unique_ptr<CFilesDB> index = std::make_unique<CFilesDB>();
    std::vector<IndexProblem> problems;

    explicit ScratchIndex(const std::string& hint = "index") : folder(pvtest::MakeScratchDir(hint) + "/") {
        index->SetDataFolder(folder);
        index->SetProblemCallback([this](IndexProblem p, const std::string&) { problems.push_back(p); });
    }
    std::string DbPath() const { return folder + "Plumavista.db"; }
    void Open() { index->Initialize(); }
    CFilesDB& operator*() { return *index; }
    CFilesDB* operator->() { return index.get(); }
};

// An index opened on a data folder of its own, with no shipped files to copy in.
struct FreshIndex {
    FreshIndex() : folder(pvtest::MakeScratchDir("data") + "/") {
        SetShippedFileFolders({pvtest::MakeScratchDir("noshipped")});
        db.SetDataFolder(folder);
        db.Initialize();
        SetShippedFileFolders({});
    }
    std::string folder;
    CFilesDB db;
};

} // namespace indextest
