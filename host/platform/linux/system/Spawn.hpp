// Starting a child process with posix_spawn: the one place the host (and its tests) make one.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ChildProcesses.hpp"

namespace qel::host::linux_system {

struct SpawnRequest {
  std::filesystem::path executable;         // absolute
  std::vector<std::string> arguments = {};  // after the program's name, which is the executable
  // The whole environment; none: this process's own.
  std::optional<std::map<std::string, std::string>> environment = std::nullopt;
  // Descriptors the child gets as its standard input, output and error; -1: the null device.
  // They stay the caller's to close.
  int input = -1, output = -1, errors = -1;
  // Further descriptors the child gets under a number of its choosing: (descriptor, number).
  std::vector<std::pair<int, int>> passed = {};
  // A process group of its own, so that a terminal's Ctrl+C reaches only this process.
  bool ownProcessGroup = false;
  // Every signal at its default action and none blocked in the child, whatever this process (or
  // the spawning thread) has set; otherwise the child inherits both, as a shell's child does.
  bool defaultSignals = true;
};

// Any thread. Every descriptor of this process stays out of the child except those named in the
// request: the child's standard streams and the passed ones are all it holds, whatever flags
// the others were opened with.
std::expected<pid_t, platform::SpawnError> spawnProcess(const SpawnRequest& request);

// The environment of this process, read now.
std::map<std::string, std::string> currentEnvironment();

}  // namespace qel::host::linux_system
