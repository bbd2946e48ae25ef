// Whether the pen reaches applications as a pen: a tablet device of the host's own carries its
// pressure, tilt, proximity, eraser and barrel buttons, or the desktop's own injection carries it
// as a mouse. The program decides once at start-up; the setup checklist shows the outcome.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qel::host::platform {

enum class PenTabletState : unsigned char {
  active,         // pen events go to the tablet device
  turnedOff,      // the user's setting keeps the device off
  moduleMissing,  // the kernel offers no uinput device file
  noPermission,   // the uinput device file may not be opened by this user
  notTaken,       // the device was made, but the display server did not take it
  failed,         // anything else; `reason` says what
  notNeeded,      // the event sink carries every pen field itself (the simulated platform)
};
consteval auto wire_names(PenTabletState) {
  return std::array<std::string_view, 7>{"active",   "turnedOff", "moduleMissing", "noPermission",
                                         "notTaken", "failed",    "notNeeded"};
}

struct PenTabletStatus {
  PenTabletState state = PenTabletState::notNeeded;
  // What the system said, for the states that have one to say (no permission, failed).
  std::string reason;
  bool operator==(const PenTabletStatus&) const = default;
};

// What makes the uinput device file writable for the user at the desktop, and where it goes.
inline constexpr std::string_view kUinputUdevRule =
    R"(KERNEL=="uinput", SUBSYSTEM=="misc", TAG+="uaccess", OPTIONS+="static_node=uinput")";
inline constexpr std::string_view kUinputUdevRuleFile = "/etc/udev/rules.d/70-qelhost-uinput.rules";

}  // namespace qel::host::platform
