/*
 * Counts CPUs in this process's affinity mask; when unreadable, hardware_concurrency, possibly 0,
 * stands in; never below 1.
 */
#include "platform/linux/system/UsableCpus.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qel::host::linux_system {

int usableCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

}  // namespace qel::host::linux_system
