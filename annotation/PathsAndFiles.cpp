#include "annotation/PathsAndFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Clipboard.h"
#include "platform/FolderTree.h"
#include "platform/PrivateFiles.h"
#include "platform/SpecialFolders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PV_MODULE_VERSION
#define PV_MODULE_VERSION "0.0.0.0"
#endif

namespace {

// Process-wide part of every temporary name, so no two calls return the same name even after a
// caller deleted an earlier file.
std::atomic<std::uint32_t> g_tempCounter{0};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path) {
    AddTrailingSlash(path);
    return path;
}

std::string FolderUnderData(const char* name) {
    const std::string data = GetAppDataFolder();
    return data.empty() ? std::string() : data + name;
}

std::string NumberedThumbFile(std::int32_t imageId, const std::string& base, const char* extension) {
    if (imageId <= 0 || base.empty())
        return {};
    const std::string folder = WithSlash(base) + "thumbs/";
    if (!IsFolder(folder))
        platform::MakePrivateFolder(folder);
    char name[32];
    std::snprintf(name, sizeof name, "%.7di.%s", imageId, extension);
    return folder + name;
}

// Cuts a name to at most maxBytes without splitting a UTF-8 character.
std::string CutToBytes(std::string name, size_t maxBytes) {
    if (name.size() <= maxBytes)
        return name;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

// Creates dir/name exclusively; a link or any other entry already there makes it fail.
bool CreateExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::uint64_t SizeBelow(const std::string& folder, int depth) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr || depth > 256) {
        if (dir != nullptr)
            ::closedir(dir);
        return 0;
    }
    std::uint64_t total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            total += std::uint64_t(st.st_size);
        else if (S_ISDIR(st.st_mode) && name[0] != '.')
            total += SizeBelow(path, depth + 1);
    }
    ::closedir(dir);
    return total;
}

} // namespace

// ---- Operating-system questions and small conversions

bool IsWin9x() {
    return false;
}

bool IsWindowsVista() {
    return false;
}

bool FileExists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

std::uint32_t SwapRedBlue(std::uint32_t color) {
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

std::string IntToText(std::int32_t value) {
    return std::to_string(value);
}

std::string GetModuleVersion() {
    return PV_MODULE_VERSION;
}

void GetClipboardFiles(std::vector<std::string>& files) {
    for (std::string& path : platform::ClipboardFilePaths())
        files.push_back(std::move(path));
}

// ---- Folder names

std::string GetAppDataFolder() {
    const std::string base = platform::AppDataFolder();
    return base.empty() ? std::string() : WithSlash(base) + "Plumavista/";
}

std::string GetDocumentsFolder() {
    const std::string base = platform::DocumentsFolder();
    return base.empty() ? std::string() : WithSlash(base);
}

std::string GetGrabbedImagesFolder() {
    const std::string documents = GetDocumentsFolder();
    return documents.empty() ? std::string() : documents + "Plumavista Pictures/Grabbed_Images/";
}

void GetGrabbedImagesFolder(std::string& buffer) {
    std::string folder = GetGrabbedImagesFolder();
    if (!folder.empty())
        buffer = std::move(folder);
}

std::string GetMergesFolder() {
    const std::string folder = FolderUnderData("Merges/");
    if (!folder.empty() && !IsFolder(folder))
        platform::MakePrivateFolder(folder);
    return folder;
}

std::string GetThumbCachePath(std::int32_t imageId, const std::string& baseFolder) {
    if (imageId <= 0)
        return {};
    return NumberedThumbFile(imageId, baseFolder.empty() ? GetAppDataFolder() : baseFolder, "tb");
}

std::string GetThumbScriptPath(std::int32_t imageId) {
    if (imageId <= 0)
        return {};
    return NumberedThumbFile(imageId, GetAppDataFolder(), "scp");
}

int GetVirtualizedCachePath(std::string& path) {
    return path.empty() ? -1 : 0;
}

// ---- Path parts

std::string GetFolderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::string GetTitlePart(const std::string& path) {
    if (path.find('/') == std::string::npos)
        return path;
    // A path ending in '/' names a folder: its component keeps one trailing '/'.
    std::string component = GetLastPathPart(path);
    if (path.back() == '/')
        component.push_back('/');
    return component.substr(0, component.find('.'));
}

std::string GetLastPathPart(const std::string& path) {
    if (path.find('/') == std::string::npos)
        return path;
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string GetExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void AddTrailingSlash(std::string& path) {
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
}

bool IsValidFileName(const std::string& name, bool rejectSeparators) {
    if (name.find('*') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    if (rejectSeparators && (name.find('/') != std::string::npos || name == "." || name == ".."))
        return false;
    return true;
}

// ---- Files

std::uint64_t GetFileSizeByName(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok ? std::uint64_t(st.st_size) : 0;
}

std::string ReadTextFile(const std::string& path) {
    constexpr size_t kBlock = 10000;
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
        return {};
    std::string text;
    char block[kBlock];
    for (;;) {
        const size_t got = std::fread(block, 1, kBlock, file);
        size_t keep = 0;
        while (keep < got && block[keep] != '\0')
            ++keep;
        text.append(block, keep);
        if (got < kBlock)
            break;
    }
    std::fclose(file);
    return text;
}

bool WriteTextFile(const std::string& text, const std::string& path) {
    return platform::WriteFileAtomically(path, text);
}

std::uint64_t GetFolderSize(const std::string& folder) {
    std::string clean = folder;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean.empty() ? 0 : SizeBelow(clean, 0);
}

bool CreateFolderTree(const std::string& path) {
    if (path.empty() || path.find('/') == std::string::npos)
        return false;
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    // Every parent from the top down; failures show in the final check.
    for (size_t pos = clean.find('/', 1); pos != std::string::npos; pos = clean.find('/', pos + 1))
        ::mkdir(clean.substr(0, pos).c_str(), 0777);
    ::mkdir(clean.c_str(), 0777);
    return IsFolder(clean);
}

int DeleteFolderTree(const std::string& folder) {
    if (folder.empty() || folder[0] != '/' || folder.find_first_not_of('/') == std::string::npos)
        return 0;
    return platform::RemoveFolderTree(folder) ? 1 : 0;
}

std::string MakeTempFileName() {
    const std::string dir = platform::PrivateTempFolder();
    if (dir.empty())
        return {};
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "/pvx%x-", unsigned(g_tempCounter.fetch_add(1)));
    std::string pattern = dir + prefix + "XXXXXX.tmp";
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

std::string MakeTempPathFor(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return MakeTempFileName();
    const std::string name = CutToBytes(path.substr(slash + 1), NAME_MAX);
    if (!IsValidFileName(name, true) || name.empty())
        return MakeTempFileName();
    const std::string dir = platform::PrivateTempFolder();
    if (dir.empty())
        return {};
    // The visible name is kept; when an earlier call took it, a fresh subfolder holds this one.
    const std::string direct = dir + "/" + name;
    if (CreateExclusive(direct))
        return direct;
    std::string sub = dir + "/dXXXXXX";
    if (::mkdtemp(sub.data()) == nullptr)
        return {};
    const std::string nested = sub + "/" + name;
    return CreateExclusive(nested) ? nested : std::string();
}
