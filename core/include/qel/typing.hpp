// Which messages carry a key press or committed text from a tablet to its host, by what the host
// advertised: a host with textInput receives committed text as one text message, a host with
// keyShortcut receives keys named by what they type, and an older host only physical key packets
// at US positions, so characters without a US position cannot reach it. Modifiers latched or held
// on the tablet are merged into every key; when they turn typing into shortcuts, text goes key by
// key instead.
//
// Everything here is a pure function of its arguments, never fails and may run on any thread.
// Modifier arguments named requested, latched and held are stored modifiers; the messages carry
// literal ones for the host.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel/constants.hpp"
#include "qel/json.hpp"
#include "qel/key_spec.hpp"
#include "qel/modifiers.hpp"
#include "qel/wire.hpp"

namespace qel::typing {

// What a peer advertised, one flag per capability name that changes how we talk to it.
// "openSetup" has no flag: nothing in the core depends on it.
struct HostCapabilities {
  bool host_aware_keys = false;
  bool text_input = false;
  bool key_shortcut = false;
  bool layout_info = false;
  bool two_finger = false;
  bool pen_v2 = false;
  bool profiles = false;
  bool notice_codes = false;
  bool host_stats = false;

  // Every flag set: what a peer of this version advertises.
  static HostCapabilities all() noexcept;

  bool operator==(const HostCapabilities&) const = default;
};

// The flags of the names a peer advertised. Names match byte for byte only ("PenV2" and " penV2"
// set nothing); order, repeats and names without a flag do not matter.
HostCapabilities host_capabilities(std::span<const std::string> names) noexcept;
HostCapabilities host_capabilities(std::span<const std::string_view> names) noexcept;

// One message for the client to send: text (0x24), keyShortcut (0x25) or a key packet (0x22).
using OutgoingInput = std::variant<wire::TextMessage, wire::KeyShortcutMessage, wire::KeyPacket>;
// The JSON "type" of each message, by variant index.
inline constexpr std::array<std::string_view, 3> kOutgoingInputNames{"text", "keyShortcut", "key"};

struct RoutedInput {
  std::vector<OutgoingInput> messages;  // in sending order
  // What a host without keyShortcut cannot receive because it has no US key position, as the
  // caller gave it; empty when everything went out.
  std::string unsent;

  bool operator==(const RoutedInput&) const = default;
};

// Committed text as keyShortcut taps, one per character.
struct Shortcuts {
  std::vector<wire::KeyShortcutMessage> taps;

  bool operator==(const Shortcuts&) const = default;
};

// Committed text for a host that reads literal modifiers: one text message, or the text as
// keyShortcut taps while modifiers make shortcuts.
using LatchRoute = std::variant<wire::TextMessage, Shortcuts>;

// The most Backspace presses one route sends for `replace_before`. The count only ever stands for
// characters an input method replaces (a word, a sentence); far above that it cannot be genuine,
// and each press is a message held in memory, so larger counts are clamped here. A host with
// textInput receives the count itself, unclamped.
inline constexpr std::uint32_t kMaxReplaceBefore = 4096;

// Committed text, with `replace_before` characters to delete first.
RoutedInput route_text(std::string_view text, std::uint32_t replace_before, std::uint8_t latched,
                       std::uint8_t held, modifiers::HostOs host,
                       const HostCapabilities& capabilities);

// One key press, always as a key event, never as text. A capital letter goes out as its small
// letter with Shift added; `auto_repeat` applies to a down only.
RoutedInput route_key(const wire::KeySpec& key, wire::KeyPhase phase, bool auto_repeat,
                      std::uint8_t requested, std::uint8_t latched, std::uint8_t held,
                      modifiers::HostOs host, const HostCapabilities& capabilities);

// Committed text while modifiers are latched or held, for a host that accepts keyShortcut; the
// capabilities are not consulted.
LatchRoute key_latch_route(std::string_view text, std::uint8_t latched, std::uint8_t held,
                           modifiers::HostOs host);

// requested, latched and held together, literal for the host.
std::uint8_t key_latch_merge(std::uint8_t requested, std::uint8_t latched, std::uint8_t held,
                             modifiers::HostOs host);

// One tap per character, carrying the literal `modifiers`: tab and line breaks as the named keys
// (CR LF is one return), a capital as its small letter with Shift added. Bytes that are not
// well-formed UTF-8 are taken as U+FFFD.
std::vector<wire::KeyShortcutMessage> text_to_key_shortcuts(std::string_view text,
                                                            std::uint8_t modifiers);

// {"type", "message"} for text and keyShortcut, {"type", "packet"} for a key packet.
json::Value to_value(const OutgoingInput& input);
// {"messages", "unsent"}.
json::Value to_value(const RoutedInput& routed);
// {"text": the text} (without replaceBefore) or {"shortcuts": [...]}.
json::Value to_value(const LatchRoute& route);

}  // namespace qel::typing
