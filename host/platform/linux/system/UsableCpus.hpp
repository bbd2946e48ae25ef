// How many CPUs this process may run on (its affinity, as taskset or a container narrows it):
// what its own threads can share out between them.
#pragma once

namespace qel::host::linux_system {

// At least 1.
int usableCpuCount();

}  // namespace qel::host::linux_system
