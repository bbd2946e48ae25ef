// Wire messages named by their type name, brought into canonical form by their own decoder and
// encoder.
#include "canonical.hpp"

#include <algorithm>
#include <iterator>

#include "qel/detail/try.hpp"
#include "qel/profile.hpp"
#include "qel/wire.hpp"
#include "qel/wire_messages.hpp"

namespace qel::json_api {
namespace {

using Recode = Expected<std::string> (*)(std::string_view text);

template <auto Decode, auto Encode>
Expected<std::string> recode(std::string_view text) {
  QEL_TRY(message, Decode(text));
  return Encode(std::move(message));
}

struct Coder {
  std::string_view type;
  Recode recode;
};

// One row per message type.
constexpr Coder kCoders[] = {
    // clang-format off
    {"text", recode<wire::decode_text, wire::encode_text>},
    {"notice", recode<wire::decode_notice, wire::encode_notice>},
    {"source", recode<wire::decode_source, wire::encode_source>},
    {"gesture", recode<wire::decode_gesture, wire::encode_gesture>},
    {"appList", recode<wire::decode_app_list, wire::encode_app_list>},
    {"profile", recode<profile::decode_profile, profile::encode_profile>},
    {"frontApp", recode<wire::decode_front_app, wire::encode_front_app>},
    {"openSetup", recode<wire::decode_open_setup, wire::encode_open_setup>},
    {"hostStats", recode<wire::decode_host_stats, wire::encode_host_stats>},
    {"layoutInfo", recode<wire::decode_layout_info, wire::encode_layout_info>},
    {"keyShortcut", recode<wire::decode_key_shortcut, wire::encode_key_shortcut>},
    {"serverNotices", recode<wire::decode_server_notices, wire::encode_server_notices>},
    {"profileUpsert", recode<wire::decode_profile_upsert, wire::encode_profile_upsert>},
    {"profileDelete", recode<wire::decode_profile_delete, wire::encode_profile_delete>},
    {"profileChanged", recode<wire::decode_profile_changed, wire::encode_profile_changed>},
    {"profilesSnapshot", recode<wire::decode_profiles_snapshot, wire::encode_profiles_snapshot>},
    // clang-format on
};

}  // namespace

Expected<std::string> canonical_message(std::string_view type_name, std::string_view text) {
  auto coder = std::ranges::find(kCoders, type_name, &Coder::type);
  if (coder == std::end(kCoders)) {
    return std::unexpected(
        StreamInputError::invalid_arguments("unknown message type " + std::string(type_name)));
  }
  return coder->recode(text);
}

}  // namespace qel::json_api
