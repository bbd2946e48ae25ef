/*
 * Supplies the out-of-line parts of the logged decoders: the wire logger, the single failure line,
 * and the decode of each CoreDecoding specialization. Each decode hands the payload to one core
 * decoder. The pencil and key packets go in as raw bytes; the JSON messages first pass through
 * textOf. decodeLogged in the header calls these, and on an error it passes the error text and the
 * payload to logDecodeFailure.
 */
#include "protocol/LoggedDecoding.hpp"

namespace qel::host::protocol {

runtime::Logger wireLogger(runtime::LogSink& sink) {
  // Every line made from this logger, failures included, carries the protocol subsystem and the
  // category "wire", so one filter selects them all.
  return runtime::Logger(sink, runtime::kProtocolSubsystem, "wire");
}

void logDecodeFailure(const runtime::Logger& wire, std::string_view name, std::string_view error,
                      std::span<const std::uint8_t> payload) {
  // The preview is a C-string argument: the line ends it at the payload's first NUL.
  wire.error("Failed to decode %{public}s: %{public}s — payload: %{public}s", name, error,
             payloadPreview(payload));
}

namespace {
// The JSON decoders of the core read text; ill-formed UTF-8 reaches them as U+FFFD.
std::string textOf(std::span<const std::uint8_t> payload) {
  return payloadText(payload);
}
}  // namespace

using Pencil = CoreDecoding<CoreMessage::PencilPacket>;
Expected<Pencil::Record> Pencil::decode(std::span<const std::uint8_t> payload) {
  // The flag is passed as true for every pencil payload this host reads.
  return pencil::decode_pencil_packet(payload, /*pen_v2=*/true);
}

using Key = CoreDecoding<CoreMessage::KeyPacket>;
Expected<Key::Record> Key::decode(std::span<const std::uint8_t> payload) {
  return wire::decode_key_packet(payload);
}

using KeyShortcut = CoreDecoding<CoreMessage::KeyShortcut>;
Expected<KeyShortcut::Record> KeyShortcut::decode(std::span<const std::uint8_t> payload) {
  return wire::decode_key_shortcut(textOf(payload));
}

using Text = CoreDecoding<CoreMessage::Text>;
Expected<Text::Record> Text::decode(std::span<const std::uint8_t> payload) {
  return wire::decode_text(textOf(payload));
}

using Gesture = CoreDecoding<CoreMessage::Gesture>;
Expected<Gesture::Record> Gesture::decode(std::span<const std::uint8_t> payload) {
  return wire::decode_gesture(textOf(payload));
}

using ProfileDelete = CoreDecoding<CoreMessage::ProfileDelete>;
Expected<ProfileDelete::Record> ProfileDelete::decode(std::span<const std::uint8_t> payload) {
  // The decoded message is not itself the record. Only its app_key is returned, and a failure's
  // error is moved through unchanged so that decodeLogged can log its text.
  auto message = wire::decode_profile_delete(textOf(payload));
  if (!message)
    return std::unexpected(std::move(message.error()));
  return std::move(message->app_key);
}

using ProfileUpsert = CoreDecoding<CoreMessage::ProfileUpsert>;
Expected<ProfileUpsert::Record> ProfileUpsert::decode(std::span<const std::uint8_t> payload) {
  return wire::decode_profile_upsert(textOf(payload));
}

using OpenSetup = CoreDecoding<CoreMessage::OpenSetup>;
Expected<OpenSetup::Record> OpenSetup::decode(std::span<const std::uint8_t> payload) {
  return wire::decode_open_setup(textOf(payload));
}

}  // namespace qel::host::protocol
