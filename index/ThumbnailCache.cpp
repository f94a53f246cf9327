/*
 * Makes, fits and stores the thumbnails kept for indexed pictures. MakeThumbnail decodes a JPEG
 * reduced, hands it to FitThumbnail, and reports the full source size; SaveThumbnail encodes the
 * result as BMP and writes it to the path that ThumbnailPathFor gives for an index id.
 */
#include "index/ThumbnailCache.h"

#include "annotation/PathsAndFiles.h"
#include "platform/PrivateFiles.h"

bool MakeThumbnail(const std::string& jpegPath, platform::Image& thumbnail, QSize* sourceSize) {
    platform::Image picture;
    if (!picture.LoadJpeg(jpegPath, {kThumbnailBox, kThumbnailBox, 2}))
        return false;
    platform::Image fitted = FitThumbnail(picture);
    if (fitted.IsNull())
        return false;
    // SourceSize is the picture's full size, not the reduced decode, so the caller gets the real
    // dimensions.
    if (sourceSize)
        *sourceSize = picture.SourceSize();
    thumbnail = std::move(fitted);
    return true;
}

platform::Image FitThumbnail(const platform::Image& picture) {
    if (picture.IsNull())
        return {};
    const QSize full = picture.SourceSize();
    // The box is computed from the full size, so the aspect ratio follows the original picture
    // even when the decode was reduced.
    return picture.Scaled(platform::FitIntoBox(full.width(), full.height(), kThumbnailBox, kThumbnailBox));
}

bool SaveThumbnail(const platform::Image& thumbnail, const std::string& thumbPath) {
    std::string bytes;
    // A cache file: renamed into place in one step, but not waited for on disk (a lost one is
    // made again).
    return !thumbPath.empty() && thumbnail.EncodeBmp(bytes) &&
           platform::WritePrivateFile(thumbPath, bytes, nullptr, false);
}

std::string ThumbnailPathFor(const std::string& dataFolder, int32_t rowid) {
    return GetThumbCachePath(rowid, dataFolder);
}
