#pragma once

#include <QImage>

namespace platform {

// Pixels as opaque RGB32; transparent parts are laid on white, for formats without alpha.
QImage OpaqueRgb32(const QImage& image);

} // namespace platform
