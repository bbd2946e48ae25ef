#include "fuzz_wire.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel/error.hpp"
#include "qel/json.hpp"
#include "qel/pencil.hpp"
#include "qel/wire.hpp"

namespace {

using qel::StreamInputError;

void check(bool ok) {
  if (!ok)
    __builtin_trap();
}

// A decoder that fails answers one of its own kinds with a detail.
void check_failure(const StreamInputError& error, StreamInputError::Kind expected_kind) {
  check(error.kind() == expected_kind);
  check(!error.detail().empty());
}

void check_json_failure(const StreamInputError& error) {
  check(error.kind() == StreamInputError::Kind::InvalidJson ||
        error.kind() == StreamInputError::Kind::InvalidMessage);
  check(!error.detail().empty());
}

// Bit-exact comparison, so that -0.0 and 0.0 differ.
bool same_bits(const qel::pencil::PencilSample& a, const qel::pencil::PencilSample& b) {
  return a.phase == b.phase && a.kind == b.kind && a.button == b.button &&
         std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
         std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
         std::bit_cast<std::uint32_t>(a.force) == std::bit_cast<std::uint32_t>(b.force) &&
         std::bit_cast<std::uint32_t>(a.altitude) == std::bit_cast<std::uint32_t>(b.altitude) &&
         std::bit_cast<std::uint32_t>(a.azimuth) == std::bit_cast<std::uint32_t>(b.azimuth) &&
         std::bit_cast<std::uint32_t>(a.roll) == std::bit_cast<std::uint32_t>(b.roll) &&
         std::bit_cast<std::uint32_t>(a.hover_z) == std::bit_cast<std::uint32_t>(b.hover_z) &&
         std::bit_cast<std::uint64_t>(a.timestamp) == std::bit_cast<std::uint64_t>(b.timestamp);
}

bool same_samples(std::span<const qel::pencil::PencilSample> a,
                  std::span<const qel::pencil::PencilSample> b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_bits(a[i], b[i]))
      return false;
  }
  return true;
}

void fuzz_key_packet(std::span<const std::uint8_t> bytes) {
  auto packet = qel::wire::decode_key_packet(bytes);
  if (!packet)
    return check_failure(packet.error(), StreamInputError::Kind::InvalidBinary);
  auto encoded = qel::wire::encode_key_packet(*packet);
  check(encoded.has_value());
  check(std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()));
}

void fuzz_pencil_packet(std::span<const std::uint8_t> bytes, bool pen_v2) {
  auto samples = qel::pencil::decode_pencil_packet(bytes, pen_v2);
  if (!samples)
    return check_failure(samples.error(), StreamInputError::Kind::InvalidBinary);
  auto encoded = qel::pencil::encode_pencil_packet(*samples, pen_v2);
  check(encoded.has_value());
  check(std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()));
  // The JSON value form reads back to the same bits.
  const std::string text = qel::json::to_compact_text(
      qel::pencil::to_value(std::span<const qel::pencil::PencilSample>(*samples)));
  auto read = qel::json::decode_strict<&qel::pencil::read_pencil_samples>(text);
  check(read.has_value());
  check(same_samples(*read, *samples));
}

// decode -> encode -> decode -> encode: the second text equals the first.
template <class Decode, class Encode>
void fuzz_json_message(std::string_view text, Decode decode, Encode encode) {
  auto message = decode(text);
  if (!message)
    return check_json_failure(message.error());
  const std::string first = encode(*message);
  auto again = decode(first);
  check(again.has_value());
  check(encode(*again) == first);
  (void)qel::json::to_compact_text(qel::wire::to_value(*message));
}

}  // namespace

void fuzz_wire(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  fuzz_key_packet(bytes);
  fuzz_pencil_packet(bytes, true);
  fuzz_pencil_packet(bytes, false);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz_json_message(text, qel::wire::decode_text, qel::wire::encode_text);
  fuzz_json_message(text, qel::wire::decode_key_shortcut, qel::wire::encode_key_shortcut);
  fuzz_json_message(text, qel::wire::decode_gesture, qel::wire::encode_gesture);
  // Sample lists as the JSON method interface passes them.
  auto samples = qel::json::decode_strict<&qel::pencil::read_pencil_samples>(text);
  if (samples)
    (void)qel::pencil::encode_pencil_packet(*samples, true);
}
