#include "organizer/FileOpMessage.h"

#include "app/shell/StringTable.h"

#include <cerrno>
#include <cstring>

QString FileOpReason(const platform::FileOpResult& result, unsigned badNameText) {
    switch (result.code) {
    case platform::FileOpResult::BadName:
        return LoadString(badNameText);
    case platform::FileOpResult::Exists:
        return LoadString(IDS_TREE_NAME_EXISTS);
    case platform::FileOpResult::IntoItself:
        return LoadString(IDS_TREE_INTO_ITSELF);
    default:
        return QString::fromLocal8Bit(std::strerror(result.error ? result.error : EIO));
    }
}
