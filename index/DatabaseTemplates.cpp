/*
 * Reads and writes rows of the Templates table, each call a single statement with no transaction
 * or word index. ReadTemplate takes the columns by position in the order kTemplateSelect names
 * them, so the two change together. Parent links a template to another row; it is written by
 * insert, by the full update and by move_template.
 */
#include "index/DatabaseRows.h"

namespace {

void ReadTemplate(const Query& q, TemplateRecord& rec) {
    rec.ROWID = q.get_int(0);
    rec.Parent = q.get_int(1);
    rec.Level = q.get_int(2);
    rec.Flags = q.get_int(3);
    rec.Color = q.get_int(4);
    rec.Original = q.get_int(5);
    rec.Reserved = q.get_int(6);
    rec.Reserved2 = q.get_int(7);
    rec.FileName = q.get_text(8);
    rec.Name = q.get_text(9);
    rec.Comment = q.get_text(10);
}

constexpr const char* kTemplateSelect =
    "select ROWID, Parent, Level, Flags, Color, Original, Reserved, Reserved2, "
    "FileName, Name, Comment from Templates";

} // namespace

bool Database::insert_template(TemplateRecord& rec) {
    if (rec.Name.empty())
        return false;
    // On success the new row's ROWID is written back into rec, narrowed to 32 bits; on failure rec
    // is left as it was.
    int64_t id = 0;
    bool ok =
        Exec("insert into Templates (Parent, Level, Flags, Color, Original, Reserved, Reserved2, FileName, "
             "Name, Comment) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
             {int64_t(rec.Parent), int64_t(rec.Level), int64_t(rec.Flags), int64_t(rec.Color),
              int64_t(rec.Original), int64_t(rec.Reserved), int64_t(rec.Reserved2), rec.FileName, rec.Name,
              rec.Comment},
             true, &id);
    if (ok)
        rec.ROWID = int32_t(id);
    return ok;
}

bool Database::update_template(const TemplateRecord& rec, int what) {
    // what picks the columns: 1 writes Name only, 2 Comment only, and any other value every
    // column. An empty Name is refused for 0 and 1, so with what 2 Name is neither checked nor
    // written.
    if ((what == 0 || what == 1) && rec.Name.empty())
        return false;
    if (what == 1)
        return Exec("update Templates set Name=? where ROWID=?;", {rec.Name, int64_t(rec.ROWID)}, true);
    if (what == 2)
        return Exec("update Templates set Comment=? where ROWID=?;", {rec.Comment, int64_t(rec.ROWID)}, true);
    return Exec(
        "update Templates set Parent=?, Level=?, Flags=?, Color=?, Original=?, Reserved=?, Reserved2=?, "
        "FileName=?, Name=?, Comment=? where ROWID=?;",
        {int64_t(rec.Parent), int64_t(rec.Level), int64_t(rec.Flags), int64_t(rec.Color),
         int64_t(rec.Original), int64_t(rec.Reserved), int64_t(rec.Reserved2), rec.FileName, rec.Name,
         rec.Comment, int64_t(rec.ROWID)},
        true);
}

bool Database::move_template(int32_t rowid, int32_t parent) {
    // A parent of 0 is accepted; only negative parents and row ids below 1 are refused.
    if (rowid < 1 || parent < 0)
        return false;
    return Exec("update Templates Set Parent=? where ROWID=?;", {int64_t(parent), int64_t(rowid)}, true);
}

bool Database::delete_template(int32_t rowid) {
    if (rowid < 1)
        return false;
    // Only the row with this ROWID is deleted in this statement.
    return Exec("delete from Templates where ROWID=?;", {int64_t(rowid)}, true);
}

bool Database::get_template(TemplateRecord& rec) {
    if (rec.ROWID < 1)
        return false;
    bool found = false;
    std::string sql = std::string(kTemplateSelect) + " where ROWID=?;";
    // rec.ROWID is the key; on a hit every field of rec is overwritten, and on a miss rec is
    // untouched and the result is false.
    dbrows::ReadRows(*this, sql.c_str(), {int64_t(rec.ROWID)}, true, [&](const Query& q) {
        ReadTemplate(q, rec);
        found = true;
        return false;
    });
    return found;
}

bool Database::get_templates(std::vector<TemplateRecord>& out) {
    std::string sql = std::string(kTemplateSelect) + " ORDER BY ROWID;";
    // Rows are appended in ROWID order to whatever out already holds.
    return dbrows::ReadRows(*this, sql.c_str(), {}, true, [&](const Query& q) {
        TemplateRecord rec;
        ReadTemplate(q, rec);
        out.push_back(std::move(rec));
        return true;
    });
}
