// The states of the permissions the program needs, as the permission monitor reports them and the
// windows and the tablet's notices read them, and the setup items they make up with what is still
// missing and what the tablet is told. Pure values and functions; any thread.
//
// They sit here, below both the server and the windows: the server publishes the states and tells
// the tablet about them, the windows explain them (ui/PermissionModel.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <qel/wire_messages.hpp>

namespace qel::host::ports {

// Accessibility (posting input) or screen recording.
enum class PermissionState : unsigned char { granted, notGranted, stale, needsRelaunch };
consteval auto wire_names(PermissionState) {
  return std::array<std::string_view, 4>{"granted", "notGranted", "stale", "needsRelaunch"};
}
std::string_view rawValue(PermissionState state);
// None for any text but a raw value (case-sensitive).
std::optional<PermissionState> permissionStateFrom(std::string_view raw);

enum class LocalNetworkState : unsigned char { checking, granted, denied };
consteval auto wire_names(LocalNetworkState) {
  return std::array<std::string_view, 3>{"checking", "granted", "denied"};
}
std::string_view rawValue(LocalNetworkState state);
std::optional<LocalNetworkState> localNetworkStateFrom(std::string_view raw);

// Which of the two derived permissions an action concerns.
enum class PermissionKind : unsigned char { accessibility, screen };

enum class SetupItem : unsigned char { accessibility, screenRecording, localNetwork };
consteval auto wire_names(SetupItem) {
  return std::array<std::string_view, 3>{"accessibility", "screenRecording", "localNetwork"};
}
inline constexpr std::array<SetupItem, 3> kAllSetupItems{
    SetupItem::accessibility, SetupItem::screenRecording, SetupItem::localNetwork};
std::string_view rawValue(SetupItem item);
std::optional<SetupItem> setupItemFrom(std::string_view raw);

struct SetupStatus {
  PermissionState accessibility = PermissionState::notGranted;
  PermissionState screenRecording = PermissionState::notGranted;
  LocalNetworkState localNetwork = LocalNetworkState::checking;

  // One state per item; the local network has none while it is still being checked.
  std::optional<PermissionState> state(SetupItem item) const;
  // The items still to do, in item order; empty once setup is complete. A local network still
  // being checked is not missing.
  std::vector<SetupItem> missing() const;
  // What the tablet is told about the two permissions, in order: needs relaunch, accessibility
  // missing, screen recording missing. The local network adds nothing here.
  std::vector<wire::ServerNotice> notices() const;
  bool operator==(const SetupStatus&) const = default;
};

// The ports tablets connect to while the server listens: the advertised network port and the
// cable port; 0 where that listener is not listening.
struct ListeningPorts {
  std::uint16_t network = 0;
  std::uint16_t cable = 0;
  bool operator==(const ListeningPorts&) const = default;
};

}  // namespace qel::host::ports
