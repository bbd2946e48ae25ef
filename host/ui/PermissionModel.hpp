// What the windows say about the permissions (ports/PermissionStates.hpp holds the states, the
// setup items and the combined setup status with what is still missing and the notices the tablet
// is sent): the facts of this desktop that explain the states, the texts and remedies of each
// setup item, and the one-line answer of a freshly started copy of the program with its reader.
// Pure functions; any thread.
//
// On X11 nothing is granted in a settings pane: input is the X server's XTEST extension (with
// the pen's pressure through Qelhost's own uinput device), capture is what the X server hands
// out, and discovery is the Avahi daemon. The three items keep their names in code
// (accessibility, screen recording, local network) and say what they are on this computer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PenTablet.hpp"
#include "platform/Permissions.hpp"
#include "ports/PermissionStates.hpp"

namespace qel::host::ui {

// The states, the setup items and the combined status are the ports' vocabulary: the permission
// monitor reports them to the server, which tells the tablet about them.
using host::ports::kAllSetupItems;
using host::ports::LocalNetworkState;
using host::ports::localNetworkStateFrom;
using host::ports::PermissionState;
using host::ports::permissionStateFrom;
using host::ports::rawValue;
using host::ports::SetupItem;
using host::ports::setupItemFrom;
using host::ports::SetupStatus;

// What the checklist explains the states by.
struct SetupFacts {
  platform::DisplaySession session = platform::DisplaySession::x11;
  // The pen's tablet device as the program found it at start-up; notNeeded: no line about it.
  platform::PenTabletStatus penTablet = {};
  // Whether the Avahi daemon answers. Without it tablets cannot find this computer: the local
  // network counts as denied whatever the browse said.
  bool discoveryDaemon = true;
  // The server's listeners; none where no server runs (the preview).
  std::optional<ports::ListeningPorts> ports = std::nullopt;
  bool operator==(const SetupFacts&) const = default;
};

// Something a person can do about an item on this computer: what to do, and the commands to
// copy into a terminal (empty: nothing to run).
struct SetupRemedy {
  std::string text;
  std::string commands;
  bool operator==(const SetupRemedy&) const = default;
};

// The state a row explains and offers help for. Outside an X11 session the session decides input
// and capture whatever else was derived: a grant "for an earlier Qelhost" reads as not allowed
// there, with the session's remedy.
std::optional<PermissionState> shownState(SetupItem item, const SetupStatus& status,
                                          const SetupFacts& facts);
// Whether a tablet on the USB cable can connect: its port is taken, or not known (no server).
bool cableReachable(const SetupFacts& facts);

// The texts a setup row shows.
std::string_view title(SetupItem item);
std::string detail(SetupItem item, const SetupStatus& status, const SetupFacts& facts = {});
// The input row's line about the pen's pressure and tilt; empty where there is none to show.
std::string penLine(const SetupFacts& facts);
// Whether the pen reaches applications as a pen (or the user turned its device off).
bool penDone(const SetupFacts& facts);
// The local network row's line about the listening ports (and a cable port that could not be
// taken); empty while they are not known.
std::string portsLine(const SetupFacts& facts);
// What helps the item in its state, in the order to do it; empty when nothing is left to do or
// nothing on this computer can help.
std::vector<SetupRemedy> remedies(SetupItem item, const SetupStatus& status,
                                  const SetupFacts& facts);
// The address that brings the desktop's settings forward for the item (the permission monitor
// tries it when asking); on X11 no settings grant anything.
std::string settingsURL(SetupItem item);

// What a newly started copy of the program reports.
struct FreshPermissionProbe {
  bool accessibility = false;    // trusted and allowed to post events
  bool screenRecording = false;  // allowed to capture the screen
  // "accessibility=true screen=false", without a line end.
  std::string text() const;
  bool operator==(const FreshPermissionProbe&) const = default;
};

// Reads the probe's output: white-space separated key=value pieces whose value is exactly "true"
// or "false"; the first value of each key counts; none unless both keys are there.
std::optional<FreshPermissionProbe> parseProbeOutput(std::string_view output);

}  // namespace qel::host::ui
