// Decoders of control payloads that never throw: a payload that does not decode is written to the
// wire log with a preview and the caller gets nothing and drops the message.
//   decodeLogged<CoreMessage::KeyPacket>(wire, payload)   the core's decoders
//   decodePayload<Hello>(wire, payload)                   the host's own JSON records
// Any thread; nothing here keeps state.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/PayloadText.hpp"
#include "qel/error.hpp"
#include "qel/json.hpp"
#include "qel/pencil.hpp"
#include "qel/wire.hpp"
#include "qel/wire_messages.hpp"
#include "runtime/Logger.hpp"

namespace qel::host::protocol {

// The logger of the wire's lines (decode failures among them): the protocol's subsystem, category
// "wire".
runtime::Logger wireLogger(runtime::LogSink& sink);

// Writes the one error line of a failed decode.
void logDecodeFailure(const runtime::Logger& wire, std::string_view name, std::string_view error,
                      std::span<const std::uint8_t> payload);

// The core's decoders, each under the fixed name its caller logs it by.
enum class CoreMessage : std::uint8_t {
  PencilPacket,
  KeyPacket,
  KeyShortcut,
  Text,
  Gesture,
  ProfileDelete,
  ProfileUpsert,
  OpenSetup,
};

template <CoreMessage M>
struct CoreDecoding;

template <>
struct CoreDecoding<CoreMessage::PencilPacket> {
  static constexpr std::string_view kName = "PencilPacket";
  using Record = std::vector<pencil::PencilSample>;
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};
template <>
struct CoreDecoding<CoreMessage::KeyPacket> {
  static constexpr std::string_view kName = "KeyPacket";
  using Record = wire::KeyPacket;
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};
template <>
struct CoreDecoding<CoreMessage::KeyShortcut> {
  static constexpr std::string_view kName = "keyShortcut";
  using Record = wire::KeyShortcutMessage;
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};
template <>
struct CoreDecoding<CoreMessage::Text> {
  static constexpr std::string_view kName = "text";
  using Record = wire::TextMessage;
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};
template <>
struct CoreDecoding<CoreMessage::Gesture> {
  static constexpr std::string_view kName = "gesture";
  using Record = wire::GestureMessage;
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};
template <>
struct CoreDecoding<CoreMessage::ProfileDelete> {
  static constexpr std::string_view kName = "profileDelete";
  using Record = std::string;  // the app key
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};
template <>
struct CoreDecoding<CoreMessage::ProfileUpsert> {
  static constexpr std::string_view kName = "profileUpsert";
  using Record = wire::ProfileUpsertMessage;
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};
template <>
struct CoreDecoding<CoreMessage::OpenSetup> {
  static constexpr std::string_view kName = "openSetup";
  using Record = wire::OpenSetupMessage;
  static Expected<Record> decode(std::span<const std::uint8_t> payload);
};

template <CoreMessage M>
std::optional<typename CoreDecoding<M>::Record> decodeLogged(
    const runtime::Logger& wire, std::span<const std::uint8_t> payload) {
  auto decoded = CoreDecoding<M>::decode(payload);
  if (!decoded) {
    logDecodeFailure(wire, CoreDecoding<M>::kName, decoded.error().text(), payload);
    return std::nullopt;
  }
  return std::move(*decoded);
}

// A host record read from JSON: its type name for the log, and its reader under the record's own
// member rules.
template <class R>
concept PayloadRecord = requires(json::Value value) {
  { R::kRecordName } -> std::convertible_to<std::string_view>;
  { R::read(std::move(value)) } -> std::same_as<json::Result<R>>;
};

template <PayloadRecord R>
std::optional<R> decodePayload(const runtime::Logger& wire, std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto decoded = json::decode_strict<&R::read>(text);
  if (!decoded) {
    logDecodeFailure(wire, R::kRecordName, decoded.error().text(), payload);
    return std::nullopt;
  }
  return std::move(*decoded);
}

}  // namespace qel::host::protocol
