/*
 * Places a region file's caption and mat, keeps the caption background distinct from its text, and
 * derives an export's stem and a free folder name.
 */
#include "app/editor/RegionExportLayout.h"

#include <QFileInfo>

#include <algorithm>

RegionFileLayout LayoutRegionFile(int rw, int rh, int frameWidth, int frameHeight, bool besidePicture) {
    const int bw = std::max(40, frameWidth + 30);
    const int bh = std::max(20, frameHeight);
    // Example: rw 100, rh 60, frame 50 x 20 gives bw 80, bh 20; beside, caption (107, 37) and mat
    // {-5, -5, 192, 65}; below, caption (7, 67) and mat {-5, -5, 105, 125}.
    if (besidePicture)
        return {{rw + 7, rh / 2 + 7}, {-5, -5, rw + 5 + bw + 7, rh + 5 + std::max(0, bh - rh / 2)}};
    return {{7, rh + 7}, {-5, -5, rw + 5 + std::max(0, bw - rw + 7), rh + 5 + bh + 40}};
}

unsigned RegionCaptionBack(unsigned back, unsigned text) {
    if (back != text)
        return back;
    return back == 0 ? 0xFFFFFFu : 0u;
}

QString RegionExportStem(const QString& picturePath) {
    const QString name = picturePath.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString ProposeRegionFolder(const QString& base, const QString& stem) {
    // Anything of that name counts, a plain file too.
    QString folder = base + stem;
    for (int n = 1; QFileInfo::exists(folder); ++n)
        folder = base + stem + QStringLiteral("(%1)").arg(n);
    return folder + QLatin1Char('/');
}
