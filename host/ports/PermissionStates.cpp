#include "ports/PermissionStates.hpp"

#include <qel/enum_names.hpp>

namespace qel::host::ports {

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

}  // namespace qel::host::ports
