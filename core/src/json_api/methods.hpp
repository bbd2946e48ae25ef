// The methods of the JSON method table, by family. Each reads its arguments in the order it lists
// them, runs one core operation and answers one JSON value.
#pragma once

#include "qel/error.hpp"
#include "qel/internal/try.hpp"
#include "qel/json.hpp"
#include "qel/json_api.hpp"

namespace qel::json_api::methods {

using Answer = Expected<json::Value>;

// version and constants
Answer version(JsonApi& api, Arguments& args);
Answer constants(JsonApi& api, Arguments& args);
// time
Answer time_now(JsonApi& api, Arguments& args);
Answer time_after(JsonApi& api, Arguments& args);
Answer time_compare(JsonApi& api, Arguments& args);
// modifiers
Answer modifiers_label(JsonApi& api, Arguments& args);
Answer modifiers_resolve(JsonApi& api, Arguments& args);
Answer modifiers_makes_shortcuts(JsonApi& api, Arguments& args);
Answer modifiers_to_velmark(JsonApi& api, Arguments& args);
Answer modifiers_from_velmark(JsonApi& api, Arguments& args);
// keys
Answer keys_names(JsonApi& api, Arguments& args);
Answer keys_named_hid(JsonApi& api, Arguments& args);
Answer keys_named_key_for_hid(JsonApi& api, Arguments& args);
Answer keys_us_key(JsonApi& api, Arguments& args);
Answer keys_us_key_for_hid(JsonApi& api, Arguments& args);
Answer keys_is_modifier_hid(JsonApi& api, Arguments& args);
Answer keys_hardware_key_for_host(JsonApi& api, Arguments& args);
Answer keys_validate_shortcut(JsonApi& api, Arguments& args);
// keyPacket and pencil
Answer key_packet_encode(JsonApi& api, Arguments& args);
Answer key_packet_decode(JsonApi& api, Arguments& args);
Answer pencil_encode(JsonApi& api, Arguments& args);
Answer pencil_decode(JsonApi& api, Arguments& args);
// wire
Answer wire_decode(JsonApi& api, Arguments& args);
Answer wire_encode(JsonApi& api, Arguments& args);
Answer wire_is_snapshot_request(JsonApi& api, Arguments& args);
Answer wire_message_types(JsonApi& api, Arguments& args);
Answer wire_capabilities(JsonApi& api, Arguments& args);
Answer wire_notice_codes(JsonApi& api, Arguments& args);
// profile
Answer profile_decode(JsonApi& api, Arguments& args);
Answer profile_normalize_app_key(JsonApi& api, Arguments& args);
Answer profile_vocabularies(JsonApi& api, Arguments& args);
// handle
Answer handle_release(JsonApi& api, Arguments& args);

}  // namespace qel::json_api::methods
