// The records of a session: the tablet's Hello, the host's HelloAck, the ServerState the host
// publishes (with its DisplayInfo entries) and the VideoConfig ahead of video. Values; any
// thread. Read with `R::read` (through decodePayload or decodeRecord), written with
// encodeRecord.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/RecordCodec.hpp"
#include "qel/json.hpp"
#include "qel/json_record.hpp"
#include "qel/wire_messages.hpp"

namespace qel::host::protocol {

// The version of this protocol, which a hello must name to be answered with anything but the
// mismatch reason.
inline constexpr std::int64_t kProtocolVersion = 1;

// Payload of hello, tablet -> host. Every member but forceTakeover's companions is optional;
// forceTakeover is required, so a hello without it is unreadable.
struct Hello {
  static constexpr std::string_view kRecordName = "Hello";

  std::int64_t protocolVersion = 0;
  std::string deviceName;  // these three: at most kMaxIdentityBytes each
  std::string deviceID;
  std::optional<std::string> pairingToken;
  std::optional<double> screenPointsWide;  // 0 to 16384: 0 means the tablet does not know
  std::optional<double> screenPointsHigh;
  bool forceTakeover = false;
  std::optional<std::vector<std::string>> clientCapabilities;  // the core's capability names

  static json::Result<Hello> read(json::Value&& value);
  bool operator==(const Hello&) const = default;
};

// One display of the Mac; in the server state and in the source catalog. All members required.
struct DisplayInfo {
  static constexpr std::string_view kRecordName = "DisplayInfo";

  std::uint32_t id = 0;
  std::string name;
  double pointsWidth = 0;
  double pointsHeight = 0;
  std::int64_t pixelsWidth = 0;
  std::int64_t pixelsHeight = 0;
  bool isMain = false;
  bool isVirtual = false;

  static json::Result<DisplayInfo> read(json::Value&& value);
  bool operator==(const DisplayInfo&) const = default;
};

// Payload of serverState, host -> tablet, and the `state` of a HelloAck. Read leniently: every
// member may be missing or null and then keeps the default below; a present member of the wrong
// type makes the state unreadable, except `notices` and `source`, which fall back to none.
struct ServerState {
  static constexpr std::string_view kRecordName = "ServerState";

  std::vector<DisplayInfo> displays;
  std::optional<std::uint32_t> activeDisplayID;
  bool virtualDisplayAvailable = false;
  bool streaming = false;
  std::optional<std::string> sourceDescription;
  bool sourceIsSpecial = false;
  std::optional<std::string> errorDescription;
  bool sourceSupportsFit = false;
  std::optional<std::string> notice;
  bool hasScreenRecording = true;
  bool hasAccessibility = true;
  std::string availability = "ready";  // "ready", "locked", "loginWindow", "displayAsleep"
  std::string hostOS = "unknown";
  std::optional<std::string> hostOSVersion;
  std::optional<std::string> hostApp;
  std::vector<std::string> capabilities;
  std::optional<std::string> screenRecordingState;
  std::optional<std::string> accessibilityState;
  // The core's records, in the core's own JSON form, nested as JSON values.
  std::vector<wire::ServerNotice> notices;
  std::optional<wire::SourceInfo> source;

  static json::Result<ServerState> read(json::Value&& value);
  bool operator==(const ServerState&) const = default;
};

// The reasons of a refused hello: the tablet asks for the pairing code, or says which tablet holds
// the session, or shows the mismatch text as it is.
inline constexpr std::string_view kPairingCodeReason = "pairing-code";
inline constexpr std::string_view kBusyReason = "busy";
inline constexpr std::string_view kMismatchReason = "Protocol mismatch \u2014 update both apps.";

// Payload of helloAck, host -> tablet. Read leniently: `accepted` is required; `macName`
// defaults to "Computer" and `state` to what an empty object reads as. The host always writes
// both.
struct HelloAck {
  static constexpr std::string_view kRecordName = "HelloAck";

  bool accepted = false;
  std::optional<std::string> reason;  // one of the reasons above
  std::optional<std::string> pairingToken;
  std::string macName = "Computer";
  ServerState state;
  std::optional<std::string> busyDeviceName;
  std::optional<std::int64_t> videoUDPPort;

  static json::Result<HelloAck> read(json::Value&& value);
  bool operator==(const HelloAck&) const = default;
};

// Payload of videoConfig, host -> tablet, ahead of a keyframe whose parameter sets changed.
struct VideoConfig {
  static constexpr std::string_view kRecordName = "VideoConfig";
  // The codecs' names.
  static constexpr std::string_view kHEVC = "hevc";
  static constexpr std::string_view kH264 = "h264";

  std::string codec;  // kHEVC or kH264
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<ByteString> parameterSets;  // HEVC: VPS, SPS, PPS; H.264: SPS, PPS
  std::int64_t nalLengthSize = 4;

  static json::Result<VideoConfig> read(json::Value&& value);
  bool operator==(const VideoConfig&) const = default;
};

// Lenient readers of the members that carry the core's JSON: whatever the core cannot read
// gives no notices and no source.
std::vector<wire::ServerNotice> readNoticesLeniently(json::Value&& value);
std::optional<wire::SourceInfo> readSourceLeniently(json::Value&& value);

constexpr auto record_description(std::type_identity<Hello>) {
  using R = Hello;
  using json::member;
  using json::Presence;
  return json::describe<R>(
      R::kRecordName, member<&R::protocolVersion, &readInt64>("protocolVersion"),
      member<&R::deviceName, &readTextUpTo<"deviceName", kMaxIdentityBytes>>("deviceName"),
      member<&R::deviceID, &readTextUpTo<"deviceID", kMaxIdentityBytes>>("deviceID"),
      member<&R::pairingToken,
             &json::Strict::read_optional<&readTextUpTo<"pairingToken", kMaxIdentityBytes>>>(
          "pairingToken", Presence::Optional),
      member<&R::screenPointsWide,
             &json::Strict::read_optional<&readNumberIn<"screenPointsWide", 0, kMaxScreenSide>>>(
          "screenPointsWide", Presence::Optional),
      member<&R::screenPointsHigh,
             &json::Strict::read_optional<&readNumberIn<"screenPointsHigh", 0, kMaxScreenSide>>>(
          "screenPointsHigh", Presence::Optional),
      member<&R::forceTakeover>("forceTakeover"),
      member<&R::clientCapabilities>("clientCapabilities", Presence::Optional));
}

constexpr auto record_description(std::type_identity<DisplayInfo>) {
  using R = DisplayInfo;
  using json::member;
  return json::describe<R>(R::kRecordName, member<&R::id>("id"), member<&R::name>("name"),
                           member<&R::pointsWidth>("pointsWidth"),
                           member<&R::pointsHeight>("pointsHeight"),
                           member<&R::pixelsWidth, &readInt64>("pixelsWidth"),
                           member<&R::pixelsHeight, &readInt64>("pixelsHeight"),
                           member<&R::isMain>("isMain"), member<&R::isVirtual>("isVirtual"));
}

namespace detail {
template <auto Pointer>
constexpr auto lenient(std::string_view name) {
  return json::member<Pointer, &readNullAsDefault<Pointer>>(name, json::Presence::Defaulted);
}
template <auto Pointer, auto Reader>
constexpr auto lenient(std::string_view name) {
  return json::member<Pointer, Reader>(name, json::Presence::Defaulted);
}
}  // namespace detail

constexpr auto record_description(std::type_identity<ServerState>) {
  using R = ServerState;
  using detail::lenient;
  using json::member;
  using json::Presence;
  return json::describe<R>(
      R::kRecordName, lenient<&R::displays>("displays"),
      member<&R::activeDisplayID>("activeDisplayID", Presence::Optional),
      lenient<&R::virtualDisplayAvailable>("virtualDisplayAvailable"),
      lenient<&R::streaming>("streaming"),
      member<&R::sourceDescription>("sourceDescription", Presence::Optional),
      lenient<&R::sourceIsSpecial>("sourceIsSpecial"),
      member<&R::errorDescription>("errorDescription", Presence::Optional),
      lenient<&R::sourceSupportsFit>("sourceSupportsFit"),
      member<&R::notice>("notice", Presence::Optional),
      lenient<&R::hasScreenRecording>("hasScreenRecording"),
      lenient<&R::hasAccessibility>("hasAccessibility"), lenient<&R::availability>("availability"),
      lenient<&R::hostOS>("hostOS"), member<&R::hostOSVersion>("hostOSVersion", Presence::Optional),
      member<&R::hostApp>("hostApp", Presence::Optional), lenient<&R::capabilities>("capabilities"),
      member<&R::screenRecordingState>("screenRecordingState", Presence::Optional),
      member<&R::accessibilityState>("accessibilityState", Presence::Optional),
      lenient<&R::notices, &readNoticesLeniently>("notices"),
      member<&R::source, &readSourceLeniently>("source", Presence::Optional));
}

constexpr auto record_description(std::type_identity<HelloAck>) {
  using R = HelloAck;
  using detail::lenient;
  using json::member;
  using json::Presence;
  return json::describe<R>(
      R::kRecordName, member<&R::accepted>("accepted"),
      member<&R::reason>("reason", Presence::Optional),
      member<&R::pairingToken>("pairingToken", Presence::Optional), lenient<&R::macName>("macName"),
      lenient<&R::state>("state"), member<&R::busyDeviceName>("busyDeviceName", Presence::Optional),
      member<&R::videoUDPPort, &readOptionalInt64>("videoUDPPort", Presence::Optional));
}

constexpr auto record_description(std::type_identity<VideoConfig>) {
  using R = VideoConfig;
  using json::member;
  return json::describe<R>(
      R::kRecordName, member<&R::codec>("codec"), member<&R::width, &readInt64>("width"),
      member<&R::height, &readInt64>("height"), member<&R::parameterSets>("parameterSets"),
      member<&R::nalLengthSize, &readInt64>("nalLengthSize"));
}

}  // namespace qel::host::protocol

template <>
struct std::hash<qel::host::protocol::DisplayInfo> {
  std::size_t operator()(const qel::host::protocol::DisplayInfo& display) const noexcept;
};
