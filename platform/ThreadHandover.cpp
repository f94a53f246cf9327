/*
 * Holds the single recursive hand-over lock used in ThreadSanitizer builds.
 */
#include "platform/ThreadHandover.h"

namespace platform {

#ifdef PV_THREAD_SANITIZER
std::recursive_mutex& HandoverLock() {
    static std::recursive_mutex lock;
    return lock;
}
#endif

} // namespace platform
