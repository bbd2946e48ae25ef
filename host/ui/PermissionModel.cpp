#include "ui/PermissionModel.hpp"

#include <qel/constants.hpp>
#include <qel/enum_names.hpp>

namespace qel::host::ui {
namespace {

bool isMissingPermission(PermissionState state) {
  return state == PermissionState::notGranted || state == PermissionState::stale;
}

}  // namespace

std::string_view rawValue(SetupItem item) {
  return enum_name(item);
}
std::optional<SetupItem> setupItemFrom(std::string_view raw) {
  return enum_from_name<SetupItem>(raw);
}

std::optional<PermissionState> SetupStatus::state(SetupItem item) const {
  switch (item) {
    case SetupItem::accessibility:
      return accessibility;
    case SetupItem::screenRecording:
      return screenRecording;
    case SetupItem::localNetwork:
      switch (localNetwork) {
        case LocalNetworkState::checking:
          return std::nullopt;
        case LocalNetworkState::granted:
          return PermissionState::granted;
        case LocalNetworkState::denied:
          return PermissionState::notGranted;
      }
  }
  return std::nullopt;
}

std::vector<SetupItem> SetupStatus::missing() const {
  std::vector<SetupItem> items;
  if (accessibility != PermissionState::granted)
    items.push_back(SetupItem::accessibility);
  if (screenRecording != PermissionState::granted)
    items.push_back(SetupItem::screenRecording);
  if (localNetwork == LocalNetworkState::denied)
    items.push_back(SetupItem::localNetwork);
  return items;
}

std::vector<wire::ServerNotice> SetupStatus::notices() const {
  std::vector<wire::ServerNotice> list;
  auto add = [&](std::string_view code) { list.push_back({std::string(code), {}}); };
  if (accessibility == PermissionState::needsRelaunch ||
      screenRecording == PermissionState::needsRelaunch)
    add(constants::notice_needs_relaunch());
  if (isMissingPermission(accessibility))
    add(constants::notice_accessibility_missing());
  if (isMissingPermission(screenRecording))
    add(constants::notice_screen_recording_missing());
  return list;
}

std::string_view title(SetupItem item, PaneNames names) {
  switch (item) {
    case SetupItem::accessibility:
      return names == PaneNames::renamed ? "Device Control and Data Access" : "Accessibility";
    case SetupItem::screenRecording:
      return "Screen & System Audio Recording";
    case SetupItem::localNetwork:
      return "Local Network";
  }
  return {};
}

std::string_view detail(SetupItem item, const SetupStatus& status) {
  const auto state = status.state(item);
  switch (item) {
    case SetupItem::accessibility:
      switch (*state) {
        case PermissionState::granted:
          return "For the pen, keyboard shortcuts and gestures. Allowed.";
        case PermissionState::notGranted:
          return "For the pen, keyboard shortcuts and gestures. Not allowed yet.";
        case PermissionState::stale:
          return "For the pen, keyboard shortcuts and gestures. Switched on for an earlier "
                 "Qelhost, not this one: Repair clears the old entry and asks again.";
        case PermissionState::needsRelaunch:
          return "For the pen, keyboard shortcuts and gestures. Allowed: quit and reopen Qelhost "
                 "to start using it.";
      }
      break;
    case SetupItem::screenRecording:
      switch (*state) {
        case PermissionState::granted:
          return "To show your screen on the tablet. Allowed.";
        case PermissionState::notGranted:
          return "To show your screen on the tablet. Not allowed yet.";
        case PermissionState::stale:
          return "To show your screen on the tablet. Switched on for an earlier Qelhost, not this "
                 "one: Repair clears the old entry and asks again.";
        case PermissionState::needsRelaunch:
          return "To show your screen on the tablet. Allowed: quit and reopen Qelhost to start "
                 "using it.";
      }
      break;
    case SetupItem::localNetwork:
      if (!state)
        return "To find your tablet over Wi-Fi. Checking\u2026";
      return *state == PermissionState::granted
                 ? "To find your tablet over Wi-Fi. Allowed."
                 : "To find your tablet over Wi-Fi. Not allowed: a tablet can still connect over "
                   "USB.";
  }
  return {};
}

std::string_view panePath(SetupItem item, PaneNames names) {
  switch (item) {
    case SetupItem::accessibility:
      return names == PaneNames::renamed
                 ? "System Settings \u203A Privacy & Security \u203A Device Control and Data Access"
                 : "System Settings \u203A Privacy & Security \u203A Accessibility";
    case SetupItem::screenRecording:
      return "System Settings \u203A Privacy & Security \u203A Screen & System Audio Recording";
    case SetupItem::localNetwork:
      return "System Settings \u203A Privacy & Security \u203A Local Network";
  }
  return {};
}

std::string_view instruction(SetupItem item) {
  return item == SetupItem::localNetwork ? "Switch Qelhost on in the list"
                                         : "Drag Qelhost into the list, then switch it on";
}

std::string settingsURL(SetupItem item) {
  std::string url = "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension";
  if (item == SetupItem::accessibility)
    url += "?Privacy_Accessibility";
  if (item == SetupItem::screenRecording)
    url += "?Privacy_ScreenCapture";
  return url;
}

std::string FreshPermissionProbe::text() const {
  return std::string("accessibility=") + (accessibility ? "true" : "false") +
         " screen=" + (screenRecording ? "true" : "false");
}

std::optional<FreshPermissionProbe> parseProbeOutput(std::string_view output) {
  std::optional<bool> accessibility, screen;
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  std::size_t at = 0;
  while ((at = output.find_first_not_of(kSpace, at)) != std::string_view::npos) {
    const std::size_t end = std::min(output.find_first_of(kSpace, at), output.size());
    const std::string_view piece = output.substr(at, end - at);
    at = end;
    const std::size_t equals = piece.find('=');
    // Empty parts are dropped, so a piece with nothing on one side of its first "=" is skipped.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == piece.size())
      continue;
    const std::string_view key = piece.substr(0, equals), value = piece.substr(equals + 1);
    if (value != "true" && value != "false")
      continue;
    std::optional<bool>* slot = key == "accessibility" ? &accessibility
                                : key == "screen"      ? &screen
                                                       : nullptr;
    if (slot && !*slot)
      *slot = value == "true";
  }
  if (!accessibility || !screen)
    return std::nullopt;
  return FreshPermissionProbe{*accessibility, *screen};
}

}  // namespace qel::host::ui
