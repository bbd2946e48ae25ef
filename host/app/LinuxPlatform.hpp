#pragma once

#include <string>

#include "platform/Platform.hpp"
#include "platform/linux/x11/DesktopPermissions.hpp"
#include "runtime/Executor.hpp"

namespace qel::host::app {

// The platform of the real program: log lines on standard error (a flood of one kind of line
// summarised), the XDG folders, user defaults in the INI file under the configuration folder (in
// memory when that folder cannot be made), and a synced store simulated as "no account" (nothing
// syncs; the defaults mirror keeps the values), keyboard layouts, displays, the window list, window
// control, the running applications and screen capture from the X server of $DISPLAY, input through
// XTest with a pen tablet device of its own through uinput where the user's setting and the system
// allow one, virtual displays made with RandR where that X server has an output without a monitor
// (else reported missing), the login item as an XDG autostart entry, sleep held off and the
// session's lock and sleep followed through systemd-logind where it answers (the display's sleep
// also through the X screen saver extension and the session's screen saver), the session
// simulated as never locked or asleep where logind does not answer.
platform::Platform makeLinuxPlatform(runtime::Executor& main, std::string version);

// Where a simulated permissions file may be named, and the reset tool.
inline constexpr char kPermissionsFileVariable[] = "QELHOST_PERMISSIONS";
inline constexpr char kResetToolVariable[] = "QELHOST_RESET_TOOL";

// The permissions as this copy of the program sees them: the X server of $DISPLAY under the
// simulated permissions file the environment names.
std::unique_ptr<linux_x11::DesktopPermissions> makeLinuxPermissions(
    runtime::LogSink& logs, linux_x11::PermissionsCopy copy);

}  // namespace qel::host::app
