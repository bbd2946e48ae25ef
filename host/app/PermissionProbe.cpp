/*
 * Says whether the one-shot permission probe was asked for and answers it straight from the
 * platform's permissions, with no cached state.
 */
#include "app/PermissionProbe.hpp"

#include <algorithm>
#include <string_view>

namespace qel::host::app {

bool wantsPermissionProbe(std::span<const char* const> arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return argument && std::string_view(argument) == "--probe-permissions";
  });
}

ui::FreshPermissionProbe probePermissions(platform::Permissions& permissions) {
  ui::FreshPermissionProbe probe;
  probe.accessibility = permissions.processTrusted() && permissions.postEventPreflight();
  probe.screenRecording = permissions.screenCapturePreflight();
  return probe;
}

}  // namespace qel::host::app
