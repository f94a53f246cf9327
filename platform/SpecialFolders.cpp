/*
 * Returns the user's data, documents and temporary folders without trailing slashes, and makes one
 * private temporary folder per process that is removed at exit. The folder's path and the process
 * that made it are shared state behind one lock, used by both PrivateTempFolder and the exit
 * handler.
 */
#include "platform/SpecialFolders.h"

#include "platform/FolderTree.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Stops at one character, so "/" stays "/" and "/tmp//" becomes "/tmp".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Writable(QStandardPaths::StandardLocation location) {
    return WithoutTrailingSlash(QStandardPaths::writableLocation(location).toStdString());
}

std::mutex g_privateLock;
std::string g_privateTemp;
pid_t g_privateOwner = 0;

// Only the process that made the folder removes it: a forked child has its own.
void RemovePrivateTemp() {
    std::lock_guard lock(g_privateLock);
    if (!g_privateTemp.empty() && g_privateOwner == ::getpid())
        RemoveFolderTree(g_privateTemp);
}

} // namespace

std::string AppDataFolder() {
    return Writable(QStandardPaths::GenericDataLocation);
}

std::string DocumentsFolder() {
    const char* env = std::getenv("XDG_DOCUMENTS_DIR");
    // Only an absolute path from the environment is used; anything else falls back to Qt.
    if (env != nullptr && env[0] == '/')
        return WithoutTrailingSlash(env);
    return Writable(QStandardPaths::DocumentsLocation);
}

std::string TempFolder() {
    return WithoutTrailingSlash(QDir::tempPath().toStdString());
}

std::string PrivateTempFolder() {
    std::lock_guard lock(g_privateLock);
    // A forked child inherits its parent's path and pid, and this pid check makes it create its
    // own folder.
    if (g_privateOwner == ::getpid())
        return g_privateTemp;
    static bool cleanupRegistered = false;
    std::string pattern = TempFolder() + "/plumavista-XXXXXX";
    // mkdtemp makes the folder 0700 and fails rather than reuse an existing name.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    g_privateTemp = pattern;
    g_privateOwner = ::getpid();
    // Registered once per process image, because a child inherits both the handler and this flag.
    if (!cleanupRegistered)
        cleanupRegistered = std::atexit(RemovePrivateTemp) == 0;
    return g_privateTemp;
}

} // namespace platform
