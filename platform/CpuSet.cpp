#include "platform/CpuSet.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace platform {

unsigned UsableCores() {
    // A machine may have more processors than a plain cpu_set_t holds: the set grows until the
    // kernel's fits in it.
    for (std::size_t cpus = CPU_SETSIZE; cpus <= (std::size_t(1) << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int rc = sched_getaffinity(0, size, set);
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (rc == 0)
            return unsigned(std::max(1, count));
        if (error != EINVAL)
            break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace platform
