#include <algorithm>
#include <iterator>

#include "methods.hpp"
#include "qel/internal/json_api_table.hpp"

namespace qel::json_api {
namespace {

namespace m = methods;

// One row per method, sorted by name (checked below).
constexpr MethodRow kMethods[] = {
    // clang-format off
    {"constants", m::constants},
    {"handle.release", m::handle_release},
    {"keyPacket.decode", m::key_packet_decode},
    {"keyPacket.encode", m::key_packet_encode},
    {"keys.hardwareKeyForHost", m::keys_hardware_key_for_host},
    {"keys.isModifierHid", m::keys_is_modifier_hid},
    {"keys.namedHid", m::keys_named_hid},
    {"keys.namedKeyForHid", m::keys_named_key_for_hid},
    {"keys.names", m::keys_names},
    {"keys.usKey", m::keys_us_key},
    {"keys.usKeyForHid", m::keys_us_key_for_hid},
    {"keys.validateShortcut", m::keys_validate_shortcut},
    {"modifiers.fromVelmark", m::modifiers_from_velmark},
    {"modifiers.label", m::modifiers_label},
    {"modifiers.makesShortcuts", m::modifiers_makes_shortcuts},
    {"modifiers.resolve", m::modifiers_resolve},
    {"modifiers.toVelmark", m::modifiers_to_velmark},
    {"pencil.decode", m::pencil_decode},
    {"pencil.encode", m::pencil_encode},
    {"profile.decode", m::profile_decode},
    {"profile.normalizeAppKey", m::profile_normalize_app_key},
    {"profile.vocabularies", m::profile_vocabularies},
    {"time.after", m::time_after},
    {"time.compare", m::time_compare},
    {"time.now", m::time_now},
    {"version", m::version},
    {"wire.capabilities", m::wire_capabilities},
    {"wire.decode", m::wire_decode},
    {"wire.encode", m::wire_encode},
    {"wire.isSnapshotRequest", m::wire_is_snapshot_request},
    {"wire.messageTypes", m::wire_message_types},
    {"wire.noticeCodes", m::wire_notice_codes},
    // clang-format on
};

constexpr bool strictly_sorted() {
  for (std::size_t i = 1; i < std::size(kMethods); ++i) {
    if (!(kMethods[i - 1].name < kMethods[i].name))
      return false;
  }
  return true;
}
static_assert(strictly_sorted(), "method rows must be sorted by name, each name once");

}  // namespace

std::span<const MethodRow> method_table() {
  return kMethods;
}

Method find_method(std::string_view name) {
  auto found = std::ranges::lower_bound(kMethods, name, {}, &MethodRow::name);
  if (found == std::end(kMethods) || found->name != name)
    return nullptr;
  return found->run;
}

}  // namespace qel::json_api
