#pragma once

#include <memory>

#include "platform/ChildProcesses.hpp"

namespace qel::host::linux_system {

// posix_spawn with the output on a pipe read in 65,536-byte pieces (a 50 ms wait for data, a
// 20 ms pause once the pipe has ended while the child still runs), the running processes from
// /proc/<pid>/exe.
std::unique_ptr<platform::ChildProcesses> makeLinuxChildProcesses();

}  // namespace qel::host::linux_system
