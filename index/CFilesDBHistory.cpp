/*
 * Records and reads the sharing history of indexed pictures. Each entry is tied to the Images row
 * found for the path, so a picture that is not in the index gets no history and nothing is read
 * for it.
 */
#include "index/CFilesDB.h"

bool CFilesDB::AddHistory(const std::string& path, const std::string& action, const std::string& service,
                          const std::string& url, const std::string& extra, const std::string& error,
                          int32_t result, int32_t flags, int32_t errorContext, int32_t errorCode) {
    auto db = GetDb();
    // An empty path, a closed index or a result of 1 records nothing and returns false.
    if (!db || path.empty() || result == 1)
        return false;
    int32_t imageId = 0;
    if (!db->find_image_row(path, &imageId, nullptr, nullptr))
        return false;
    HistoryRecord rec;
    rec.ImageId = imageId;
    // Service has its own limit; the other four texts share kHistoryTextMax.
    rec.Action = CutUtf8(action, kHistoryTextMax);
    rec.Service = CutUtf8(service, kHistoryServiceMax);
    rec.Url = CutUtf8(url, kHistoryTextMax);
    rec.Extra = CutUtf8(extra, kHistoryTextMax);
    rec.Error = CutUtf8(error, kHistoryTextMax);
    rec.Result = result;
    rec.Flags = flags;
    rec.ErrorContext = errorContext;
    rec.ErrorCode = errorCode;
    return db->insert_history(rec);
}

bool CFilesDB::GetHistory(const std::string& path, std::vector<HistoryRecord>& out) {
    auto db = GetDb();
    if (!db || path.empty())
        return false;
    int32_t imageId = 0;
    if (!db->find_image_row(path, &imageId, nullptr, nullptr))
        return false;
    return db->get_history(imageId, out);
}
