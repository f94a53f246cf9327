#pragma once

#include "app/boxes/Geometry.h"

#include <QSize>
#include <QString>

#include <utility>
#include <vector>

// Pure helpers of the merged outputs: the rectangle a rendering covers, the sizes it may have, the
// size of an upload copy, and the names of the files the output commands propose or write.

// The largest merged output: a side and the pixel count (a mat read from a file can be any size).
constexpr int kMaxMergedSide = 32000;
constexpr long long kMaxMergedPixels = 200'000'000;
// The key colour (0x00BBGGRR 0xFF8EFF) laid under the annotation when the picture is left out.
constexpr unsigned kMergedKeyColorRef = 0xFF8EFF;

// The mat (display units at the zoom, relative to the picture) at `scale` output pixels per picture
// pixel: each side is scale * (side / zoom), truncated toward zero.
IntRect MergedOutputRect(const IntRect& matte, float zoom, float scale);
// Whether an output of that size may be made: both sides from 1 to kMaxMergedSide, and at most
// kMaxMergedPixels pixels.
bool MergedSizeAllowed(int width, int height);
// Rows per band when a merged output of that width is painted and encoded band by band: about
// 1 MiB of pixels, never fewer than 16 rows.
int MergedBandRows(int width);
// The heights of the bands of an output height rows high: bandRows each, except that no cut between
// two bands falls inside a busy span of rows [first, second) (a box a cut would clip: smoothing
// along the cut would differ from one whole painting), so such a band grows past the span.
std::vector<int> MergedBandHeights(int height, int bandRows, const std::vector<std::pair<int, int>>& busy);
// An upload copy's size: the picture's own when both sides are at most 1024, else the longer side
// becomes 1024 and the other is scaled with truncating integer arithmetic.
QSize UploadCopySize(int width, int height);

// The file-name helpers. "The name" is the part of the path after its last '/', without its last
// '.' and what follows it; a path without any '/' gives the fixed name instead.
// name + " Merged.jpg", else "Merged.jpg".
QString MakeMergedFileName(const QString& path);
// name + ".gif", else "Animation.gif".
QString MakeAnimationFileName(const QString& path);
// name + ".xml", else "Exported.xml".
QString MakeTagsXmlFileName(const QString& path);
// A new empty file named MakeMergedFileName(path) in the private temporary folder; empty when none
// could be made.
QString MakeTempMergedFileName(const QString& path);
