// Link types from the kernel: getifaddrs finds the interface that holds an address, sysfs says
// what it is (a "wireless" folder: Wi-Fi; Ethernet type with a backing device: wired). Whether a
// link's path is still there follows the kernel's routing messages (rtnetlink): each address or
// interface change has the watched addresses looked up again.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/LinkTypes.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::linux_system {

// `sysClassNet` is where the interfaces' sysfs folders live; tests point it at a fixture. The
// kernel's messages are read on `watcher` (made there; it outlives the facility), where path
// changes are reported.
std::unique_ptr<platform::LinkTypes> makeLinuxLinkTypes(
    runtime::Executor& watcher, std::filesystem::path sysClassNet = "/sys/class/net");

// The kind of one interface, from its loopback flag and its sysfs folder.
platform::InterfaceKind classifyInterface(std::string_view name, bool isLoopback,
                                          const std::filesystem::path& sysClassNet);

}  // namespace qel::host::linux_system
