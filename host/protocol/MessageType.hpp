// The type byte of every control-link message, and the one table that says for each type its wire
// name, who sends it, where the host handles it when the tablet's link delivers it, and whether
// it counts before the tablet's hello was accepted. The enumerator values are the wire bytes; the
// name list, the name and byte look-ups and both of the server's routers read the table.
// Pure values; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::host::protocol {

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

constexpr std::uint8_t wireByte(MessageType type) noexcept {
  return static_cast<std::uint8_t>(type);
}

enum class MessageDirection : std::uint8_t { tabletToHost, hostToTablet, both };

// Where a message of the active link is handled once it has arrived on the network queue.
enum class ArrivalQueue : std::uint8_t {
  // Nowhere: the host only sends it, or (a goodbye) what follows it, the link's end, is what
  // the host acts on.
  none,
  // The input fast path, on the network queue, without waiting for the main thread.
  network,
  // The main thread, in arrival order.
  mainThread,
};

struct MessageTypeInfo {
  MessageType type;
  std::string_view name;
  MessageDirection direction;
  ArrivalQueue arrival;
  // Dropped unread until the active link's hello was accepted: a tablet that has not been let in
  // learns nothing of this computer and changes nothing on it. Checked by the queue that handles
  // the message.
  bool needsAcceptedHello;
};

namespace message_table {
using enum MessageType;
inline constexpr auto toHost = MessageDirection::tabletToHost;
inline constexpr auto toTablet = MessageDirection::hostToTablet;
inline constexpr auto both = MessageDirection::both;
inline constexpr auto nowhere = ArrivalQueue::none;
inline constexpr auto onNetwork = ArrivalQueue::network;
inline constexpr auto onMain = ArrivalQueue::mainThread;
inline constexpr bool gated = true;
inline constexpr bool open = false;
}  // namespace message_table

// Every type once, in the order of their bytes.
inline constexpr auto kMessageTypeTable = [] {
  using namespace message_table;
  return std::to_array<MessageTypeInfo>({
      {hello, "hello", toHost, onMain, open},
      {helloAck, "helloAck", toTablet, nowhere, open},
      {goodbye, "goodbye", both, nowhere, open},
      {videoConfig, "videoConfig", toTablet, nowhere, open},
      {videoFrame, "videoFrame", toTablet, nowhere, open},
      {pencil, "pencil", toHost, onNetwork, gated},
      {gesture, "gesture", toHost, onNetwork, gated},
      {key, "key", toHost, onNetwork, gated},
      {shortcut, "shortcut", toHost, onNetwork, gated},
      {text, "text", toHost, onNetwork, gated},
      {keyShortcut, "keyShortcut", toHost, onNetwork, gated},
      {frontApp, "frontApp", toTablet, nowhere, open},
      {selectDisplay, "selectDisplay", toHost, onMain, gated},
      {clientSettings, "clientSettings", toHost, onMain, gated},
      {serverState, "serverState", toTablet, nowhere, open},
      {appList, "appList", toTablet, nowhere, open},
      {activateApp, "activateApp", toHost, onMain, gated},
      {requestSources, "requestSources", toHost, onMain, gated},
      {sourceCatalog, "sourceCatalog", toTablet, nowhere, open},
      {selectSource, "selectSource", toHost, onMain, gated},
      {screenInfo, "screenInfo", toHost, onMain, gated},
      {fitToScreen, "fitToScreen", both, onMain, gated},
      // Answered on arrival, so that the tablet's round trip never includes the main thread.
      {ping, "ping", toHost, onNetwork, open},
      {pong, "pong", toTablet, nowhere, open},
      // The encoder's part on arrival, the still-screen replays on the main thread.
      {requestKeyframe, "requestKeyframe", toHost, onNetwork, open},
      // Video feedback and the wake request move things on this computer.
      {requestTCPVideo, "requestTCPVideo", toHost, onMain, gated},
      {nack, "nack", toHost, onMain, gated},
      {ltrMark, "ltrMark", toTablet, nowhere, open},
      {ltrAck, "ltrAck", toHost, onNetwork, open},
      {requestWake, "requestWake", toHost, onMain, gated},
      {layoutInfo, "layoutInfo", toTablet, nowhere, open},
      {hostStats, "hostStats", toTablet, nowhere, open},
      // From the tablet, a request for the host's profiles; from the host, the profiles.
      {profilesSnapshot, "profilesSnapshot", both, onMain, gated},
      {profileUpsert, "profileUpsert", toHost, onMain, gated},
      {profileDelete, "profileDelete", toHost, onMain, gated},
      {profileChanged, "profileChanged", toTablet, nowhere, open},
      {openSetup, "openSetup", toHost, onMain, gated},
  });
}();

// Every type in the order of their bytes.
inline constexpr auto kAllMessageTypes = [] {
  std::array<MessageType, kMessageTypeTable.size()> types{};
  for (std::size_t i = 0; i < types.size(); ++i)
    types[i] = kMessageTypeTable[i].type;
  return types;
}();

namespace detail {
inline constexpr std::uint8_t kNoRow = 0xFF;
// What a value outside the enumerators (made by a cast, never by the link) looks like: handled
// nowhere, named by nothing.
inline constexpr MessageTypeInfo kUnknownType{MessageType{0}, "", MessageDirection::both,
                                              ArrivalQueue::none, true};
// The table's row for each byte; kNoRow where the byte names no type. The reader looks a byte up
// once per frame, so this is a flat index rather than a search.
inline constexpr auto kRowOfByte = [] {
  std::array<std::uint8_t, 256> rows{};
  rows.fill(kNoRow);
  for (std::size_t i = 0; i < kMessageTypeTable.size(); ++i)
    rows[wireByte(kMessageTypeTable[i].type)] = static_cast<std::uint8_t>(i);
  return rows;
}();
}  // namespace detail

// The type a byte names, or none: 0x00, every byte above 0x54 and the gaps between the groups
// name no type. A frame whose byte names none is skipped by the link.
constexpr std::optional<MessageType> messageTypeFromWire(std::uint8_t byte) noexcept {
  const auto row = detail::kRowOfByte[byte];
  if (row == detail::kNoRow)
    return std::nullopt;
  return kMessageTypeTable[row].type;
}

constexpr const MessageTypeInfo& messageTypeInfo(MessageType type) noexcept {
  const auto row = detail::kRowOfByte[wireByte(type)];
  return row == detail::kNoRow ? detail::kUnknownType : kMessageTypeTable[row];
}

// The case name ("helloAck"), for log lines and test output.
constexpr std::string_view messageTypeName(MessageType type) noexcept {
  return messageTypeInfo(type).name;
}

constexpr ArrivalQueue arrivalQueue(MessageType type) noexcept {
  return messageTypeInfo(type).arrival;
}

constexpr bool needsAcceptedHello(MessageType type) noexcept {
  return messageTypeInfo(type).needsAcceptedHello;
}

}  // namespace qel::host::protocol
