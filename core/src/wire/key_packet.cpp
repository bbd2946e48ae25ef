#include "qel/wire.hpp"

#include <string>

#include "qel/binary_fields.hpp"
#include "wire/messages_common.hpp"

namespace qel::wire {
using detail::kMaxLiteralModifiers;

Expected<KeyPacket> decode_key_packet(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kKeyPacketBytes) {
    return std::unexpected(StreamInputError::invalid_binary(
        "key packet is " + std::to_string(bytes.size()) + " bytes, not 4"));
  }
  binary::Reader in(bytes);
  const std::uint8_t is_down = in.u8().value_or(0);
  const std::uint16_t usage = in.u16().value_or(0);
  const std::uint8_t modifiers = in.u8().value_or(0);
  if (is_down > 1) {
    return std::unexpected(
        StreamInputError::invalid_binary("key packet isDown is " + std::to_string(is_down)));
  }
  if (modifiers > kMaxLiteralModifiers) {
    return std::unexpected(StreamInputError::invalid_binary(
        "key packet modifiers " + std::to_string(modifiers) + " use unknown bits"));
  }
  return KeyPacket{is_down == 1, usage, modifiers};
}

Expected<std::array<std::uint8_t, kKeyPacketBytes>> encode_key_packet(const KeyPacket& packet) {
  if (packet.modifiers > kMaxLiteralModifiers) {
    return std::unexpected(StreamInputError::invalid_binary(
        "modifiers " + std::to_string(packet.modifiers) +
        " use bits other than shift, control, option and command"));
  }
  std::array<std::uint8_t, kKeyPacketBytes> bytes{};
  binary::Writer out(bytes);
  out.u8(packet.is_down ? 1 : 0);
  out.u16(packet.hid_usage);
  out.u8(packet.modifiers);
  return bytes;
}

json::Result<KeyPacket> read_key_packet(json::Value&& value) {
  return json::read_described<KeyPacket>(std::move(value));
}

json::Value to_value(const KeyPacket& packet) {
  return json::value_of_described(packet);
}

}  // namespace qel::wire
