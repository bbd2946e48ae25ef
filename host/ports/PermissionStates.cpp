/*
 * Converts permission states, local network states and setup items to and from their wire names,
 * using the shared enum_name and enum_from_name helpers with the wire_names tables declared
 * alongside the enums. It also derives from one SetupStatus the state of each setup item, the list
 * of items still missing and the notices sent to the tablet.
 */
#include "ports/PermissionStates.hpp"

#include <string>

#include <qel/constants.hpp>
#include <qel/enum_names.hpp>

namespace qel::host::ports {
namespace {

// Both notGranted and stale count as missing here. needsRelaunch does not, because notices()
// reports it with a notice of its own.
bool isMissingPermission(PermissionState state) {
  return state == PermissionState::notGranted || state == PermissionState::stale;
}

}  // namespace

std::string_view rawValue(PermissionState state) {
  return enum_name(state);
}
std::optional<PermissionState> permissionStateFrom(std::string_view raw) {
  return enum_from_name<PermissionState>(raw);
}
std::string_view rawValue(LocalNetworkState state) {
  return enum_name(state);
}
std::optional<LocalNetworkState> localNetworkStateFrom(std::string_view raw) {
  return enum_from_name<LocalNetworkState>(raw);
}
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
      // Maps the local network onto the permission vocabulary: checking has no state yet, and
      // denied reads as notGranted.
      switch (localNetwork) {
        case LocalNetworkState::checking:
          return std::nullopt;
        case LocalNetworkState::granted:
          return PermissionState::granted;
        case LocalNetworkState::denied:
          return PermissionState::notGranted;
      }
  }
  // This is reached only for an item value outside the listed cases.
  return std::nullopt;
}

std::vector<SetupItem> SetupStatus::missing() const {
  std::vector<SetupItem> items;
  // Here anything but granted counts as missing, stale and needsRelaunch included, unlike the
  // split that notices() makes.
  if (accessibility != PermissionState::granted)
    items.push_back(SetupItem::accessibility);
  if (screenRecording != PermissionState::granted)
    items.push_back(SetupItem::screenRecording);
  // A local network that is still checking is not missing; only denied is.
  if (localNetwork == LocalNetworkState::denied)
    items.push_back(SetupItem::localNetwork);
  return items;
}

std::vector<wire::ServerNotice> SetupStatus::notices() const {
  std::vector<wire::ServerNotice> list;
  auto add = [&](std::string_view code) { list.push_back({std::string(code), {}}); };
  // Either permission needing a relaunch adds just one notice. For example, accessibility
  // needsRelaunch with screen recording stale gives the relaunch notice followed by the screen
  // recording notice.
  if (accessibility == PermissionState::needsRelaunch ||
      screenRecording == PermissionState::needsRelaunch)
    add(constants::notice_needs_relaunch());
  if (isMissingPermission(accessibility))
    add(constants::notice_accessibility_missing());
  if (isMissingPermission(screenRecording))
    add(constants::notice_screen_recording_missing());
  return list;
}

}  // namespace qel::host::ports
