#include "fuzz_profile.hpp"

#include <string>
#include <string_view>

#include "qel/error.hpp"
#include "qel/json.hpp"
#include "qel/profile.hpp"
#include "qel/wire_messages.hpp"

namespace {

using qel::StreamInputError;

void check(bool ok) {
  if (!ok)
    __builtin_trap();
}

// A decoder fails only as InvalidJson for text that is not JSON or as `reader_kind` for JSON that
// does not read.
template <class T>
void check_failure(const qel::Expected<T>& decoded, StreamInputError::Kind reader_kind) {
  if (decoded)
    return;
  const StreamInputError::Kind kind = decoded.error().kind();
  check(kind == StreamInputError::Kind::InvalidJson || kind == reader_kind);
  check(!decoded.error().text().empty());
}

// Whatever decodes encodes to a text that decodes again and encodes to the same text.
template <class Decode, class Encode>
void round_trip(std::string_view text, Decode decode, Encode encode,
                StreamInputError::Kind reader_kind = StreamInputError::Kind::InvalidMessage) {
  auto decoded = decode(text);
  check_failure(decoded, reader_kind);
  if (!decoded)
    return;
  const std::string encoded = encode(*decoded);
  auto again = decode(encoded);
  check(again.has_value());
  check(encode(*again) == encoded);
  // The value form is plain JSON that writes and parses back to itself.
  const std::string value_text = qel::json::to_compact_text(to_value(*decoded));
  auto parsed = qel::json::parse_value(value_text);
  check(parsed.has_value() && qel::json::to_compact_text(*parsed) == value_text);
}

}  // namespace

void fuzz_profile(const std::uint8_t* data, std::size_t size) {
  namespace wire = qel::wire;
  namespace profile = qel::profile;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  round_trip(text, profile::decode_profile, profile::encode_profile,
             StreamInputError::Kind::InvalidProfile);
  if (auto decoded = profile::decode_profile(text)) {
    // Reading the canonical text gives back the same record, kept members included.
    auto again = profile::decode_profile(profile::encode_profile(*decoded));
    check(again && *again == *decoded);
    // The text inside a message is the text of the profile alone.
    qel::json::Writer writer;
    profile::write_json(writer, *decoded);
    check(std::move(writer).text() == profile::encode_profile(*decoded));
  }

  round_trip(text, wire::decode_notice, wire::encode_notice);
  round_trip(text, wire::decode_source, wire::encode_source);
  round_trip(text, wire::decode_front_app, wire::encode_front_app);
  round_trip(text, wire::decode_app_list, wire::encode_app_list);
  round_trip(text, wire::decode_layout_info, wire::encode_layout_info);
  round_trip(text, wire::decode_host_stats, wire::encode_host_stats);
  round_trip(text, wire::decode_profiles_snapshot, wire::encode_profiles_snapshot);
  round_trip(text, wire::decode_profile_upsert, wire::encode_profile_upsert);
  round_trip(text, wire::decode_profile_delete, wire::encode_profile_delete);
  round_trip(text, wire::decode_profile_changed, wire::encode_profile_changed);
  round_trip(text, wire::decode_open_setup, wire::encode_open_setup);

  auto notices = wire::decode_server_notices(text);
  check(notices || notices.error().kind() == StreamInputError::Kind::InvalidJson);
  if (notices) {
    const std::string encoded = wire::encode_server_notices(*notices);
    auto again = wire::decode_server_notices(encoded);
    check(again && *again == *notices && wire::encode_server_notices(*again) == encoded);
  }

  // A request is exactly a snapshot body that decodes to no profile.
  auto snapshot = wire::decode_profiles_snapshot(text);
  check(wire::is_profiles_snapshot_request(text) == (snapshot && snapshot->profiles.empty()));

  // Normalising is total and settles after one step.
  const std::string key = profile::normalize_app_key(text);
  check(profile::normalize_app_key(key) == key);
}
