/*
 * Sets libjpeg's error callbacks so that a fatal error, or running out of data before every row
 * was read, records an ImageError and longjmps to err.jump, which the caller must have set
 * beforehand; other warnings are only counted.
 */
#include "platform/JpegErrorManager.h"

#include <jerror.h>

namespace platform {
namespace {

[[noreturn]] void OnFatal(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // An error already recorded is kept; otherwise running out of memory becomes TooLarge and
    // anything else Corrupt.
    if (err->error == ImageError::None)
        err->error = cinfo->err->msg_code == JERR_OUT_OF_MEMORY ? ImageError::TooLarge : ImageError::Corrupt;
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && !err->allRowsRead) {
        err->error = ImageError::Truncated;
        std::longjmp(err->jump, 1);
    }
    if (level < 0)
        cinfo->err->num_warnings++;
}

void OnOutput(j_common_ptr) {}

} // namespace

void InstallJpegErrorManager(JpegErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnFatal;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = OnOutput;
    err.error = ImageError::None;
    err.allRowsRead = false;
}

} // namespace platform
