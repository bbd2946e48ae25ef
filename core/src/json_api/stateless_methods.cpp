// Methods that name no object: version, constants, stamps, modifiers, keys, single profiles and
// the wire lists.
#include <span>
#include <string_view>

#include "methods.hpp"
#include "qel/constants.hpp"
#include "qel/keys.hpp"
#include "qel/modifiers.hpp"
#include "qel/profile.hpp"
#include "qel/time.hpp"
#include "qel/vocabulary.hpp"

namespace qel::json_api::methods {
namespace {

// The core's own version, answered beside the input model contract version.
constexpr std::string_view kCoreVersion = "0.1.0";

using json::Strict;

json::Value text_list(std::span<const std::string_view> texts) {
  json::Array out;
  out.reserve(texts.size());
  for (std::string_view text : texts)
    out.emplace_back(text);
  return out;
}

template <class T>
json::Value unsigned_value(T n) {
  return json::Value::unsigned_integer(n);
}

Expected<modifiers::HostOs> host(Arguments& args) {
  return args.required<modifiers::read_host_os>("host");
}

}  // namespace

Answer version(JsonApi&, Arguments&) {
  json::Object answer;
  answer.emplace("core", json::Value(kCoreVersion));
  answer.emplace("inputModel", unsigned_value(input_model_version()));
  return answer;
}

Answer constants(JsonApi&, Arguments&) {
  return constants::constants_to_value();
}

Answer time_now(JsonApi&, Arguments&) {
  return json::Value(time::profile_timestamp_now());
}

Answer time_after(JsonApi&, Arguments& args) {
  QEL_TRY(previous, args.optional<Strict::read_string>("previous"));
  QEL_TRY(now, args.optional<Strict::read_string>("now"));
  auto stamp = time::profile_timestamp_after(previous, now);
  if (!stamp)
    return std::unexpected(std::move(stamp.error()));
  return json::Value(std::move(*stamp));
}

Answer time_compare(JsonApi&, Arguments& args) {
  QEL_TRY(a, args.required<Strict::read_string>("a"));
  QEL_TRY(b, args.required<Strict::read_string>("b"));
  return json::Value::integer(time::compare_timestamps(a, b));
}

Answer modifiers_label(JsonApi&, Arguments& args) {
  QEL_TRY(stored, args.required<Strict::read_u8>("stored"));
  QEL_TRY(on, host(args));
  return json::Value(modifiers::modifier_label(stored, on));
}

Answer modifiers_resolve(JsonApi&, Arguments& args) {
  QEL_TRY(stored, args.required<Strict::read_u8>("stored"));
  QEL_TRY(on, host(args));
  return unsigned_value(modifiers::resolve_modifiers(stored, on));
}

Answer modifiers_makes_shortcuts(JsonApi&, Arguments& args) {
  QEL_TRY(literal, args.required<Strict::read_u8>("literal"));
  QEL_TRY(on, host(args));
  return json::Value(modifiers::makes_shortcuts(literal, on));
}

Answer modifiers_to_velmark(JsonApi&, Arguments& args) {
  QEL_TRY(literal, args.required<Strict::read_u8>("literal"));
  QEL_TRY(bits, modifiers::modifiers_to_velmark(literal));
  return unsigned_value(bits);
}

Answer modifiers_from_velmark(JsonApi&, Arguments& args) {
  QEL_TRY(bits, args.required<Strict::read_u32>("bits"));
  QEL_TRY(literal, modifiers::modifiers_from_velmark(bits));
  return unsigned_value(literal);
}

Answer keys_names(JsonApi&, Arguments&) {
  return text_list(keys::named_key_names());
}

Answer keys_named_hid(JsonApi&, Arguments& args) {
  QEL_TRY(named, args.required<Strict::read_string>("named"));
  const auto key = keys::named_key_from_name(named);
  if (!key)
    return json::Value();
  return unsigned_value(keys::named_key_hid(*key));
}

Answer keys_named_key_for_hid(JsonApi&, Arguments& args) {
  QEL_TRY(hid, args.required<Strict::read_u16>("hid"));
  const auto key = keys::named_key_for_hid(hid);
  if (!key)
    return json::Value();
  return json::Value(keys::named_key_name(*key));
}

Answer keys_us_key(JsonApi&, Arguments& args) {
  QEL_TRY(character, args.required<Strict::read_string>("char"));
  const auto key = keys::us_key_for_char(character);
  if (!key)
    return json::Value();
  return keys::to_value(*key);
}

Answer keys_us_key_for_hid(JsonApi&, Arguments& args) {
  QEL_TRY(hid, args.required<Strict::read_u16>("hid"));
  QEL_TRY(shift, args.optional_or<Strict::read_bool>("shift", false));
  auto character = keys::us_key_for_hid(hid, shift);
  if (!character)
    return json::Value();
  return json::Value(std::move(*character));
}

Answer keys_is_modifier_hid(JsonApi&, Arguments& args) {
  QEL_TRY(hid, args.required<Strict::read_u16>("hid"));
  return json::Value(keys::is_modifier_hid(hid));
}

Answer keys_hardware_key_for_host(JsonApi&, Arguments& args) {
  QEL_TRY(hid, args.required<Strict::read_u16>("hid"));
  QEL_TRY(stored, args.optional_or<Strict::read_u8>("modifiers", std::uint8_t{0}));
  QEL_TRY(on, host(args));
  return keys::to_value(keys::hardware_key_for_host(hid, stored, on));
}

Answer wire_capabilities(JsonApi&, Arguments&) {
  return text_list(wire::capability_names());
}

Answer wire_notice_codes(JsonApi&, Arguments&) {
  return text_list(wire::notice_codes());
}

Answer profile_decode(JsonApi&, Arguments& args) {
  QEL_TRY(text, args.json_text("profile"));
  QEL_TRY(profile, profile::decode_profile(text));
  return profile::to_value(profile);
}

Answer profile_normalize_app_key(JsonApi&, Arguments& args) {
  QEL_TRY(app_key, args.required<Strict::read_string>("appKey"));
  return json::Value(profile::normalize_app_key(app_key));
}

Answer profile_vocabularies(JsonApi&, Arguments&) {
  json::Object out;
  for (const vocabulary::Vocabulary& v : vocabulary::vocabularies()) {
    out[std::string(v.key)] = text_list(v.names);
  }
  return Answer(std::in_place, std::move(out));
}

}  // namespace qel::json_api::methods
