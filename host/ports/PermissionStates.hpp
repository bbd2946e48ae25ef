// The states of the permissions the program needs, as the permission monitor reports them and the
// windows and the tablet's notices read them. Pure values; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

// The ports tablets connect to while the server listens: the advertised network port and the
// cable port; 0 where that listener is not listening.
struct ListeningPorts {
  std::uint16_t network = 0;
  std::uint16_t cable = 0;
  bool operator==(const ListeningPorts&) const = default;
};

}  // namespace qel::host::ports
