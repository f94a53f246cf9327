#include "platform/SpecialFolders.h"

#include "platform/FolderTree.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace platform {

namespace {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Writable(QStandardPaths::StandardLocation location) {
    return WithoutTrailingSlash(QStandardPaths::writableLocation(location).toStdString());
}

std::string g_privateTemp;

void RemovePrivateTemp() {
    if (!g_privateTemp.empty())
        RemoveFolderTree(g_privateTemp);
}

} // namespace

std::string AppDataFolder() {
    return Writable(QStandardPaths::GenericDataLocation);
}

std::string DocumentsFolder() {
    const char* env = std::getenv("XDG_DOCUMENTS_DIR");
    if (env != nullptr && env[0] == '/')
        return WithoutTrailingSlash(env);
    return Writable(QStandardPaths::DocumentsLocation);
}

std::string TempFolder() {
    return WithoutTrailingSlash(QDir::tempPath().toStdString());
}

std::string PrivateTempFolder() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string pattern = TempFolder() + "/plumavista-XXXXXX";
        // mkdtemp makes the folder 0700 and fails rather than reuse an existing name.
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        g_privateTemp = pattern;
        std::atexit(RemovePrivateTemp);
    });
    return g_privateTemp;
}

} // namespace platform
