// The type byte of every control-link message. The enumerator values are the wire bytes.
// Pure values; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::host {

enum class MessageType : std::uint8_t {
  // session
  hello = 0x01,
  helloAck = 0x02,
  goodbye = 0x03,
  // video
  videoConfig = 0x10,
  videoFrame = 0x11,
  // input
  pencil = 0x20,
  gesture = 0x21,
  key = 0x22,
  shortcut = 0x23,
  text = 0x24,
  keyShortcut = 0x25,
  // control
  frontApp = 0x30,
  selectDisplay = 0x31,
  clientSettings = 0x32,
  serverState = 0x33,
  appList = 0x34,
  activateApp = 0x35,
  requestSources = 0x36,
  sourceCatalog = 0x37,
  selectSource = 0x38,
  screenInfo = 0x39,
  fitToScreen = 0x3A,
  // link, media feedback and host information
  ping = 0x40,
  pong = 0x41,
  requestKeyframe = 0x42,
  requestTCPVideo = 0x43,
  nack = 0x44,
  ltrMark = 0x45,
  ltrAck = 0x46,
  requestWake = 0x47,
  layoutInfo = 0x48,
  hostStats = 0x49,
  // profiles and setup
  profilesSnapshot = 0x50,
  profileUpsert = 0x51,
  profileDelete = 0x52,
  profileChanged = 0x53,
  openSetup = 0x54,
};

// Every type in declaration order.
inline constexpr std::array<MessageType, 37> kAllMessageTypes = {
    MessageType::hello,
    MessageType::helloAck,
    MessageType::goodbye,
    MessageType::videoConfig,
    MessageType::videoFrame,
    MessageType::pencil,
    MessageType::gesture,
    MessageType::key,
    MessageType::shortcut,
    MessageType::text,
    MessageType::keyShortcut,
    MessageType::frontApp,
    MessageType::selectDisplay,
    MessageType::clientSettings,
    MessageType::serverState,
    MessageType::appList,
    MessageType::activateApp,
    MessageType::requestSources,
    MessageType::sourceCatalog,
    MessageType::selectSource,
    MessageType::screenInfo,
    MessageType::fitToScreen,
    MessageType::ping,
    MessageType::pong,
    MessageType::requestKeyframe,
    MessageType::requestTCPVideo,
    MessageType::nack,
    MessageType::ltrMark,
    MessageType::ltrAck,
    MessageType::requestWake,
    MessageType::layoutInfo,
    MessageType::hostStats,
    MessageType::profilesSnapshot,
    MessageType::profileUpsert,
    MessageType::profileDelete,
    MessageType::profileChanged,
    MessageType::openSetup,
};

constexpr std::uint8_t wireByte(MessageType type) noexcept {
  return static_cast<std::uint8_t>(type);
}

// The type a byte names, or none: 0x00, every byte above 0x54 and the gaps between the groups
// name no type. A frame whose byte names none is skipped by the link.
std::optional<MessageType> messageTypeFromWire(std::uint8_t byte) noexcept;

// The case name ("helloAck"), for log lines and test output.
std::string_view messageTypeName(MessageType type) noexcept;

}  // namespace qel::host
