/*
 * Turns the pen tablet status found at start-up into the setup checklist's row for it. The row is
 * shown for every state except notNeeded, and it counts as done when the device is active or the
 * user turned it off. Every detail text starts with the same purpose sentence, followed by a
 * sentence for the state. Only the moduleMissing and noPermission states also fill in an
 * instruction and terminal commands, so every other state leaves the user nothing to run.
 */
#include "ports/PenTabletSetup.hpp"

namespace qel::host::ports {

using platform::PenTabletState;

PenTabletSetupItem penTabletSetupItem(const platform::PenTabletStatus& status) {
  PenTabletSetupItem item;
  item.shown = status.state != PenTabletState::notNeeded;
  item.done = status.state == PenTabletState::active || status.state == PenTabletState::turnedOff;
  item.title = "Pen Tablet";
  // The trailing space lets each state's sentence be appended directly and still read as a second
  // sentence.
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
          "Load the module now and at every start with these commands, then reopen Qelhost:";
      item.commands =
          "sudo modprobe uinput\necho uinput | sudo tee /etc/modules-load.d/uinput.conf";
      break;
    case PenTabletState::noPermission:
      item.detail =
          purpose + "Qelhost may not open /dev/uinput: applications see the pen as a mouse.";
      item.instruction =
          "Let the person at the desktop open it with this udev rule, then restart the computer:";
      // The rule text and the rule file's path come from the platform constants, so the printed
      // command writes the same rule to the same file the platform code names.
      item.commands = "echo '" + std::string(platform::kUinputUdevRule) + "' | sudo tee " +
                      std::string(platform::kUinputUdevRuleFile);
      break;
    case PenTabletState::notTaken:
      item.detail = purpose +
                    "The X server does not add new input devices while it runs: applications see "
                    "the pen as a mouse.";
      break;
    case PenTabletState::failed:
      // The platform's own reason is put in parentheses in the middle of the text, between the
      // purpose and the fallback sentence.
      item.detail = purpose + "The tablet device could not be made (" + status.reason +
                    "): applications see the pen as a mouse.";
      break;
    // The row is not shown for this state, so it leaves every text empty.
    case PenTabletState::notNeeded:
      break;
  }
  return item;
}

}  // namespace qel::host::ports
