/*
 * Keeps one path behind a function-local mutex, so the setter and the getter can run on different
 * threads and each sees a whole value; the getter returns a copy.
 */
#include "publish/core/WordVerificationPicture.h"

#include <mutex>

namespace {

std::mutex& PictureLock() {
    static std::mutex lock;
    return lock;
}

std::string& PicturePath() {
    static std::string path;
    return path;
}

} // namespace

void SetWordVerificationPicture(const std::string& path) {
    std::lock_guard<std::mutex> lock(PictureLock());
    PicturePath() = path;
}

std::string GetWordVerificationPicture() {
    std::lock_guard<std::mutex> lock(PictureLock());
    return PicturePath();
}
