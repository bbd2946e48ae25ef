#include "ports/PermissionStates.hpp"

#include <array>
#include <cstddef>

namespace qel::host::ports {
namespace {

template <class E, std::size_t N>
std::optional<E> fromRaw(std::string_view raw, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == raw)
      return static_cast<E>(i);
  return std::nullopt;
}

constexpr std::array<std::string_view, 4> kPermissionStateNames{"granted", "notGranted", "stale",
                                                                "needsRelaunch"};
constexpr std::array<std::string_view, 3> kLocalNetworkStateNames{"checking", "granted", "denied"};
}  // namespace

std::string_view rawValue(PermissionState state) {
  return kPermissionStateNames.at(static_cast<std::size_t>(state));
}
std::optional<PermissionState> permissionStateFrom(std::string_view raw) {
  return fromRaw<PermissionState>(raw, kPermissionStateNames);
}
std::string_view rawValue(LocalNetworkState state) {
  return kLocalNetworkStateNames.at(static_cast<std::size_t>(state));
}
std::optional<LocalNetworkState> localNetworkStateFrom(std::string_view raw) {
  return fromRaw<LocalNetworkState>(raw, kLocalNetworkStateNames);
}
}  // namespace qel::host::ports
