/*
 * Maps a control-link type byte to its MessageType, and a MessageType to its case name, without
 * searching. The byte check reads a table of 0x54 flags that is built at compile time from
 * kAllMessageTypes, so a type added there is recognised here. The names come from a switch, and an
 * enumerator with no case in it gets the empty name.
 */
#include "protocol/MessageType.hpp"

#include <algorithm>
#include <cstddef>

namespace qel::host {

namespace {

// The highest byte any type uses. Bytes above it are refused before the table is read, so the
// table needs no slots for them.
constexpr std::uint8_t kHighestByte = 0x54;

// Indexed by byte - 1 for the bytes 0x01 to 0x54: whether the byte names a type. The reader
// looks at this once per frame, so it is a flat table rather than a search.
constexpr std::array<bool, kHighestByte> kNamed = [] {
  // Value-initialised, so every byte that no type claims stays false.
  std::array<bool, kHighestByte> named{};
  // Pencil's byte 0x20 sets slot 0x1F. Subtracting one stays in range because each type's byte
  // lies between 0x01 and 0x54.
  for (MessageType type : kAllMessageTypes)
    named[static_cast<std::size_t>(wireByte(type)) - 1] = true;
  return named;
}();

}  // namespace

std::optional<MessageType> messageTypeFromWire(std::uint8_t byte) noexcept {
  // Byte 0 is tested first because it has no slot, and the upper bound is tested before the index
  // so the index stays inside the table. For example, 0x12, in the gap after videoFrame, finds
  // slot 0x11 false and yields none.
  if (byte == 0 || byte > kHighestByte || !kNamed[static_cast<std::size_t>(byte) - 1])
    return std::nullopt;
  // The enumerator values are the wire bytes, so the byte itself is the type.
  return static_cast<MessageType>(byte);
}

std::string_view messageTypeName(MessageType type) noexcept {
  switch (type) {
    case MessageType::hello:
      return "hello";
    case MessageType::helloAck:
      return "helloAck";
    case MessageType::goodbye:
      return "goodbye";
    case MessageType::videoConfig:
      return "videoConfig";
    case MessageType::videoFrame:
      return "videoFrame";
    case MessageType::pencil:
      return "pencil";
    case MessageType::gesture:
      return "gesture";
    case MessageType::key:
      return "key";
    case MessageType::shortcut:
      return "shortcut";
    case MessageType::text:
      return "text";
    case MessageType::keyShortcut:
      return "keyShortcut";
    case MessageType::frontApp:
      return "frontApp";
    case MessageType::selectDisplay:
      return "selectDisplay";
    case MessageType::clientSettings:
      return "clientSettings";
    case MessageType::serverState:
      return "serverState";
    case MessageType::appList:
      return "appList";
    case MessageType::activateApp:
      return "activateApp";
    case MessageType::requestSources:
      return "requestSources";
    case MessageType::sourceCatalog:
      return "sourceCatalog";
    case MessageType::selectSource:
      return "selectSource";
    case MessageType::screenInfo:
      return "screenInfo";
    case MessageType::fitToScreen:
      return "fitToScreen";
    case MessageType::ping:
      return "ping";
    case MessageType::pong:
      return "pong";
    case MessageType::requestKeyframe:
      return "requestKeyframe";
    case MessageType::requestTCPVideo:
      return "requestTCPVideo";
    case MessageType::nack:
      return "nack";
    case MessageType::ltrMark:
      return "ltrMark";
    case MessageType::ltrAck:
      return "ltrAck";
    case MessageType::requestWake:
      return "requestWake";
    case MessageType::layoutInfo:
      return "layoutInfo";
    case MessageType::hostStats:
      return "hostStats";
    case MessageType::profilesSnapshot:
      return "profilesSnapshot";
    case MessageType::profileUpsert:
      return "profileUpsert";
    case MessageType::profileDelete:
      return "profileDelete";
    case MessageType::profileChanged:
      return "profileChanged";
    case MessageType::openSetup:
      return "openSetup";
  }
  // Reached only by a value outside the enumerators, made by a cast; it gets the empty name.
  return {};
}

}  // namespace qel::host
