/*
 * Works out where a grabbed picture goes. The name stem comes from the page's address or the typed
 * name, the grabbed-images folder is made level by level, and a numbered file is created
 * exclusively in it. RemoveIfEmpty undoes a target that never received any bytes.
 */
#include "browser_grab/GrabTarget.h"

#include "annotation/PathsAndFiles.h"
#include "index/DbDate.h"
#include "index/IndexRecords.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNumber = 100000;

// Succeeds when mkdir makes the folder or it already exists as a directory; an existing file with
// that name fails.
bool EnsureFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string GrabTarget::NameFromAddress(const std::string& refersTo, const std::string& current) {
    if (refersTo.empty())
        return current;
    std::string text = CutUtf8(refersTo, 258);
    if (const size_t scheme = text.find("://"); scheme != std::string::npos)
        text.erase(0, scheme + 3);
    size_t www = text.find("www");
    if (www == std::string::npos)
        www = text.find("WWW");
    if (www == 0)
        text.erase(0, 3);
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    const size_t backslash = text.rfind('\\');
    size_t separator = slash == std::string::npos       ? backslash
                       : backslash == std::string::npos ? slash
                                                        : std::max(slash, backslash);
    if (separator != std::string::npos && separator + 1 < text.size())
        text.erase(0, separator + 1);
    // A dot at position 0 is kept, so a name like .site is not erased to nothing here.
    if (const size_t dot = text.rfind('.'); dot != std::string::npos && dot != 0)
        text.erase(dot);
    if (!text.empty()) {
        text = CutUtf8(text, 128);
        for (char& ch : text) {
            if (ch == '/' || ch == '\\' || ch == '?' || ch == '.' || ch == ':')
                ch = '_';
        }
    }
    return text.empty() ? std::string("Untitled") : text;
}

std::string GrabTarget::SafeName(const std::string& typed) {
    std::string name = typed;
    for (char& ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            ch = '_';
    }
    return name;
}

std::string GrabTarget::MakeFolder() {
    const std::string documents = GetDocumentsFolder();
    if (documents.empty() || !EnsureFolder(documents))
        return {};
    const std::string pictures = documents + "Plumavista Pictures/";
    const std::string grabbed = pictures + "Grabbed_Images/";
    return EnsureFolder(pictures) && EnsureFolder(grabbed) ? grabbed : std::string();
}

GrabTarget::Result GrabTarget::Make(const std::string& folder, const std::string& name, std::string& path) {
    // O_EXCL makes creation fail with EEXIST when the file already exists, so the loop moves on:
    // if cat_1.jpg is taken it tries cat_2.jpg. Any other error stops the loop at once.
    for (int n = 1; n <= kMaxNumber; ++n) {
        const std::string suffix = "_" + std::to_string(n) + ".jpg";
        if (folder.size() + suffix.size() > kGrabPathMax)
            return Result::FolderTooLong;
        const std::string candidate =
            folder + CutUtf8(name, kGrabPathMax - folder.size() - suffix.size()) + suffix;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            path = candidate;
            return Result::Made;
        }
        if (errno != EEXIST)
            return Result::Failed;
    }
    return Result::Failed;
}

void GrabTarget::RemoveIfEmpty(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, and only an empty regular file is removed.
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(path.c_str());
}
