/*
 * Holds the wizard's file helpers that need no widgets. A resized upload copy is scaled and given
 * its annotation; JPEG files are found by a filtered folder walk; names for imported photos are
 * made safe and created without clashing.
 */
#include "publish/FlickrWizardFiles.h"

#include "annotation/AnnotationPacket.h"
#include "annotation/CQuillNote.h"
#include "annotation/PathsAndFiles.h"
#include "platform/FolderListing.h"
#include "platform/Image.h"

#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxNumberedNames = 10000;

// Only ASCII A to Z in name are lowered, so suffix must be given in lower case.
bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = name[name.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

bool IsJpegName(const std::string& name) {
    // The length test stops a bare ".jpg" from counting, while "a.jpg" counts.
    return name.size() > 4 && (EndsWithNoCase(name, ".jpg") || EndsWithNoCase(name, ".jpeg"));
}

// found is called for every JPEG file in the listing order, below the folder too when recursive,
// and ends the walk when it returns false. Returns false when the walk ended early.
bool Walk(const std::string& folder, bool recursive, const std::function<bool(const std::string&)>& found) {
    return platform::WalkFiles(folder, recursive, [&](const std::string& path, const std::string& name) {
        // Non-JPEG names return true so the walk goes on; a JPEG passes on found's answer.
        return !IsJpegName(name) || found(path);
    });
}

} // namespace

int UploadSideForChoice(int sizeChoice) {
    switch (sizeChoice) {
    case 1:
        return 800;
    case 2:
        return 1280;
    case 3:
        return 1600;
    default:
        return 0;
    }
}

std::string ResizeForUpload(const std::string& path, int sizeChoice) {
    const int side = UploadSideForChoice(sizeChoice);
    if (side == 0)
        return path;
    platform::Image picture;
    if (!picture.Load(path))
        return path;
    const int w = picture.Width();
    const int h = picture.Height();
    if (w <= 0 || h <= 0)
        return path;
    // The longer side becomes side and the other keeps the ratio. For example, 4000x3000 with
    // choice 1 gives 800x600, and 3000x4000 gives 600x800. A square takes the second branch and
    // gives side by side. The 64-bit product keeps w * side from overflowing, and smaller pictures
    // are scaled up too.
    const int newWidth = w > h ? side : int(std::int64_t(w) * side / h);
    const int newHeight = w > h ? int(std::int64_t(h) * side / w) : side;
    // A very thin picture could round a side to 0, so each side is at least 1.
    const platform::Image resized = picture.Scaled(std::max(newWidth, 1), std::max(newHeight, 1));
    const std::string copy = MakeTempPathFor(path);
    if (copy.empty())
        return path;
    // A failed save removes the partial copy and falls back to the original.
    if (resized.IsNull() || !resized.SaveJpeg(copy)) {
        std::remove(copy.c_str());
        return path;
    }
    CQuillNote note;
    // The note keeps the original size as the image size and the new size as the display size.
    // Without a readable note the copy has none.
    if (note.LoadFromFile(path, false)) {
        note.SetDisplaySize(resized.Width(), resized.Height());
        note.SetImageSize(w, h);
        note.SaveToFile(copy, copy, true);
    }
    return copy;
}

bool CollectJpegFiles(const std::string& folder, bool recursive, std::vector<std::string>& list,
                      const std::function<void(int)>& walked) {
    // An exception ends the walk with false, and the list keeps what was appended before.
    try {
        Walk(folder, recursive, [&](const std::string& path) {
            list.push_back(path);
            if (walked)
                walked(int(list.size()));
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool FolderHasJpeg(const std::string& folder, bool recursive) {
    bool any = false;
    try {
        Walk(folder, recursive, [&](const std::string&) {
            any = true;
            // Returning false stops the walk at the first JPEG.
            return false;
        });
    } catch (const std::exception&) {
        return false;
    }
    return any;
}

std::string PhotoNameComponent(const std::string& title) {
    // Invalid sequences become U+FFFD.
    const std::string valid = QString::fromUtf8(title.data(), qsizetype(title.size())).toStdString();
    std::string name;
    for (char ch : valid) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they pass unchanged.
        name += (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) ? '_' : ch;
    }
    std::size_t start = 0;
    // Stripping leading dots turns "." and ".." into an empty name, which becomes "photo".
    while (start < name.size() && name[start] == '.')
        ++start;
    name = CutUtf8(std::string_view(name).substr(start), kMaxNameBytes);
    return name.empty() ? std::string("photo") : name;
}

bool CreateImportFile(const std::string& folder, const std::string& name, std::string& path,
                      std::string& fileName) {
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        // n 0 gives "name.jpg", then "name(1).jpg", "name(2).jpg" and so on.
        const std::string candidate = n == 0 ? name + ".jpg" : name + "(" + std::to_string(n) + ").jpg";
        const std::string full = folder + candidate;
        // O_EXCL fails with EEXIST when the file exists, so two imports never take the same name.
        // The empty file is left as the claimed name.
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            path = full;
            fileName = candidate;
            return true;
        }
        // Any error other than an existing file, such as a missing folder, ends the tries at once.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool IsJpegFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[3] = {};
    // A JPEG starts with the start-of-image marker FF D8 followed by the FF of the next marker. A
    // file shorter than 3 bytes fails the read.
    return in.read(head, 3) && static_cast<unsigned char>(head[0]) == 0xFF &&
           static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF;
}
