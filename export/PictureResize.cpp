/*
 * Scales JPEG pictures for a gallery and fits an annotation's mat around its tags.
 * EncodeResizedPicture gets the target size from ResizedSize, decodes the source with that size as
 * a hint, scales the rest of the way when needed, and re-encodes. It then may copy the source's
 * note into the new bytes and fit the note's mat through FitMatteInBytes. The file wrappers read
 * and write whole files around it.
 */
#include "export/PictureResize.h"

#include "annotation/CQuillNote.h"
#include "platform/AtomicFile.h"
#include "platform/Image.h"

#include <algorithm>

namespace {

constexpr int kRegionQuality = 80;

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Reloads the note just saved into the bytes, fits its mat, and saves it into a new buffer; jpeg
// is replaced only when both the load and the save succeed.
bool FitMatteInBytes(std::string& jpeg, int w, int h) {
    CQuillNote note;
    if (!note.LoadFromBytes(jpeg, false))
        return false;
    FitMatteAroundTags(note, w, h);
    std::string fitted;
    if (!note.SaveToJpegBytes(jpeg, fitted, false))
        return false;
    jpeg.swap(fitted);
    return true;
}

} // namespace

void ResizedSize(int w, int h, int size, int& newW, int& newH) {
    if (w > h) {
        newW = size;
        // Example: 4000 x 3000 at size 800 gives 800 x 600, and 3000 x 4000 gives 600 x 800.
        // max(..., 1) keeps a zero side from being a divisor.
        newH = static_cast<int>(static_cast<int64_t>(h) * size / std::max(w, 1));
    } else {
        newH = size;
        newW = static_cast<int>(static_cast<int64_t>(w) * size / std::max(h, 1));
    }
    // Example: 10000 x 10 at size 100 gives a height of 0, which is raised to 1.
    newW = std::max(newW, 1);
    newH = std::max(newH, 1);
}

bool EncodeResizedPicture(const std::string& sourceBytes, int size, int quality, bool carryNote,
                          bool fitMatte, std::string& out) {
    QSize full;
    if (size < 1 || !platform::Image::ReadJpegSize(sourceBytes, full) || full.isEmpty())
        return false;
    int newW = 0;
    int newH = 0;
    ResizedSize(full.width(), full.height(), size, newW, newH);
    platform::Image image;
    if (!image.LoadJpegData(sourceBytes, {newW, newH, 1}))
        return false;
    // The decoded image is scaled to the exact size only when its size differs from it.
    const platform::Image scaled = image.Size() == QSize(newW, newH) ? image : image.Scaled(newW, newH);
    std::string encoded;
    if (scaled.IsNull() || !scaled.EncodeJpeg(encoded, quality))
        return false;
    if (!carryNote) {
        out.swap(encoded);
        return true;
    }
    CQuillNote note;
    // A source whose note cannot be read still succeeds, giving the plain resized picture.
    if (!note.LoadFromBytes(sourceBytes, false)) {
        out.swap(encoded);
        return true;
    }
    note.SetDisplaySize(newW, newH);
    // Before the note is saved into the resized bytes, it is given both the new display size and
    // the source's full size.
    note.SetImageSize(full.width(), full.height());
    if (!note.SaveToJpegBytes(encoded, out, true))
        return false;
    // The mat is fitted only when asked; if the fit fails, the whole call fails, even though out
    // already holds the annotated picture.
    return !fitMatte || FitMatteInBytes(out, newW, newH);
}

bool ResizePicture(const std::string& source, const std::string& target, int size, int quality,
                   bool carryNote) {
    std::string bytes;
    std::string out;
    return platform::ReadWholeFile(source, bytes) &&
           EncodeResizedPicture(bytes, size, quality, carryNote, false, out) &&
           platform::WriteOutputFile(target, out);
}

bool ResizeRegionPicture(const std::string& source, const std::string& target, int size, bool carryNote) {
    return ResizePicture(source, target, size, kRegionQuality, carryNote);
}

void FitMatteAroundTags(CQuillNote& note, int w, int h) {
    note.SetDisplaySize(w, h);
    int64_t left = 0;
    int64_t top = 0;
    // Example: a 640 x 480 picture with a tag at (600, -20) grows the mat to right 700 and top
    // -20, while left stays 0 and bottom stays 480.
    int64_t right = w;
    int64_t bottom = h;
    const auto grow = [&](int64_t x, int64_t y) {
        left = std::min(left, x);
        right = std::max(right, x + 100);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 50);
    };
    for (int32_t i = 0; i < note.GetTagCount(); ++i) {
        TagInfo tag{};
        if (note.GetTag(i, tag))
            grow(tag.x, tag.y);
    }
    CaptionInfo caption{};
    if (note.GetCaption(caption) && !caption.text.empty())
        grow(caption.x, caption.y);
    note.SetMatte(Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom), false);
}

bool AutoResizeMatteInFile(const std::string& path) {
    std::string bytes;
    QSize size;
    if (!platform::ReadWholeFile(path, bytes) || !platform::Image::ReadJpegSize(bytes, size) ||
        size.isEmpty())
        return false;
    platform::Image image;
    if (!image.LoadJpegData(bytes, {size.width() / 8 + 1, size.height() / 8 + 1, 1}))
        return false;
    CQuillNote note;
    if (!note.LoadFromFile(path, false))
        return false;
    FitMatteAroundTags(note, size.width(), size.height());
    return note.SaveToFile(path, path, false);
}
