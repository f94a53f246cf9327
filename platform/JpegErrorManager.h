#pragma once

// What the JPEG decoder and encoder share: libjpeg's error handling and the RGB32 byte order.
//
// libjpeg reports fatal errors through a callback that must not return; we leave it with longjmp.
// Every function that may be jumped out of holds only plain C data, so no C++ destructor is skipped.

#include <QtGlobal>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/Image.h"

namespace platform {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    ImageError error;
    bool allRowsRead; // data missing after this point (an absent end marker) costs no pixels
};

// Fatal errors jump to err.jump; warnings are silent, except running out of data before every row
// was read (a truncated file is an error for us, not a picture padded with grey).
void InstallJpegErrorManager(JpegErrorManager& err);

// QImage::Format_RGB32 as libjpeg names its bytes.
constexpr J_COLOR_SPACE kJpegRgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

} // namespace platform
