/*
 * Stateless helpers for the merged outputs: the output rectangle and its size limits, how a tall
 * output is cut into bands, the upload copy size, and file names derived from the picture path.
 */
#include "app/editor/MergedOutput.h"

#include "annotation/PathsAndFiles.h"
#include "platform/FileNames.h"

#include <QFile>

#include <algorithm>

IntRect MergedOutputRect(const IntRect& matte, float zoom, float scale) {
    if (zoom <= 0.0f)
        return {};
    // A mat left of 100 at zoom 0.5 and scale 2 gives 2 * (100 / 0.5) = 400.
    auto side = [zoom, scale](int value) { return static_cast<int>(scale * (static_cast<float>(value) / zoom)); };
    return {side(matte.left), side(matte.top), side(matte.right), side(matte.bottom)};
}

bool MergedSizeAllowed(int width, int height) {
    // The area is multiplied in long long, so two large sides cannot overflow int.
    return width >= 1 && height >= 1 && width <= kMaxMergedSide && height <= kMaxMergedSide &&
           static_cast<long long>(width) * height <= kMaxMergedPixels;
}

int MergedBandRows(int width) {
    constexpr int kBandBytes = 1 << 20;
    // At 4 bytes per pixel, width 4000 gives 1048576 / 16000 = 65 rows, while width 20000 gives
    // 13, which is raised to 16.
    return std::max(16, kBandBytes / (4 * std::max(1, width)));
}

std::vector<int> MergedBandHeights(int height, int bandRows, const std::vector<std::pair<int, int>>& busy) {
    std::vector<int> bands;
    // At least one row per band keeps top rising, so the loop ends. A height of 0 or less gives no
    // bands.
    bandRows = std::max(1, bandRows);
    for (int top = 0; top < height;) {
        int cut = top + bandRows;
        // Repeats because a cut moved past one span may land inside another. Height 100, 30 rows
        // and spans [25, 40) and [38, 70) move the cut from 30 to 40, then to 70, so the bands are
        // 70 and 30.
        for (bool moved = true; moved && cut < height;) {
            moved = false;
            for (const auto& [first, second] : busy)
                if (first < cut && cut < second) {
                    cut = second;
                    moved = true;
                }
        }
        cut = std::min(cut, height);
        bands.push_back(cut - top);
        top = cut;
    }
    return bands;
}

QSize UploadCopySize(int width, int height) {
    if (width <= 1024 && height <= 1024)
        return {width, height};
    // 64-bit products: a side may be anything a JPEG allows.
    // A sliver keeps at least one pixel.
    if (width > height)
        return {1024, std::max(1, static_cast<int>(static_cast<long long>(height) * 1024 / width))};
    // A square with sides over 1024 reaches this branch and becomes 1024 x 1024. 4000 x 3000 takes
    // the branch above and becomes 1024 x 768.
    return {std::max(1, static_cast<int>(static_cast<long long>(width) * 1024 / height)), 1024};
}

namespace {

// The name of the path's last component without its last extension; null without any '/'.
QString StemAfterSlash(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // "/a/b.c.jpg" gives "b.c", while "/a/.jpg" and "dir/" give an empty name.
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // Not null even when empty: the path had a '/'.
    return name.isNull() ? QString(QLatin1String("")) : name;
}

QString NameOr(const QString& path, const char* suffix, const char* fixed) {
    const QString stem = StemAfterSlash(path);
    return stem.isNull() ? QString::fromLatin1(fixed) : stem + QLatin1String(suffix);
}

} // namespace

QString MakeMergedFileName(const QString& path) {
    return NameOr(path, " Merged.jpg", "Merged.jpg");
}

QString MakeAnimationFileName(const QString& path) {
    return NameOr(path, ".gif", "Animation.gif");
}

QString MakeTagsXmlFileName(const QString& path) {
    return NameOr(path, ".xml", "Exported.xml");
}

QString MakeTempMergedFileName(const QString& path) {
    const std::string made = MakeTempPathFor("/" + platform::PathBytes(MakeMergedFileName(path)));
    return platform::PathText(made);
}
