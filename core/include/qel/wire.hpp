// The input messages of the control link that the core codes: the message type table, the binary
// key packet and the JSON bodies keyShortcut, text and gesture.
//
// Decoders are strict and answer either the whole record or one StreamInputError; JSON encoders
// write canonical text (members in declaration order, absent optional members left out) and never
// fail; `to_value` gives the same members as a JSON value, whose objects sort them by name. Every
// function is pure and may run on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qel/enum_names.hpp"
#include "qel/error.hpp"
#include "qel/json_record.hpp"
#include "qel/key_spec.hpp"
#include "qel/modifiers.hpp"
#include "qel/vocabulary.hpp"

namespace qel::wire {

// ---------------------------------------------------------------------------------------------
// Message types

// The control-link message types the core knows, in the order of their variant index.
enum class QelMessageType : std::uint8_t {
  Pencil,            // 0x20, binary pencil packet
  Gesture,           // 0x21, JSON GestureMessage
  Key,               // 0x22, binary KeyPacket
  Text,              // 0x24, JSON TextMessage
  KeyShortcut,       // 0x25, JSON KeyShortcutMessage
  FrontApp,          // 0x30
  AppList,           // 0x34
  LayoutInfo,        // 0x48
  HostStats,         // 0x49
  ProfilesSnapshot,  // 0x50
  ProfileUpsert,     // 0x51
  ProfileDelete,     // 0x52
  ProfileChanged,    // 0x53
  OpenSetup,         // 0x54
};
consteval auto wire_names(QelMessageType) {
  return std::to_array<std::string_view>({"pencil", "gesture", "key", "text", "keyShortcut",
                                          "frontApp", "appList", "layoutInfo", "hostStats",
                                          "profilesSnapshot", "profileUpsert", "profileDelete",
                                          "profileChanged", "openSetup"});
}

// The type byte in front of a message of this type.
std::uint8_t qel_message_type_code(QelMessageType type);
// The type with this byte, or none: the type bytes are not contiguous and an unknown byte is the
// caller's to skip or refuse, not an error.
std::optional<QelMessageType> qel_message_type_from_code(std::uint8_t code);
// The JSON name ("keyShortcut"), and the type whose JSON name is exactly `name`, or none.
constexpr std::string_view qel_message_type_name(QelMessageType value) noexcept {
  return enum_name(value);
}
constexpr std::optional<QelMessageType> qel_message_type_from_name(std::string_view name) noexcept {
  return enum_from_name<QelMessageType>(name);
}

// ---------------------------------------------------------------------------------------------
// Key packet (0x22): one physical key position going down or up, as 4 bytes.

struct KeyPacket {
  bool is_down = false;         // JSON "isDown"
  std::uint16_t hid_usage = 0;  // JSON "hidUsage": HID usage (page 0x07) of the US position
  std::uint8_t modifiers = 0;   // literal bits: shift 1, control 2, option 4, command 8

  bool operator==(const KeyPacket&) const = default;
};

inline constexpr std::size_t kKeyPacketBytes = 4;

constexpr auto record_description(std::type_identity<KeyPacket>) {
  return json::describe<KeyPacket>("KeyPacket", json::member<&KeyPacket::is_down>("isDown"),
                                   json::member<&KeyPacket::hid_usage>("hidUsage"),
                                   json::member<&KeyPacket::modifiers>("modifiers"));
}

// Exactly 4 bytes; any usage is accepted, isDown must be 0 or 1 and modifiers at most 15.
// Failures are InvalidBinary.
Expected<KeyPacket> decode_key_packet(std::span<const std::uint8_t> bytes);
// The 4 bytes, or InvalidBinary when modifiers use bits above command.
Expected<std::array<std::uint8_t, kKeyPacketBytes>> encode_key_packet(const KeyPacket& packet);
// The JSON form: "isDown", "hidUsage" and "modifiers", all required, other members ignored.
json::Result<KeyPacket> read_key_packet(json::Value&& value);
json::Value to_value(const KeyPacket& packet);

// ---------------------------------------------------------------------------------------------
// Key specs

// Checks a key spec and appends what is wrong to the caller's lists: structural problems to
// `problems`, a named key that no key has to `unknown_names`. `path` is the caller's name for
// where the key spec sits ("key" in a keyShortcut), the first word of every text.
void key_spec_problem(const KeySpec& spec, std::string_view path,
                      std::vector<std::string>& problems, std::vector<std::string>& unknown_names);

// ---------------------------------------------------------------------------------------------
// keyShortcut (0x25) and text (0x24)

enum class KeyPhase : std::uint8_t { Tap, Down, Up };
consteval auto wire_names(KeyPhase) {
  return std::to_array<std::string_view>({"tap", "down", "up"});
}

constexpr std::string_view key_phase_name(KeyPhase value) noexcept {
  return enum_name(value);
}
constexpr std::optional<KeyPhase> key_phase_from_name(std::string_view name) noexcept {
  return enum_from_name<KeyPhase>(name);
}

// A key resolved by what it types on the host's layout, with the tablet's latches merged into
// the literal modifiers.
struct KeyShortcutMessage {
  KeySpec key;
  std::uint8_t modifiers = 0;  // literal bits; valid values 0...15
  KeyPhase phase = KeyPhase::Tap;
  bool auto_repeat = false;  // JSON "repeat": on a down, repeat until the matching up

  bool operator==(const KeyShortcutMessage&) const = default;
};

constexpr auto record_description(std::type_identity<KeyShortcutMessage>) {
  using json::Presence;
  using M = KeyShortcutMessage;
  return json::describe<M>(
      "KeyShortcutMessage", json::member<&M::key>("key"),
      json::member<&M::modifiers, &modifiers::read_modifiers>("modifiers", Presence::Defaulted),
      json::member<&M::phase>("phase", Presence::Defaulted),
      json::member<&M::auto_repeat>("repeat", Presence::Defaulted, json::Default::Omit));
}

// Strict reader: "key" required, "modifiers" 0...255 (default 0), "phase" (default tap),
// "repeat" (default false); the message's unknown members are dropped, the key's kept.
json::Result<KeyShortcutMessage> read_key_shortcut_message(json::Value&& value);
// Reads, then validates.
Expected<KeyShortcutMessage> decode_key_shortcut(std::string_view text);
// Literal modifiers 0...15 and a usable key; InvalidMessage with the first problem otherwise.
Expected<void> validate_key_shortcut(const KeyShortcutMessage& message);
// Canonical text; "repeat" only when true. Does not validate.
std::string encode_key_shortcut(const KeyShortcutMessage& message);
json::Value to_value(const KeyShortcutMessage& message);

// Committed text, typed on the host character by character.
struct TextMessage {
  std::string text;
  std::uint32_t replace_before = 0;  // JSON "replaceBefore": characters to delete first

  bool operator==(const TextMessage&) const = default;
};

// An autocorrect count: any signed 64-bit integer, clamped to 0...4294967295.
json::Result<std::uint32_t> read_replace_before(json::Value&& value);

constexpr auto record_description(std::type_identity<TextMessage>) {
  return json::describe<TextMessage>(
      "TextMessage", json::member<&TextMessage::text>("text"),
      json::member<&TextMessage::replace_before, &read_replace_before>("replaceBefore",
                                                                       json::Presence::Defaulted));
}

// Tolerant reader: "text" required; "replaceBefore" any signed 64-bit integer, clamped to
// 0...4294967295 (default 0).
json::Result<TextMessage> read_text_message(json::Value&& value);
Expected<TextMessage> decode_text(std::string_view text);
std::string encode_text(const TextMessage& message);
json::Value to_value(const TextMessage& message);

// ---------------------------------------------------------------------------------------------
// gesture (0x21)

enum class GestureKind : std::uint8_t {
  Scroll,     // a two-finger pan: dx, dy in points
  Zoom,       // a pinch: delta is the scale change
  Action,     // a named action resolved on the host
  TwoFinger,  // the whole two-finger state in one message
  Click,      // a mouse click at x, y
};
consteval auto wire_names(GestureKind) {
  return std::to_array<std::string_view>({"scroll", "zoom", "action", "twoFinger", "click"});
}

// Began, changed and ended serve scroll and zoom; twoFinger adds cancelled; click uses tap, down
// and up.
enum class GesturePhase : std::uint8_t { Began, Changed, Ended, Cancelled, Tap, Down, Up };
consteval auto wire_names(GesturePhase) {
  return std::to_array<std::string_view>(
      {"began", "changed", "ended", "cancelled", "tap", "down", "up"});
}

enum class GestureAction : std::uint8_t { Undo, Redo };
consteval auto wire_names(GestureAction) {
  return std::to_array<std::string_view>({"undo", "redo"});
}

constexpr std::string_view gesture_kind_name(GestureKind value) noexcept {
  return enum_name(value);
}
constexpr std::optional<GestureKind> gesture_kind_from_name(std::string_view name) noexcept {
  return enum_from_name<GestureKind>(name);
}

constexpr std::string_view gesture_phase_name(GesturePhase value) noexcept {
  return enum_name(value);
}
constexpr std::optional<GesturePhase> gesture_phase_from_name(std::string_view name) noexcept {
  return enum_from_name<GesturePhase>(name);
}

constexpr std::string_view gesture_action_name(GestureAction value) noexcept {
  return enum_name(value);
}
constexpr std::optional<GestureAction> gesture_action_from_name(std::string_view name) noexcept {
  return enum_from_name<GestureAction>(name);
}

// Which members a gesture must carry depends on its kind; validate_gesture holds the rules.
struct GestureMessage {
  GestureKind kind = GestureKind::Scroll;
  std::optional<GesturePhase> phase;
  std::optional<double> scale;     // twoFinger: magnification change since the last message
  std::optional<double> rotation;  // twoFinger: degrees since the last message, counter-clockwise
  std::optional<double> dx;        // pan in points of the tablet view
  std::optional<double> dy;
  std::optional<double> delta;  // zoom: the scale delta
  std::optional<double> x;      // normalised position in the streamed content (twoFinger: centroid)
  std::optional<double> y;
  std::optional<std::vector<double>> contacts;    // twoFinger: x1, y1, x2, y2, normalised
  std::optional<GestureAction> action;            // action: which one
  std::optional<vocabulary::MouseButton> button;  // click: which button

  bool operator==(const GestureMessage&) const = default;
};

constexpr auto record_description(std::type_identity<GestureMessage>) {
  using json::Presence;
  using M = GestureMessage;
  return json::describe<M>("GestureMessage", json::member<&M::kind>("kind"),
                           json::member<&M::phase>("phase", Presence::Optional),
                           json::member<&M::scale>("scale", Presence::Optional),
                           json::member<&M::rotation>("rotation", Presence::Optional),
                           json::member<&M::dx>("dx", Presence::Optional),
                           json::member<&M::dy>("dy", Presence::Optional),
                           json::member<&M::delta>("delta", Presence::Optional),
                           json::member<&M::x>("x", Presence::Optional),
                           json::member<&M::y>("y", Presence::Optional),
                           json::member<&M::contacts>("contacts", Presence::Optional),
                           json::member<&M::action>("action", Presence::Optional),
                           json::member<&M::button>("button", Presence::Optional));
}

// Strict reader: "kind" required, every other member optional (null reads as absent), unknown
// members dropped. The length of "contacts" is left to validation.
json::Result<GestureMessage> read_gesture_message(json::Value&& value);
// Reads, then validates.
Expected<GestureMessage> decode_gesture(std::string_view text);
// InvalidMessage with the first broken rule: finiteness of the deltas, then the kind's phases,
// required members and 0...1 ranges.
Expected<void> validate_gesture(const GestureMessage& message);
// Canonical text: "kind" first, then the present members in declaration order; integral floats
// without a fraction, non-finite ones as null. Does not validate.
std::string encode_gesture(const GestureMessage& message);
json::Value to_value(const GestureMessage& message);

}  // namespace qel::wire
