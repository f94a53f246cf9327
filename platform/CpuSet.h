#pragma once

namespace platform {

// The number of cores this process may run on: its CPU set (taskset, cgroup cpusets, a container's
// limit), not the machine's count. At least 1. Every pool of worker threads sizes itself by this.
unsigned UsableCores();

} // namespace platform
