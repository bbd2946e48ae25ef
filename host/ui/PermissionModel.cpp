/*
 * Derives what the setup window says for each of its three items from the permission status and
 * the gathered facts. shownState adjusts the raw state, and detail and remedies both build on it.
 * portsLine, penLine and penDone report on the listening ports and the pen tablet.
 * parseProbeOutput reads the probe's whitespace-separated key=value text back into a
 * FreshPermissionProbe, whose text() writes that same form.
 */
#include "ui/PermissionModel.hpp"

#include "ports/PenTabletSetup.hpp"

namespace qel::host::ui {

std::string_view title(SetupItem item) {
  switch (item) {
    case SetupItem::accessibility:
      return "Pen and Keyboard Input";
    case SetupItem::screenRecording:
      return "Screen Capture";
    case SetupItem::localNetwork:
      return "Local Network";
  }
  // Reached only for a value outside the enum; the title is then empty.
  return {};
}

std::optional<PermissionState> shownState(SetupItem item, const SetupStatus& status,
                                          const SetupFacts& facts) {
  const auto state = status.state(item);
  // A stale input or capture state outside an X11 session is shown as notGranted. On Wayland, for
  // example, detail then gives the Wayland sentence and remedies gives the X11 session remedy. The
  // local network item keeps its stale state.
  if (state == PermissionState::stale && item != SetupItem::localNetwork &&
      facts.session != platform::DisplaySession::x11)
    return PermissionState::notGranted;
  return state;
}

bool cableReachable(const SetupFacts& facts) {
  // Unknown ports count as reachable; only a known cable port of 0 does not.
  return !facts.ports || facts.ports->cable != 0;
}

std::string detail(SetupItem item, const SetupStatus& status, const SetupFacts& facts) {
  using platform::DisplaySession;
  const auto state = shownState(item, status, facts);
  const bool wayland = facts.session == DisplaySession::wayland;
  const bool noX = facts.session == DisplaySession::none;
  switch (item) {
    case SetupItem::accessibility: {
      const std::string purpose = "For the pen, keyboard shortcuts and gestures. ";
      switch (*state) {
        case PermissionState::granted:
          return purpose + "The X server offers XTEST: allowed.";
        case PermissionState::notGranted:
          // Wayland is checked before the no-X case, so any other session gets the
          // missing-extension sentence.
          if (wayland)
            return purpose +
                   "This is a Wayland session: Qelhost can only reach X11 programs there, which "
                   "is not supported.";
          if (noX)
            return purpose + "Qelhost can't reach an X server.";
          return purpose + "The X server doesn't offer the XTEST extension.";
        case PermissionState::stale:
          return purpose +
                 "Switched on for an earlier Qelhost, not this one: Repair clears the old entry "
                 "and asks again.";
        case PermissionState::needsRelaunch:
          return purpose + "Allowed: quit and reopen Qelhost to start using it.";
      }
      // Reached only for a state outside the enum; the function then ends with an empty string.
      break;
    }
    case SetupItem::screenRecording: {
      const std::string purpose = "To show your screen on the tablet. ";
      switch (*state) {
        case PermissionState::granted:
          return purpose + "The X server lets Qelhost capture it.";
        case PermissionState::notGranted:
          if (wayland)
            return purpose + "This is a Wayland session: Qelhost can't capture it there.";
          if (noX)
            return purpose + "Qelhost can't reach an X server.";
          return purpose + "The X server doesn't hand the screen's pixels to Qelhost.";
        case PermissionState::stale:
          return purpose +
                 "Switched on for an earlier Qelhost, not this one: Repair clears the old entry "
                 "and asks again.";
        case PermissionState::needsRelaunch:
          return purpose + "Allowed: quit and reopen Qelhost to start using it.";
      }
      break;
    }
    case SetupItem::localNetwork: {
      const std::string purpose = "To find your tablet over Wi-Fi. ";
      if (!state)
        return purpose + "Checking\u2026";
      if (*state == PermissionState::granted)
        return purpose + "The Avahi daemon announces Qelhost.";
      // The cable is named only where it works: the ports line says when it does not.
      const bool cable = cableReachable(facts);
      // The missing-daemon sentence takes precedence over "Not allowed" for any state that is not
      // granted, stale included.
      if (!facts.discoveryDaemon)
        return purpose + "The Avahi daemon isn't running, so tablets can't find Qelhost" +
               (cable ? ": a tablet can still connect over USB." : ".");
      return purpose +
             (cable ? "Not allowed: a tablet can still connect over USB." : "Not allowed.");
    }
  }
  return {};
}

std::string penLine(const SetupFacts& facts) {
  const auto pen = ports::penTabletSetupItem(facts.penTablet);
  // No line when the pen item is not shown.
  return pen.shown ? pen.detail : std::string();
}

bool penDone(const SetupFacts& facts) {
  const auto pen = ports::penTabletSetupItem(facts.penTablet);
  // A pen item that is not shown counts as done.
  return !pen.shown || pen.done;
}

std::string portsLine(const SetupFacts& facts) {
  // No line while the ports are unknown.
  if (!facts.ports)
    return {};
  const auto& ports = *facts.ports;
  // Without the advertised listener the cable listener is not started either.
  if (ports.network == 0)
    return "Qelhost isn't listening for tablets: none can connect over the network or the USB "
           "cable.";
  const std::string network =
      "Tablets connect over the network on port " + std::to_string(ports.network);
  // With network port 5000 and cable port 0, the text is "…on port 5000. Tablets on a USB cable
  // can't connect…". With 5000 and 5001 it is "…port 5000 and over the USB cable on port 5001."
  if (ports.cable == 0)
    return network +
           ". Tablets on a USB cable can't connect: Qelhost couldn't take its cable port.";
  return network + " and over the USB cable on port " + std::to_string(ports.cable) + ".";
}

std::vector<SetupRemedy> remedies(SetupItem item, const SetupStatus& status,
                                  const SetupFacts& facts) {
  using platform::DisplaySession;
  std::vector<SetupRemedy> list;
  const auto state = shownState(item, status, facts);
  // False both for an unknown state and for stale, so neither of them gets the item's own remedy.
  const bool notGranted = state == PermissionState::notGranted;
  const SetupRemedy x11Session{
      "Log out, choose an X11 (Xorg) session on the login screen, and start Qelhost there.", {}};
  const SetupRemedy reachX{
      "Start Qelhost from your desktop session, where DISPLAY names the X server of your "
      "screen.",
      {}};
  // Outside an X11 session the session is the remedy; on X, the item's own.
  const auto onX = [&](SetupRemedy own) {
    // Wayland gives the X11-session remedy and no session gives the reach-X remedy; an X11 session
    // gets the item's own.
    return facts.session == DisplaySession::wayland ? x11Session
           : facts.session == DisplaySession::none  ? reachX
                                                    : own;
  };
  switch (item) {
    case SetupItem::accessibility: {
      if (notGranted)
        list.push_back(
            onX({"Use an X server with the XTEST extension: Xorg has it unless it was "
                 "started with \u201C-extension XTEST\u201D.",
                 {}}));
      const auto pen = ports::penTabletSetupItem(facts.penTablet);
      // The pen remedy is added whatever the accessibility state, as long as the pen item is
      // shown, not done, and has an instruction.
      if (pen.shown && !pen.done && !pen.instruction.empty())
        list.push_back({pen.instruction, pen.commands});
      break;
    }
    case SetupItem::screenRecording:
      if (notGranted)
        list.push_back(
            onX({"Start Qelhost as a trusted client of your X server, not through "
                 "\u201Cssh -X\u201D or another untrusted connection.",
                 {}}));
      break;
    case SetupItem::localNetwork:
      // Both remedies require notGranted. A missing daemon gets the install commands, otherwise
      // the firewall hint is given.
      if (notGranted && !facts.discoveryDaemon)
        list.push_back(
            {"Install and start the Avahi daemon (the avahi-daemon package and its "
             "service), then wait a few seconds:",
             "sudo apt install avahi-daemon\nsudo systemctl enable --now avahi-daemon"});
      else if (notGranted)
        list.push_back({"Let multicast DNS (UDP port 5353) through this computer's firewall.", {}});
      break;
  }
  return list;
}

std::string settingsURL(SetupItem item) {
  // The input and capture items each append their own query to the base link; the local network
  // item gets the base link alone.
  std::string url = "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension";
  if (item == SetupItem::accessibility)
    url += "?Privacy_Accessibility";
  if (item == SetupItem::screenRecording)
    url += "?Privacy_ScreenCapture";
  return url;
}

std::string FreshPermissionProbe::text() const {
  // Writes the same "accessibility=… screen=…" form that parseProbeOutput reads.
  return std::string("accessibility=") + (accessibility ? "true" : "false") +
         " screen=" + (screenRecording ? "true" : "false");
}

std::optional<FreshPermissionProbe> parseProbeOutput(std::string_view output) {
  std::optional<bool> accessibility, screen;
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  std::size_t at = 0;
  // Each pass takes one run of non-whitespace characters as a piece.
  while ((at = output.find_first_not_of(kSpace, at)) != std::string_view::npos) {
    // The last piece has no whitespace after it, so find_first_of returns npos, and min clamps the
    // end to the size.
    const std::size_t end = std::min(output.find_first_of(kSpace, at), output.size());
    const std::string_view piece = output.substr(at, end - at);
    at = end;
    const std::size_t equals = piece.find('=');
    // Empty parts are dropped, so a piece with nothing on one side of its first "=" is skipped.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == piece.size())
      continue;
    const std::string_view key = piece.substr(0, equals), value = piece.substr(equals + 1);
    // Only the exact words true and false count; "screen=yes", for example, is skipped.
    if (value != "true" && value != "false")
      continue;
    std::optional<bool>* slot = key == "accessibility" ? &accessibility
                                : key == "screen"      ? &screen
                                                       : nullptr;
    // The first valid value of each key wins, so "screen=true screen=false" gives true. Unknown
    // keys are ignored.
    if (slot && !*slot)
      *slot = value == "true";
  }
  // Both keys are required, so "accessibility=true" alone gives nullopt.
  if (!accessibility || !screen)
    return std::nullopt;
  return FreshPermissionProbe{*accessibility, *screen};
}

}  // namespace qel::host::ui
