#pragma once

#include <memory>
#include <string>

#include "platform/AppPaths.hpp"

namespace qel::host::linux_system {

// The XDG base folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME, each only when set to
// an absolute path, else ~/.local/share, ~/.config, ~/.cache), /proc/self/exe, the pretty host
// name of /etc/machine-info or else the kernel's host name, and os-release's PRETTY_NAME with
// the kernel release. The environment is read at each call.
std::unique_ptr<platform::AppPaths> makeLinuxAppPaths(std::string shortVersion);

// The value of `key` in a KEY=value file of the os-release / machine-info kind, quotes removed.
std::optional<std::string> shellAssignment(const std::filesystem::path& file, std::string_view key);

}  // namespace qel::host::linux_system
