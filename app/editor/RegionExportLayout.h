#pragma once

#include "app/boxes/Geometry.h"

#include <QPoint>
#include <QString>

// Pure geometry and names of the region export: how a region file places its caption and mat, and
// the folder proposed for an export.

struct RegionFileLayout {
    QPoint caption; // the caption's top-left corner, relative to the picture
    IntRect matte;  // relative to the picture
};

// The caption and mat of a region file of rw x rh pixels whose tag box measured frameWidth x
// frameHeight (margins included): below the picture for plain files, beside it for gallery pages.
RegionFileLayout LayoutRegionFile(int rw, int rh, int frameWidth, int frameHeight, bool besidePicture);

// The caption background of region files: a background equal to its text colour would hide the text,
// so it becomes white when both are black and black otherwise.
unsigned RegionCaptionBack(unsigned back, unsigned text);

// The picture's file name up to its first '.' (whole when it has none or starts with one).
QString RegionExportStem(const QString& picturePath);

// base + stem + "/" when that does not exist yet, else the first base + stem + "(n)/" (n = 1, 2, ...)
// that does not. base ends in '/'.
QString ProposeRegionFolder(const QString& base, const QString& stem);
