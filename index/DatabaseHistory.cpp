/*
 * Stores and reads the history rows of pictures. The insert stamps ActionDate with SQLite's local
 * time instead of a value from the record. Reads return a picture's rows in ROWID order and turn
 * the stored date text back into rec.ActionDate. Deletes and reads refuse while the picture is
 * marked busy.
 */
#include "index/DatabaseRows.h"

// No id is checked; rec.ROWID is set only on success, narrowed to int32_t.
bool Database::insert_history(HistoryRecord& rec) {
    int64_t id = 0;
    bool ok = Exec(
        "insert into History (ImageId, Action, Service, Url, Extra, Error, Result, Flags, ErrorContext, "
        "ErrorCode, Reserved, ActionDate) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "DATETIME('NOW', 'localtime'));",
        {int64_t(rec.ImageId), rec.Action, rec.Service, rec.Url, rec.Extra, rec.Error, int64_t(rec.Result),
         int64_t(rec.Flags), int64_t(rec.ErrorContext), int64_t(rec.ErrorCode), int64_t(rec.Reserved)},
        true, &id);
    if (ok)
        rec.ROWID = int32_t(id);
    return ok;
}

bool Database::delete_history(int32_t imageId) {
    if (imageId < 1 || IsBusy(imageId))
        return false;
    return Exec("delete from History where ImageId=?;", {int64_t(imageId)}, true);
}

// Unlike delete_history, there is no lower bound on the id, so 0 or a negative id simply matches
// whatever rows carry it.
bool Database::get_history(int32_t imageId, std::vector<HistoryRecord>& out) {
    if (IsBusy(imageId))
        return false;
    return dbrows::ReadRows(*this,
                            "select ROWID, Action, Service, Url, Extra, Error, Result, Flags, ErrorContext, "
                            "ErrorCode, Reserved, ActionDate from History where ImageId=? ORDER BY ROWID;",
                            {int64_t(imageId)}, false, [&](const Query& q) {
                                HistoryRecord rec;
                                rec.ROWID = q.get_int(0);
                                rec.ImageId = imageId;
                                rec.Action = q.get_text(1);
                                rec.Service = q.get_text(2);
                                rec.Url = q.get_text(3);
                                rec.Extra = q.get_text(4);
                                rec.Error = q.get_text(5);
                                rec.Result = q.get_int(6);
                                rec.Flags = q.get_int(7);
                                rec.ErrorContext = q.get_int(8);
                                rec.ErrorCode = q.get_int(9);
                                rec.Reserved = q.get_int(10);
                                // Column 11 is the text that DATETIME('NOW', 'localtime') stored
                                // when the row was inserted.
                                ParseDbDate(q.get_text(11).c_str(), &rec.ActionDate);
                                out.push_back(std::move(rec));
                                return true;
                            });
}
