// A picture's comment row, read and written in one transaction.

#include "index/Database.h"
#include "index/DatabaseRows.h"

int Database::set_comment(int32_t imageId, const std::string& text) {
    if (imageId < 1)
        return 0;
    // The transaction holds the lock from the read to the write, so two threads commenting one
    // picture cannot both find no row and each add one.
    Transaction transaction(*this);
    if (!transaction.Ok()) {
        CountError();
        return 0;
    }
    // Read past the busy mark: a picture being added stores its own comment while marked.
    int32_t rowid = 0;
    std::string stored;
    if (!dbrows::ReadRows(*this,
                          "select ROWID, TagText from Tags where ImageId=? AND Flags=? ORDER BY ROWID;",
                          {int64_t(imageId), int64_t(kTagRowComment)}, true, [&](const Query& q) {
                              rowid = q.get_int(0);
                              stored = q.get_text(1);
                              return false;
                          }))
        return 0;
    bool written = false;
    if (rowid > 0) {
        if (stored == text)
            return 0;
        written = write_tag_text(rowid, text);
    } else {
        TagRecord rec;
        rec.ImageId = imageId;
        rec.Flags = kTagRowComment;
        rec.TagText = text;
        written = insert_tag(rec);
    }
    return written && transaction.Commit() ? 1 : 0;
}
