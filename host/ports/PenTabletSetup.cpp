#include "ports/PenTabletSetup.hpp"

namespace qel::host::ports {

using platform::PenTabletState;

PenTabletSetupItem penTabletSetupItem(const platform::PenTabletStatus& status) {
  PenTabletSetupItem item;
  item.shown = status.state != PenTabletState::notNeeded;
  item.done = status.state == PenTabletState::active || status.state == PenTabletState::turnedOff;
  item.title = "Pen Tablet";
  const std::string purpose = "For pen pressure, tilt and the eraser in drawing applications. ";
  switch (status.state) {
    case PenTabletState::active:
      item.detail = purpose + "Working.";
      break;
    case PenTabletState::turnedOff:
      item.detail = purpose + "Turned off in the settings: applications see the pen as a mouse.";
      break;
    case PenTabletState::moduleMissing:
      item.detail =
          purpose + "The uinput module is not loaded: applications see the pen as a mouse.";
      item.instruction =
          "Load it with \u201Csudo modprobe uinput\u201D and have it load at every start with "
          "\u201Cecho uinput | sudo tee /etc/modules-load.d/uinput.conf\u201D, then reopen Qelhost";
      break;
    case PenTabletState::noPermission:
      item.detail =
          purpose + "Qelhost may not open /dev/uinput: applications see the pen as a mouse.";
      item.instruction = "Put the line " + std::string(platform::kUinputUdevRule) + " in " +
                         std::string(platform::kUinputUdevRuleFile) +
                         ", restart the computer, then reopen Qelhost";
      break;
    case PenTabletState::notTaken:
      item.detail = purpose +
                    "The X server does not add new input devices while it runs: applications see "
                    "the pen as a mouse.";
      break;
    case PenTabletState::failed:
      item.detail = purpose + "The tablet device could not be made (" + status.reason +
                    "): applications see the pen as a mouse.";
      break;
    case PenTabletState::notNeeded:
      break;
  }
  return item;
}

}  // namespace qel::host::ports
